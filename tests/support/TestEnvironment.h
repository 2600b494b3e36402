#pragma once

#include "data/Connection.h"

#include <QString>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace bv {
class RecordGrid;
}

// Skips a test whose machine requirement (a tool, a right) is missing; in a complete run (make test), where the
// machine is set up with everything, the missing requirement is a failure instead.
#define BV_SKIP_UNLESS_COMPLETE_RUN(reason)                                                                            \
    do {                                                                                                               \
        if (bv::test::TestEnvironment::isCompleteRun())                                                                \
            QFAIL(reason " (a complete test run must have it)");                                                       \
        QSKIP(reason);                                                                                                 \
    } while (false)

namespace bv::test {

// A customer's columns of ContactInfo by name, with their texts.
using CustomerColumns = std::map<QString, QString>;

// A fresh world for one test: settings in a temporary folder with a database password, a temporary
// database folder set as the shared database folder, the user's data folder in a temporary folder, prompts scripted,
// shared values as at start.
//
// With BRELVANE_TEST_ENGINE=postgresql (and BRELVANE_TEST_PG_URI, BRELVANE_TEST_PG_PASSWORD) the database is
// a server database of this test program's own, emptied for each test, and the shared database folder is its
// URI: the same tests then run against the server engine. The server's password is in a password file of the
// test's own (PGPASSFILE), as a desktop keeps it in ~/.pgpass.
class TestEnvironment {
public:
    explicit TestEnvironment(bool createDatabase = true);
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    QString settingsFolder() const { return m_settings.path(); }
    // The shared database folder: a temporary folder, or the server database's URI.
    QString databaseFolder() const { return m_target; }
    // The database file; empty on the server engine.
    QString databasePath() const;
    // The database password of the installation under test (DBPassword): the file's key, on either engine.
    static QString password();
    // The test's own libpq password file (PGPASSFILE): the test server's password where the tests run against
    // the server, else empty.
    QString serverPasswordFile() const { return m_home.path() + QStringLiteral("/pgpass"); }
    // Puts the password into the password file as the test server's (none: the file is emptied) and closes the
    // pooled server connections, so that the next connections log in with it.
    void setServerPassword(const QString& password) const;
    // The test server's own password.
    static QString serverPassword();
    // Whether the tests run against the server engine. Choosing the server engine without a server address
    // stops the test program.
    static bool isServer();
    // Whether this is a complete run (make test), where the machine has everything that the tests can use: a
    // test that misses something then fails instead of skipping.
    static bool isCompleteRun();
    // A folder of this test's own on the disk (a place for files, whatever the engine).
    QString scratchFolder() const { return m_data.path(); }
    // The user's data folder of this test ($XDG_DATA_HOME points here), where the default database lives.
    QString dataHome() const { return m_home.path() + QStringLiteral("/share"); }

    ConnectionSettings connectionSettings(bool createIfMissing = false) const;
    // A connection to the test database; open it around each use.
    Connection connection() const { return Connection(connectionSettings()); }

    // Runs a statement on the test database and returns the number of rows it changed.
    qint64 execute(const Statement& statement) const;
    // The first field of the first row of a select, as text ("" for no row).
    QString scalar(const Statement& statement) const;
    // Every row of a select, each field as text, joined by '|'.
    QStringList rows(const Statement& statement) const;

    // Runs a statement as the server's administrator on its maintenance database, outside the program's data
    // layer (the server's own faults: a database closed to connections, sessions cut). Server engine only.
    void serverAdminCommand(const QString& sql) const;
    // Runs a statement as the server's administrator on the test database itself. Server engine only.
    void serverDatabaseCommand(const QString& sql) const;
    // The server's own check of the test database's indexes (amcheck's bt_index_check, with every table row
    // looked up in each index of the three tables): "ok (...)" naming the indexes checked, else what is wrong.
    // Server engine only.
    QString serverIntegrity() const;
    // The name of the test database on the server.
    QString serverDatabase() const;

    // A rule of the database that refuses every insert, update and delete on the table with the message, on
    // either engine; allowWrites() takes it away again.
    void refuseWrites(const QString& table, const QString& message) const;
    void allowWrites(const QString& table) const;

    // Adds a customer with the given columns of ContactInfo (named as in the table: {{"FirstName", "Anna"},
    // {"City", "Oslo"}}); the others keep the table's defaults. An ID above 0 is written as given (a server's
    // numbering goes on from its own counter, which an explicit ID does not touch). Modified is the time of the
    // call unless given. Returns the customer's ID. A name that is no column of ContactInfo stops the test
    // program.
    qint64 addCustomer(const CustomerColumns& columns, qint64 id = 0, const QString& modified = {}) const;
    // The same with the columns that most tests need: first and last name, Phone1, Email1f and City.
    qint64 addCustomer(const QString& first, const QString& last, const QString& phone1 = {},
                       const QString& email1 = {}, const QString& city = {}) const;
    qint64 addNote(qint64 contactId, const QString& name, const QString& description = {}, const QString& misc = {},
                   const QString& source = {}) const;
    qint64 addLead(const QString& name, const QString& phone = {}, const QString& email = {}, const QString& lead = {},
                   const QString& status = {}) const;

private:
    QTemporaryDir m_settings;
    QTemporaryDir m_data;
    QTemporaryDir m_home;
    QByteArray m_userDataHome;     // $XDG_DATA_HOME as it was before the test
    QByteArray m_userPasswordFile; // $PGPASSFILE as it was before the test
    QString m_target;
};

// Waits until the grid's current fill has ended, by success or failure; false when it took too long.
bool waitForFill(RecordGrid* grid, int timeoutMs = 20000);

} // namespace bv::test
