// What the program sends a database server before it trusts it: a fake server on loopback refuses TLS and asks
// for the password in clear text, and notes every password it receives.
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/PgEngine.h"
#include "support/FakePgServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace bv;
using bv::test::FakePgServer;

class TestServerConnection : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void passwordsTheServerGets_data();
    void passwordsTheServerGets();

private:
    QTemporaryDir m_home;
};

namespace {
const QString kFileKey = QStringLiteral("file-key-Qx7");
}

void TestServerConnection::initTestCase() {
    // Nothing of the machine's own libpq set-up takes part.
    for (const char* name :
         {"PGPASSWORD", "PGSSLMODE", "PGSERVICE", "PGSERVICEFILE", "PGREQUIRESSL", "PGUSER", "PGGSSENCMODE"})
        qunsetenv(name);
    qputenv("HOME", QFile::encodeName(m_home.path()));
}

void TestServerConnection::cleanup() {
    PgEngine::clearPool();
}

void TestServerConnection::passwordsTheServerGets_data() {
    QTest::addColumn<QString>("userInfo");       // before the host in the address
    QTest::addColumn<QString>("parameters");     // after the database in the address
    QTest::addColumn<QString>("serverPassword"); // the keychain's entry for the server
    QTest::addColumn<QString>("pgpass");         // the password of the server's line in the password file
    QTest::addColumn<QStringList>("received");
    QTest::addColumn<QString>("shown"); // part of the message of the failed connection

    const QString tlsRefused = QStringLiteral("does not offer an encrypted connection");
    QTest::newRow("TLS refused, password in the keychain and the password file")
        << "brel@"
        << ""
        << "keychain-secret"
        << "pgpass-secret" << QStringList() << tlsRefused;
    QTest::newRow("TLS refused, password in the address") << "brel:address-secret@"
                                                          << ""
                                                          << ""
                                                          << "" << QStringList() << tlsRefused;
    QTest::newRow("TLS refused, no password anywhere") << "brel@"
                                                       << ""
                                                       << ""
                                                       << "" << QStringList() << tlsRefused;
    QTest::newRow("verify-full asked for by the address, TLS refused") << "brel@"
                                                                       << "?sslmode=verify-full"
                                                                       << "keychain-secret"
                                                                       << "" << QStringList() << tlsRefused;
    QTest::newRow("no TLS by the address, no server password")
        << "brel@"
        << "?sslmode=disable"
        << ""
        << "" << QStringList() << "the server asks for a password, and none is set for it";
    QTest::newRow("no TLS by the address, the keychain's password")
        << "brel@"
        << "?sslmode=disable"
        << "keychain-secret"
        << "" << QStringList{"keychain-secret"} << "password authentication failed";
    QTest::newRow("no TLS by the address, the password file's password")
        << "brel@"
        << "?sslmode=disable"
        << "keychain-secret"
        << "pgpass-secret" << QStringList{"pgpass-secret"} << "password authentication failed";
    QTest::newRow("no TLS by the address, the address's password")
        << "brel:address-secret@"
        << "?sslmode=disable"
        << "keychain-secret"
        << "" << QStringList{"address-secret"} << "password authentication failed";
    QTest::newRow("TLS preferred by the address, the keychain's password")
        << "brel@"
        << "?sslmode=prefer"
        << "keychain-secret"
        << "" << QStringList{"keychain-secret"} << "password authentication failed";
}

// The database file's key never reaches a server; a server that refuses TLS gets nothing unless the address
// itself allows an unencrypted connection; where the address and the password file give no password, only the
// keychain's entry for that server is sent.
void TestServerConnection::passwordsTheServerGets() {
    QFETCH(QString, userInfo);
    QFETCH(QString, parameters);
    QFETCH(QString, serverPassword);
    QFETCH(QString, pgpass);
    QFETCH(QStringList, received);
    QFETCH(QString, shown);
    FakePgServer server;
    QTemporaryDir folder;
    const QString passwordFile = folder.filePath(QStringLiteral("pgpass"));
    QFile file(passwordFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    if (!pgpass.isEmpty())
        file.write(QStringLiteral("127.0.0.1:%1:brelvane:brel:%2\n").arg(server.port()).arg(pgpass).toUtf8());
    file.close();
    qputenv("PGPASSFILE", QFile::encodeName(passwordFile));

    ConnectionSettings settings;
    settings.target = server.address(userInfo, parameters);
    settings.password = kFileKey;
    settings.serverPassword = serverPassword;
    Connection connection(settings);
    QString description;
    try {
        connection.open();
    } catch (const DatabaseError& e) {
        description = e.description();
    }
    QCOMPARE(server.passwordsReceived(), received);
    QVERIFY2(description.startsWith(QLatin1String("Cannot connect to the database server")), qPrintable(description));
    QVERIFY2(description.contains(shown), qPrintable(description));
    QVERIFY2(!description.contains(QLatin1String("secret")), qPrintable(description));
}

QTEST_GUILESS_MAIN(TestServerConnection)
#include "tst_serverconnection.moc"
