/*
 * Stores the rows that the reader sends, table by table, through the caller's connection and
 * transaction. The calls run start(), then beginTable(), row() and endTable() for a table, then
 * finish(). A row is first inserted under its own ID; if that conflicts, it is compared with what
 * is stored, and a record that merely needs another ID waits in m_deferred until its table ends.
 * m_customerIds maps customer IDs of the file to stored ones, so the customers must be complete
 * before notes arrive. Inserted records are noted with a digest under the import's log entry.
 */
#include "AccessImportRun.h"

#include "AccessDates.h"
#include "ImportLog.h"
#include "ImporterSql.h"

#include "access/ReaderProtocol.h"
#include "data/Columns.h"
#include "data/Connection.h"
#include "data/DateText.h"
#include "data/KeySequence.h"

#include <utility>

namespace bv::exchange {
namespace {

namespace proto = access::protocol;

// Index into columns::kTables and the report's tables alike. Quick leads are the third table,
// index 2.
constexpr int kCustomers = 0;
constexpr int kNotes = 1;
// Entries gathered before flushEntries() writes them, so that recording a large import takes one
// insert per thousand records and not one per record.
constexpr int kEntriesPerRow = 1000;
constexpr qint64 kHighestId = 2147483647; // the AutoNumber's range

// Column positions in the program's tables (data/Columns.h).
constexpr int kCustomerModified = 19;
// Positions count the ID as 0. A note has four values at 1 to 4, Modified at 5 and its customer at
// 6, which is why otherValues() takes the customer apart from the rest.
constexpr int kNoteModified = 5;
constexpr int kNoteContact = 6;
// A quick lead has one value more before Modified, at 1 to 5.
constexpr int kLeadModified = 6;

QString tableName(int table) {
    // The name is a string_view, which need not end in a zero byte, so its length is passed along.
    const std::string_view name = columns::kTables[size_t(table)]->name;
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

QString columnOf(int table, int column) {
    const std::string_view name = columns::kTables[size_t(table)]->columns[size_t(column)].name;
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// The Access types whose values the reader delivers as text the program can take.
bool readableType(const QByteArray& type) {
    static const QList<QByteArray> types = {"Byte",   "Integer",   "Long Integer", "AutoNumber", "Currency", "Single",
                                            "Double", "Date/Time", "Text",         "Memo",       "Decimal"};
    return types.contains(type);
}

// Appends Modified as the last value, so it must be the last placeholder and be bound after the
// others. Absent and empty text both become an empty value and not an empty string.
Statement& bindModified(Statement& s, const std::optional<QString>& modified) {
    if (!modified || modified->isEmpty())
        s.values.emplace_back(std::monostate{});
    else
        s.bind(*modified);
    return s;
}

// A note's or quick lead's fields that identify it, in ImportLog's digest columns: the values after ID and
// before Modified, and for a note its customer as stored.
QStringList otherValues(int table, const QStringList& cells, qint64 contact) {
    // The order must be that of digestColumns(), because insertOther() binds by it and the
    // comparisons read by it. The customer is the stored one: if file customer 12 is stored as 40,
    // the note carries "40" and so equals the note of an earlier import.
    if (table == kNotes)
        return {cells[1], cells[2], cells[3], cells[4], QString::number(contact)};
    return {cells[1], cells[2], cells[3], cells[4], cells[5]};
}

QStringList digestColumns(int table) {
    return table == kNotes ? ImportLog::noteDigestColumns() : ImportLog::leadDigestColumns();
}

} // namespace

AccessImportRun::AccessImportRun(Connection& connection, AccessImportReport& report, bool dayFirstDates)
    : m_connection(connection)
    , m_report(report)
    , m_dayFirst(dayFirstDates)
    , m_server(connection.settings().isServer()) {}

QStringList AccessImportRun::keptHeaders() {
    QStringList headers;
    // The same order as the cells of a ContactInfo row, ID first, so a kept row needs just its
    // reason added.
    for (const columns::Column& column : columns::kContactInfo.columns)
        headers << QString::fromLatin1(column.name.data(), qsizetype(column.name.size()));
    headers << QStringLiteral("Not stored because");
    return headers;
}

void AccessImportRun::start(const QString& fileName) {
    // The tables must exist before the insert, and the entry must exist before the first record,
    // because flushEntries() writes its ID into the rows. The zeros are replaced in finish(), or
    // the entry is deleted if nothing was stored.
    ImportLog::ensureTables(m_connection);
    Result r = m_connection.query(
        Statement("INSERT INTO ImportLog (FileName, Started, Added, Updated, Skipped, Problems, Undone) "
                  "VALUES (?, ?, 0, 0, 0, 0, '') RETURNING ID")
            .bind(fileName)
            .bind(DateText::nowStored()));
    m_report.importId = r.value(0).toLongLong();
}

void AccessImportRun::beginTable(const AccessFrame& frame) {
    // Stays -1 for a name that is not among the program's tables, which the check below refuses.
    m_table = -1;
    for (int t = 0; t < int(columns::kTables.size()); ++t)
        if (frame.texts.value(0) ==
            QByteArray(columns::kTables[size_t(t)]->name.data(), qsizetype(columns::kTables[size_t(t)]->name.size())))
            m_table = t;
    const qsizetype columnCount = m_table < 0 ? 0 : qsizetype(columns::kTables[size_t(m_table)]->columns.size());
    // The frame holds two texts and then three for each column of the program's table, so seven
    // columns make 23 texts. Checking the count first keeps the index arithmetic below within the
    // list. The exception ends the import as Unreadable.
    if (m_table < 0 || frame.texts.size() != 2 + 3 * columnCount)
        throw std::invalid_argument("the reader described a table that is not the program's");
    const QString table = tableName(m_table);
    m_columnPresent.clear();
    for (int c = 0; c < columnCount; ++c) {
        // Of a column's three texts the second is its name in the file and the third its type. For
        // column 5 that is 18 and 19. An empty name means that the file lacks the column.
        const QByteArray& fileName = frame.texts[2 + 3 * c + 1];
        const QByteArray& type = frame.texts[2 + 3 * c + 2];
        const bool present = !fileName.isEmpty() && readableType(type);
        // Gets an entry for absent columns too, since cellsOf() checks the number of cells in a
        // row against this list.
        m_columnPresent << present;
        if (fileName.isEmpty())
            m_report.structure
                << QStringLiteral("%1: the file has no column %2; left empty").arg(table, columnOf(m_table, c));
        else if (!present)
            m_report.structure << QStringLiteral("%1: the column %2 is of the type %3, which cannot be read; left "
                                                 "empty")
                                      .arg(table, QString::fromUtf8(fileName), QString::fromUtf8(type));
        // Tells modifiedOf() how strictly to read the values: a Date/Time column must hold the
        // stored form, a text column may hold a date as the earlier program wrote it.
        if (columnOf(m_table, c) == QLatin1String("Modified"))
            m_modifiedIsDate = type == "Date/Time";
    }
}

AccessImportRun::Cells AccessImportRun::cellsOf(const AccessFrame& frame) const {
    // m_table is -1 before a table begins and after it ends, so a stray row is refused here before
    // it is used as an index.
    if (m_table < 0 || frame.texts.size() != m_columnPresent.size())
        throw std::invalid_argument("the reader sent a row that does not fit its table");
    Cells cells;
    for (qsizetype c = 0; c < frame.texts.size(); ++c) {
        cells.values << QString::fromUtf8(frame.texts[c]);
        cells.cut << (quint8(frame.states[c]) == proto::Cut);
    }
    return cells;
}

void AccessImportRun::row(const AccessFrame& frame) {
    const Cells cells = cellsOf(frame);
    ++m_report.tables[size_t(m_table)].read;
    // Cleared for each new row, so that list() counts the row once however many reasons it gets.
    m_rowListed = false;
    if (m_table == kCustomers)
        importCustomer(cells);
    else
        importOther(m_table, cells);
}

void AccessImportRun::endTable() {
    // finish() calls this again after the last table has closed; the call then does nothing.
    if (m_table < 0)
        return;
    // The server's identity sequence does not move for rows stored with their own IDs.
    KeySequence::reserveThrough(m_connection, columns::kTables[size_t(m_table)]->name,
                                std::max<qint64>(1, m_highest[size_t(m_table)]));
    // New IDs are given after the reservation above, so they lie beyond the IDs of the file. Given
    // at once, they could take one that a later row owns: with 7 in use, row 7 might be stored as
    // 8 just before row 8 arrives.
    const QList<Deferred> deferred = std::exchange(m_deferred, {});
    for (const Deferred& row : deferred) {
        // Brings back whether the row was listed on its first pass, so a second reason does not
        // count it twice.
        m_rowListed = row.listed;
        if (m_table == kCustomers)
            storeCustomerWithNewId(row);
        else
            storeOtherWithNewId(m_table, row);
    }
    m_table = -1;
}

void AccessImportRun::list(const QString& table, qint64 id, const QString& reason) {
    // An ID of 0 stands for a row without a usable one and is left out of the line.
    m_report.listed << (id > 0 ? QStringLiteral("%1 ID %2: %3").arg(table).arg(id).arg(reason)
                               : QStringLiteral("%1: %2").arg(table, reason));
    // listed counts rows, while the report's list holds a line per reason: a note with a bad
    // customer and a bad date gives two lines and counts as one.
    if (!m_rowListed)
        ++m_report.tables[size_t(m_table)].listed;
    m_rowListed = true;
}

std::optional<qint64> AccessImportRun::idOf(const Cells& cells, const QString& table) {
    bool ok = false;
    const qint64 id = cells.values[0].toLongLong(&ok);
    // Accepts 1 to 2147483647; "0", "-3", "12a" and 2147483648 give nothing. The highest ID is
    // raised even if the row turns out to be refused or stored already, so no new record is given
    // an ID that the file uses.
    if (ok && id >= 1 && id <= kHighestId) {
        m_highest[size_t(m_table)] = std::max(m_highest[size_t(m_table)], id);
        return id;
    }
    list(table, 0,
         QStringLiteral("a row whose ID \"%1\" is no number an ID can be; stored with a new ID").arg(cells.values[0]));
    return std::nullopt;
}

std::optional<QString> AccessImportRun::modifiedOf(const Cells& cells, int column, const QString& table, qint64 id) {
    const QString& text = cells.values[column];
    // With the month first, "13/14/2009" has no month 13 and gives nothing: it is then listed and,
    // by engine, kept as text or emptied. An empty value is no fault and comes back empty.
    const std::optional<QString> stored = storedModified(text, m_modifiedIsDate, m_dayFirst);
    if (stored)
        return stored;
    // The file engine's Modified column keeps any text; the server's is a timestamp, which cannot.
    list(table, id,
         m_server ? QStringLiteral("Modified \"%1\" is no date that can be read; left empty").arg(text)
                  : QStringLiteral("Modified \"%1\" is no date that can be read; kept as text").arg(text));
    if (m_server)
        return QString();
    return text;
}

void AccessImportRun::listCut(const Cells& cells, const QString& table, qint64 id) {
    for (qsizetype c = 0; c < cells.cut.size(); ++c)
        if (cells.cut[c])
            list(table, id,
                 QStringLiteral("%1 is longer than the reader takes (%2 bytes); its first part was stored")
                     .arg(columnOf(m_table, int(c)))
                     .arg(proto::kValueLimit));
}

// ---- customers

void AccessImportRun::importCustomer(const Cells& cells) {
    const QString table = tableName(kCustomers);
    AccessTableCounts& counts = m_report.tables[kCustomers];
    const std::optional<qint64> fileId = idOf(cells, table);
    CustomerValues values;
    // Cell 0 is the ID, so field f is in cell f + 1. Modified is not among these values and takes
    // no part in comparing customers.
    for (int f = 0; f < kCustomerFieldCount; ++f)
        values[size_t(f)] = cells.values[f + 1];
    const qint64 shownId = fileId.value_or(0);
    listCut(cells, table, shownId);
    const std::optional<QString> modified = modifiedOf(cells, kCustomerModified, table, shownId);

    if (fileId) {
        // Nothing comes back if either the ID or the unique index collides. The steps below find
        // out which of the two it was.
        if (const std::optional<qint64> id = insertCustomer(fileId, values, modified)) {
            recordCustomer(*id, values);
            m_customerIds.insert(*fileId, *id);
            ++counts.stored;
            return;
        }
        const std::optional<StoredCustomer> atId = customerAt(*fileId);
        // An equal record under the same ID counts as an earlier import, unless this import added
        // it. Then the file holds the row twice, and the second one goes on to the comparison by
        // key, where it is refused.
        if (atId && atId->values == values && !m_addedCustomers.contains(*fileId)) {
            m_customerIds.insert(*fileId, *fileId);
            ++counts.alreadyStored;
            return;
        }
    }
    // Looks for the customer that the unique index would collide with, under whatever ID it has.
    // If there is one, a new ID would not help.
    if (const std::optional<StoredCustomer> same = customerWithSameKey(values)) {
        // An earlier import may have given the customer a new ID. If file customer 12 was stored
        // as 40, its ID still collides, but the equal record is found at 40 and its notes are led
        // there.
        if (same->values == values && !m_addedCustomers.contains(same->id) && fileId) {
            m_customerIds.insert(*fileId, same->id);
            ++counts.alreadyStored;
            return;
        }
        refuseCustomer(shownId, cells, *same);
        return;
    }
    // Here just the ID is in the way, or the row has none that can be used, so the customer is
    // stored with a new ID in endTable().
    m_deferred << Deferred{cells, fileId, modified, 0, m_rowListed};
}

void AccessImportRun::storeCustomerWithNewId(const Deferred& row) {
    CustomerValues values;
    for (int f = 0; f < kCustomerFieldCount; ++f)
        values[size_t(f)] = row.cells.values[f + 1];
    const std::optional<qint64> id = insertCustomer(std::nullopt, values, row.modified);
    if (!id) {
        // Another row given a new ID holds the same customer; without one, no customer compares equal, which
        // the program's tables cannot produce: counted as not stored rather than guessed at.
        const std::optional<StoredCustomer> same = customerWithSameKey(values);
        refuseCustomer(row.fileId.value_or(0), row.cells, same.value_or(StoredCustomer()));
        return;
    }
    recordCustomer(*id, values);
    ++m_report.tables[kCustomers].stored;
    ++m_report.tables[kCustomers].renumbered;
    // A row without a usable ID was listed by idOf() already, and no note can refer to it. For the
    // others the new ID is entered before the notes arrive, so that contactOf() can follow it.
    if (row.fileId) {
        m_customerIds.insert(*row.fileId, *id);
        list(tableName(kCustomers), *row.fileId,
             QStringLiteral("the ID is used by another record; stored as ID %1").arg(*id));
    }
}

void AccessImportRun::refuseCustomer(qint64 fileId, const Cells& cells, const StoredCustomer& other) {
    const QString reason =
        other.id > 0 ? QStringLiteral("the same customer as %1 as the unique index compares first name, last name, "
                                      "phone 1 and e-mail 1")
                           .arg(describe(other))
                     : QStringLiteral("the database refused it");
    list(tableName(kCustomers), fileId,
         QStringLiteral("not stored: %1; kept in the file of customers not stored").arg(reason));
    ++m_report.tables[kCustomers].notStored;
    // Kept for contactOf(), which names the other customer in the line for a note whose own
    // customer was refused.
    if (fileId > 0)
        m_refused.insert(fileId, describe(other));
    // The cells go out as they came from the file, with the reason as the last column of
    // keptHeaders().
    QStringList kept = cells.values;
    kept << reason;
    m_kept << kept;
}

QString AccessImportRun::describe(const StoredCustomer& customer) const {
    // Trimmed because either name may be empty.
    const QString name = QString(customer.values[FirstName] + QLatin1Char(' ') + customer.values[LastName]).trimmed();
    return QStringLiteral("ID %1 (%2, %3, %4)%5")
        .arg(customer.id)
        .arg(name, customer.values[Phone1], customer.values[Email1f])
        .arg(m_addedCustomers.contains(customer.id) ? QStringLiteral(", stored by this import")
                                                    : QStringLiteral(", stored before"));
}

std::optional<qint64> AccessImportRun::insertCustomer(std::optional<qint64> id, const CustomerValues& values,
                                                      const std::optional<QString>& modified) {
    // Built on the first call and used again for the rest. ON CONFLICT names no column, so it
    // covers the ID as well as the unique index, and RETURNING gives no row when the insert was
    // skipped.
    static const QString withId = [] {
        QStringList names{QStringLiteral("ID")};
        QStringList marks{QStringLiteral("?")};
        // Runs one step past the fields for the placeholder of Modified; with the one for the ID
        // the marks match the names.
        for (int f = 0; f <= kCustomerFieldCount; ++f)
            marks << QStringLiteral("?");
        for (int f = 0; f < kCustomerFieldCount; ++f)
            names << columnName(f);
        names << QStringLiteral("Modified");
        return QStringLiteral("INSERT INTO ContactInfo (%1) VALUES (%2) ON CONFLICT DO NOTHING RETURNING ID")
            .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    }();
    if (!id) {
        Statement s = ImporterSql::insertUnlessPresent(values, QString());
        // The shared statement brings its own last value. It is taken off so that bindModified()
        // can put the file's Modified in its place.
        s.values.pop_back();
        Result r = m_connection.query(bindModified(s, modified));
        return r.eof() ? std::nullopt : std::optional<qint64>(r.value(0).toLongLong());
    }
    Statement s(withId);
    // The binding follows the column names: ID, the fields, Modified.
    s.bind(*id);
    for (const QString& v : values)
        s.bind(v);
    Result r = m_connection.query(bindModified(s, modified));
    return r.eof() ? std::nullopt : std::optional<qint64>(r.value(0).toLongLong());
}

std::optional<AccessImportRun::StoredCustomer> AccessImportRun::firstCustomer(const Statement& statement) {
    Result r = m_connection.query(statement);
    if (r.eof())
        return std::nullopt;
    // Expects the ID in column 0 and the fields after it in the order of CustomerValues. If the
    // query gives several customers, the first one is taken.
    StoredCustomer customer{r.value(0).toLongLong(), {}};
    for (int f = 0; f < kCustomerFieldCount; ++f)
        customer.values[size_t(f)] = r.value(f + 1);
    return customer;
}

std::optional<AccessImportRun::StoredCustomer> AccessImportRun::customerAt(qint64 id) {
    // A range whose ends are the same ID, so at most one customer is found.
    return firstCustomer(ImporterSql::customersBetween(id, id));
}

std::optional<AccessImportRun::StoredCustomer> AccessImportRun::customerWithSameKey(const CustomerValues& values) {
    return firstCustomer(ImporterSql::sameCustomer(values, m_server));
}

bool AccessImportRun::customerExists(qint64 id) {
    return !m_connection.query(Statement("SELECT ID FROM ContactInfo WHERE ID = ?").bind(id)).eof();
}

// ---- notes and quick leads

// The customer a note is stored with: its own customer as stored; a customer not stored, or not in the file at
// all, keeps its ID unless another customer of the database holds that ID (then 0, listed with the ID).
qint64 AccessImportRun::contactOf(const Cells& cells, qint64 noteId) {
    const QString table = tableName(kNotes);
    const QString text = cells.values[kNoteContact].trimmed();
    // An empty ContactID is a note without a customer and not a fault, so ok starts as true for it
    // and nothing is listed.
    bool ok = text.isEmpty();
    const qint64 contact = text.isEmpty() ? 0 : text.toLongLong(&ok);
    if (!ok || contact < 0 || contact > kHighestId) {
        list(table, noteId, QStringLiteral("its ContactID \"%1\" is no ID; stored without a customer").arg(text));
        return 0;
    }
    if (contact == 0)
        return 0;
    // Covers customers stored now and those stored already, under the same or another ID. With 12
    // stored as 40, a note of customer 12 gets 40.
    if (const auto it = m_customerIds.constFind(contact); it != m_customerIds.cend())
        return it.value();
    const auto refused = m_refused.constFind(contact);
    const QString why = refused != m_refused.cend()
                            ? QStringLiteral("its customer, ID %1, was not stored (the same customer as %2)")
                                  .arg(contact)
                                  .arg(refused.value())
                            : QStringLiteral("its customer, ID %1, is not in the file").arg(contact);
    // The customer in the database under this ID is someone else, and keeping the number would
    // attach the note to the wrong person.
    if (customerExists(contact)) {
        list(table, noteId, why + QStringLiteral("; another customer has that ID here, so it is stored without one"));
        return 0;
    }
    // The kept number is reserved as well. If a note keeps customer 999 and no such customer
    // exists, a new customer must not receive 999 and the note with it. The customers' table may
    // be closed by now, so finish() makes the reservation.
    m_highest[kCustomers] = std::max(m_highest[kCustomers], contact);
    list(table, noteId, why + QStringLiteral("; kept with ContactID %1").arg(contact));
    return contact;
}

void AccessImportRun::importOther(int table, const Cells& cells) {
    const QString name = tableName(table);
    AccessTableCounts& counts = m_report.tables[size_t(table)];
    const std::optional<qint64> fileId = idOf(cells, name);
    const qint64 shownId = fileId.value_or(0);
    listCut(cells, name, shownId);
    // Settled before the values are built, because the stored customer is part of what is
    // inserted, compared and digested.
    const qint64 contact = table == kNotes ? contactOf(cells, shownId) : 0;
    const std::optional<QString> modified =
        modifiedOf(cells, table == kNotes ? kNoteModified : kLeadModified, name, shownId);
    const QStringList values = otherValues(table, cells.values, contact);

    if (fileId) {
        if (const std::optional<qint64> id = insertOther(table, fileId, values, modified)) {
            recordOther(table, *id, values);
            ++counts.stored;
            return;
        }
    }
    // Reached when the ID is taken or unusable. The record is sought under its own ID first, then
    // by its content under another one, which also serves a row without an ID.
    if ((fileId && sameStoredAt(table, *fileId, values)) || sameStoredElsewhere(table, values)) {
        ++counts.alreadyStored;
        return;
    }
    m_deferred << Deferred{cells, fileId, modified, contact, m_rowListed};
}

void AccessImportRun::storeOtherWithNewId(int table, const Deferred& row) {
    const QStringList values = otherValues(table, row.cells.values, row.contact);
    const std::optional<qint64> id = insertOther(table, std::nullopt, values, row.modified);
    // With no ID given, no conflict is expected. If one occurs, the import stops here so that a
    // record is not lost without a line in the report.
    if (!id)
        throw std::logic_error("an insert without an ID stored nothing");
    recordOther(table, *id, values);
    // Counted in both figures, since renumbered is a part of stored. This includes rows that came
    // without a usable ID.
    ++m_report.tables[size_t(table)].stored;
    ++m_report.tables[size_t(table)].renumbered;
    if (row.fileId)
        list(tableName(table), *row.fileId,
             QStringLiteral("the ID is used by another record; stored as ID %1").arg(*id));
}

// The insert of a note or a quick lead, with or without its own ID: four texts, built once.
static const QString& otherInsert(int table, bool withId) {
    static const auto build = [](int t, bool id) {
        QStringList names = digestColumns(t);
        QStringList marks;
        // One mark more than there are digest columns, for Modified. A note has five values, so
        // that makes six marks, and seven with the ID.
        for (qsizetype i = 0; i <= names.size(); ++i)
            marks << QStringLiteral("?");
        names << QStringLiteral("Modified");
        if (id) {
            names.prepend(QStringLiteral("ID"));
            marks << QStringLiteral("?");
        }
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT DO NOTHING RETURNING ID")
            .arg(tableName(t), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    };
    // The first index is the table less one: notes, then quick leads. The second tells whether the
    // ID is given.
    static const QString texts[2][2] = {{build(1, false), build(1, true)}, {build(2, false), build(2, true)}};
    return texts[table == kNotes ? 0 : 1][withId ? 1 : 0];
}

std::optional<qint64> AccessImportRun::insertOther(int table, std::optional<qint64> id, const QStringList& values,
                                                   const std::optional<QString>& modified) {
    Statement s(otherInsert(table, id.has_value()));
    if (id)
        s.bind(*id);
    for (qsizetype i = 0; i < values.size(); ++i) {
        // The customer is the last value of a note and is bound as a number; the rest are texts.
        if (table == kNotes && i == values.size() - 1)
            s.bind(values[i].toLongLong());
        else
            s.bind(values[i]);
    }
    Result r = m_connection.query(bindModified(s, modified));
    return r.eof() ? std::nullopt : std::optional<qint64>(r.value(0).toLongLong());
}

bool AccessImportRun::sameStoredAt(int table, qint64 id, const QStringList& values) {
    if (m_added[size_t(table)].contains(id))
        return false; // the file holds the ID twice: the second row is a record of its own
    Result r = m_connection.query(Statement(QStringLiteral("SELECT %1 FROM %2 WHERE ID = ?")
                                                .arg(digestColumns(table).join(QStringLiteral(", ")), tableName(table)))
                                      .bind(id));
    if (r.eof())
        return false;
    // Compared as text, column by column, in the order of digestColumns(). Modified is not among
    // the columns, so a differing date alone does not make another record.
    for (qsizetype c = 0; c < values.size(); ++c)
        if (r.value(int(c)) != values[c])
            return false;
    return true;
}

// A record stored the same under another ID: an earlier import of the file gave it a new ID. Candidates are
// found by the indexed customer (notes) or the name (quick leads) and compared exactly.
bool AccessImportRun::sameStoredElsewhere(int table, const QStringList& values) {
    const QStringList columns = digestColumns(table);
    Statement s(QStringLiteral("SELECT ID, %1 FROM %2 WHERE %3 = ?")
                    .arg(columns.join(QStringLiteral(", ")), tableName(table),
                         table == kNotes ? QStringLiteral("ContactID") : QStringLiteral("Name")));
    if (table == kNotes)
        s.bind(values.last().toLongLong());
    else
        s.bind(values.first());
    for (Result r = m_connection.query(s); !r.eof(); r.moveNext()) {
        // Rows added by this import are passed over: two equal notes in one file are two records,
        // and the second must not vanish as stored already.
        if (m_added[size_t(table)].contains(r.value(0).toLongLong()))
            continue;
        bool same = true;
        // Column 0 is the ID, so the values start at column 1. The loop ends at the first
        // difference.
        for (qsizetype c = 0; c < values.size() && same; ++c)
            same = r.value(int(c) + 1) == values[c];
        if (same)
            return true;
    }
    return false;
}

// ---- the import's record

void AccessImportRun::recordCustomer(qint64 id, const CustomerValues& values) {
    // Lets later rows of the file tell a customer of this import from one that was there before.
    m_addedCustomers.insert(id);
    // An entry is the ID, a colon and the digest. flushEntries() joins the entries with
    // semicolons.
    m_customerEntries << QString::number(id) + QLatin1Char(':') + ImportLog::digest(values);
    if (m_customerEntries.size() >= kEntriesPerRow)
        flushEntries();
}

void AccessImportRun::recordOther(int table, qint64 id, const QStringList& values) {
    m_added[size_t(table)].insert(id);
    m_otherEntries[size_t(table)] << QString::number(id) + QLatin1Char(':') + ImportLog::digest(values);
    if (m_otherEntries[size_t(table)].size() >= kEntriesPerRow)
        flushEntries();
}

void AccessImportRun::flushEntries() {
    // Writes whatever is waiting, whichever list was full. Of 2500 customers, two rows take 1000
    // each and the last 500 follow when a list of notes or leads fills up or in finish(). An empty
    // list writes no row.
    if (!m_customerEntries.isEmpty())
        m_connection.execute(Statement("INSERT INTO ImportAdded (ImportID, Seq, Entries) VALUES (?, ?, ?)")
                                 .bind(m_report.importId)
                                 .bind(++m_entrySeq)
                                 .bind(m_customerEntries.join(QLatin1Char(';'))));
    m_customerEntries.clear();
    for (int t = 1; t < 3; ++t) {
        if (m_otherEntries[size_t(t)].isEmpty())
            continue;
        // Notes and quick leads share a table and are told apart by TableName. Seq goes on
        // counting from the customers' rows, so a number is used once within an import.
        m_connection.execute(
            Statement("INSERT INTO ImportAddedRecord (ImportID, Seq, TableName, Entries) VALUES (?, ?, ?, ?)")
                .bind(m_report.importId)
                .bind(++m_entrySeq)
                .bind(tableName(t))
                .bind(m_otherEntries[size_t(t)].join(QLatin1Char(';'))));
        m_otherEntries[size_t(t)].clear();
    }
}

void AccessImportRun::finish() {
    // Stores the deferred rows of a table still open, which adds entries, so it has to come before
    // the flush.
    endTable();
    flushEntries();
    // Needed although endTable() reserves as well: contactOf() may have raised the highest
    // customer ID after the customers' table was closed.
    for (int t = 0; t < 3; ++t)
        KeySequence::reserveThrough(m_connection, columns::kTables[size_t(t)]->name, m_highest[size_t(t)]);
    qint64 stored = 0;
    qint64 already = 0;
    qint64 listed = 0;
    for (const AccessTableCounts& counts : m_report.tables) {
        stored += counts.stored;
        already += counts.alreadyStored;
        listed += counts.listed;
    }
    if (stored == 0) {
        // Nothing added: no record, so that Undo Last Import still undoes the import before.
        m_connection.execute(Statement("DELETE FROM ImportLog WHERE ID = ?").bind(m_report.importId));
        // The report reads 0 as nothing to undo and says so.
        m_report.importId = 0;
        return;
    }
    // Added counts the customers alone, while Skipped and Problems are sums over the three tables.
    // Refused customers are among the problems, because refuseCustomer() lists them.
    m_connection.execute(
        Statement("UPDATE ImportLog SET Added = ?, Updated = 0, Skipped = ?, Problems = ? WHERE ID = ?")
            .bind(m_report.tables[kCustomers].stored)
            .bind(already)
            .bind(listed)
            .bind(m_report.importId));
}

} // namespace bv::exchange
