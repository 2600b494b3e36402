/*
 * Writes database records to a file as CSV or, for customers, as vCards. A full export runs the
 * query of its kind, takes the headers from the result's field names, opens the target privately
 * and passes the rows one by one to a table writer, which hands them to the CSV or vCard writer
 * chosen at construction. For vCards the headers are mapped to customer fields by the same
 * guessing that serves the import, so the aliases in the query decide where a value ends up.
 */
#include "Exporter.h"

#include "ColumnGuess.h"
#include "CustomerColumns.h"
#include "Writers.h"

#include "data/Connection.h"
#include "data/PlatformFile.h"

#include <QHash>

namespace bv::exchange {
namespace {

Statement exportStatement(ExportKind kind) {
    switch (kind) {
    case ExportKind::Customers: {
        // Every column but the ID, under the customer list's headers.
        QStringList items;
        for (const columns::Column& column : columns::kContactInfo.columns) {
            if (column.type == columns::Type::Key)
                continue;
            QString item = QString::fromLatin1(column.name.data(), qsizetype(column.name.size()));
            // An alias is added only where the list shows another header than the column's name;
            // the result's field names then serve as the file's headers.
            if (column.header() != column.name)
                item += QStringLiteral(" as '") +
                        QString::fromLatin1(column.header().data(), qsizetype(column.header().size())) +
                        QLatin1Char('\'');
            items << item;
        }
        return Statement(QStringLiteral("SELECT ") + items.join(QStringLiteral(", ")) +
                         QStringLiteral(" FROM ContactInfo ORDER BY ID"));
    }
    case ExportKind::Notes:
        // The LEFT JOIN keeps notes that have no customer; an inner join would leave them out of
        // the export.
        return Statement("SELECT n.LeadName2 as 'Name', n.LeadDescription as 'Description', n.LeadNote as 'Misc', "
                         "n.LeadSource as 'Source', n.Modified as 'Modified', c.FirstName as 'Customer First Name', "
                         "c.LastName as 'Customer Last Name' FROM LeadInfo n LEFT JOIN ContactInfo c "
                         "ON c.ID = n.ContactID ORDER BY n.ID");
    case ExportKind::Leads:
        return Statement("SELECT Name, Phone, Email, Lead, Status, Modified FROM QuickLead ORDER BY ID");
    }
    // Reached only with a value outside the enumeration, since each named kind returns above.
    return {};
}

} // namespace

std::unique_ptr<QFile> createOwnerOnlyFile(const QString& path) {
    using Refusal = platform::OwnFileForWriting::Refusal;
    // An export may go into a folder that others can write (the shared folder): a link planted under the
    // chosen name is not followed, and a FIFO or device is not written to. The file is emptied only once it is
    // known to be a regular file.
    platform::OwnFileForWriting opened = platform::openOwnFileForWriting(path);
    // Anything but None leaves by an exception, so below the switch the file is open for writing
    // and private to its owner.
    switch (opened.refusal) {
    case Refusal::None:
        break;
    case Refusal::Link:
        throw ExportError(QStringLiteral("The file \"%1\" is a link to another file; choose another name.").arg(path));
    case Refusal::NotRegular:
        throw ExportError(QStringLiteral("The file \"%1\" is not a regular file; choose another name.").arg(path));
    case Refusal::OtherUsers:
        throw ExportError(QStringLiteral("The file \"%1\" belongs to another user; choose another name.").arg(path));
    case Refusal::CannotWrite:
        throw ExportError(QStringLiteral("The file \"%1\" could not be written (%2).").arg(path, opened.reason));
    case Refusal::CannotMakePrivate:
        throw ExportError(QStringLiteral("The file \"%1\" could not be made private (%2).").arg(path, opened.reason));
    }
    auto file = std::make_unique<QFile>();
    // With AutoCloseHandle the QFile closes the handle, but only after a successful open. Until
    // then opened.file owns it, so a throw here still closes it; the release below then keeps it
    // from being closed twice.
    if (!file->open(opened.file.get(), QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
        throw ExportError(QStringLiteral("The file \"%1\" could not be written (%2).").arg(path, file->errorString()));
    opened.file.release();
    return file;
}

// Exactly one of csv and vcard is set, and writeRow tells the format by which one it is. The
// mapping is filled for vCards only.
struct TableExport::Writer {
    std::unique_ptr<CsvWriter> csv;
    std::unique_ptr<VCardWriter> vcard;
    QList<int> mapping;
};

TableExport::TableExport(QIODevice* device, ExportFormat format, const QStringList& headers)
    : m_writer(std::make_unique<Writer>()) {
    if (format == ExportFormat::Csv) {
        m_writer->csv = std::make_unique<CsvWriter>(device);
        // The header row is written straight to the CSV writer, so it does not count in rows().
        m_writer->csv->writeRow(headers);
    } else {
        m_writer->vcard = std::make_unique<VCardWriter>(device);
        m_writer->mapping = guessMapping(headers);
    }
}

// Defined here and not in the header, because destroying the unique_ptr needs the complete Writer.
TableExport::~TableExport() = default;

void TableExport::writeRow(const QStringList& values) {
    ++m_rows;
    if (m_writer->csv) {
        m_writer->csv->writeRow(values);
        return;
    }
    CustomerValues customer;
    // Stops at the shorter of the row and the mapping. Columns mapped to -1 are left out, and
    // fields that no column names stay empty strings.
    for (qsizetype i = 0; i < values.size() && i < m_writer->mapping.size(); ++i)
        if (m_writer->mapping[i] >= 0)
            customer[size_t(m_writer->mapping[i])] = values[i];
    m_writer->vcard->writeCard(customer);
}

qint64 exportAll(const ConnectionSettings& settings, ExportKind kind, ExportFormat format, const QString& path) {
    Connection connection(settings);
    Connection::Scope scope(connection);
    // The query runs before the file is created, so when it throws, a file that already stands at
    // the path has not been emptied.
    Result r = connection.query(exportStatement(kind));
    QStringList headers;
    // The aliases are written between apostrophes in the SQL; any that a reported field name still
    // has are removed.
    for (int i = 0; i < r.fieldCount(); ++i)
        headers << r.fieldName(i).remove(QLatin1Char('\''));
    const std::unique_ptr<QFile> file = createOwnerOnlyFile(path);
    // Notes and leads have no customer fields to fill a card with, so they are written as CSV
    // whatever format was asked for.
    TableExport table(file.get(), kind == ExportKind::Customers ? format : ExportFormat::Csv, headers);
    QStringList values;
    for (; !r.eof(); r.moveNext()) {
        values.clear();
        for (int i = 0; i < r.fieldCount(); ++i)
            values << r.value(i);
        table.writeRow(values);
    }
    // Written data may still sit in the file's buffer, so a full disk may show only at the flush.
    // The error state is tested as well, because the row loop does not look at the outcome of
    // single writes.
    if (!file->flush() || file->error() != QFileDevice::NoError)
        throw ExportError(QStringLiteral("The file \"%1\" could not be written (%2).").arg(path, file->errorString()));
    file->close();
    return table.rows();
}

// The inner join leaves out notes without a customer, so their IDs are missing from the hash and a
// caller has to expect that.
QHash<qint64, QStringList> noteCustomerNames(const ConnectionSettings& settings) {
    Connection connection(settings);
    Connection::Scope scope(connection);
    QHash<qint64, QStringList> names;
    for (Result r = connection.query(Statement("SELECT n.ID, c.FirstName, c.LastName FROM LeadInfo n "
                                               "JOIN ContactInfo c ON c.ID = n.ContactID"));
         !r.eof(); r.moveNext())
        names.insert(r.value(0).toLongLong(), {r.value(1), r.value(2)});
    return names;
}

} // namespace bv::exchange
