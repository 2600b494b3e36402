#pragma once

#include "AccessImport.h"
#include "AccessStream.h"
#include "CustomerColumns.h"
#include "data/Statement.h"

#include <QHash>
#include <QSet>

#include <optional>

namespace bv {
class Connection;
}

namespace bv::exchange {

// The writing half of an import from the earlier program's Access file, inside the caller's transaction: takes
// the reader's table and row frames and stores each row, filling the report's figures and lists.
class AccessImportRun {
public:
    AccessImportRun(Connection& connection, AccessImportReport& report, bool dayFirstDates);

    // The import's record for Undo Last Import.
    void start(const QString& fileName);
    // A TableStart frame: which of the program's columns the file's table has.
    void beginTable(const AccessFrame& frame);
    void row(const AccessFrame& frame);
    // The table's rows are all read: the rows whose ID was taken get theirs now, after the file's highest.
    void endTable();
    // Completes the import's record and makes the next IDs follow the file's highest.
    void finish();

    // The customers not stored, as rows of the kept file (keptHeaders()).
    const QList<QStringList>& keptCustomers() const { return m_kept; }
    static QStringList keptHeaders();

private:
    struct Cells {
        QStringList values; // per column of the program's table, in its order
        QList<bool> cut;
    };
    struct StoredCustomer {
        qint64 id = 0;
        CustomerValues values;
    };
    // A row whose ID is taken (or unreadable), stored with a new ID once the table's rows are all read, so that
    // the new ID never takes the place of a later row's own.
    struct Deferred {
        Cells cells;
        std::optional<qint64> fileId;
        std::optional<QString> modified;
        qint64 contact = 0;
        bool listed = false; // listed already when it was read
    };

    Cells cellsOf(const AccessFrame& frame) const;
    std::optional<qint64> idOf(const Cells& cells, const QString& table);
    std::optional<QString> modifiedOf(const Cells& cells, int column, const QString& table, qint64 id);
    void listCut(const Cells& cells, const QString& table, qint64 id);
    void list(const QString& table, qint64 id, const QString& reason);

    void importCustomer(const Cells& cells);
    void refuseCustomer(qint64 fileId, const Cells& cells, const StoredCustomer& other);
    std::optional<qint64> insertCustomer(std::optional<qint64> id, const CustomerValues& values,
                                         const std::optional<QString>& modified);
    // The first customer the statement gives (ID, then the customer fields), if any.
    std::optional<StoredCustomer> firstCustomer(const Statement& statement);
    std::optional<StoredCustomer> customerAt(qint64 id);
    std::optional<StoredCustomer> customerWithSameKey(const CustomerValues& values);
    QString describe(const StoredCustomer& customer) const;

    void storeCustomerWithNewId(const Deferred& row);
    void importOther(int table, const Cells& cells);
    void storeOtherWithNewId(int table, const Deferred& row);
    qint64 contactOf(const Cells& cells, qint64 noteId);
    std::optional<qint64> insertOther(int table, std::optional<qint64> id, const QStringList& values,
                                      const std::optional<QString>& modified);
    bool sameStoredAt(int table, qint64 id, const QStringList& values);
    bool sameStoredElsewhere(int table, const QStringList& values);
    bool customerExists(qint64 id);

    void recordCustomer(qint64 id, const CustomerValues& values);
    void recordOther(int table, qint64 id, const QStringList& values);
    void flushEntries();

    Connection& m_connection;
    AccessImportReport& m_report;
    bool m_dayFirst;
    bool m_server;
    int m_table = -1;
    QList<bool> m_columnPresent;
    bool m_modifiedIsDate = false;
    bool m_rowListed = false;

    QHash<qint64, qint64> m_customerIds; // the file's customer ID -> the stored customer's ID
    QHash<qint64, QString> m_refused;    // the file's customer IDs not stored -> with whom they collide
    QSet<qint64> m_addedCustomers;
    std::array<QSet<qint64>, 3> m_added;
    std::array<qint64, 3> m_highest{};

    QList<Deferred> m_deferred;
    QList<QStringList> m_kept;
    QStringList m_customerEntries;
    std::array<QStringList, 3> m_otherEntries;
    qint64 m_entrySeq = 0;
};

} // namespace bv::exchange
