#pragma once

#include "data/ConnectionSettings.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace bv::exchange {

enum class ExportKind { Customers, Notes, Leads };
enum class ExportFormat { Csv, VCard };

class ExportError : public std::runtime_error {
public:
    explicit ExportError(const QString& reason)
        : std::runtime_error(reason.toStdString())
        , m_reason(reason) {}
    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};

// The file an export writes, readable and writable by its owner only (0600) from its first byte on, also
// where a file of that name stood before: it holds the records in clear. Throws ExportError.
std::unique_ptr<QFile> createOwnerOnlyFile(const QString& path);

// Rows with their headers, written as CSV (the headers first) or, for customers, as vCard 4.0: the headers
// then say which customer field each column holds, as the import reads them.
class TableExport {
public:
    TableExport(QIODevice* device, ExportFormat format, const QStringList& headers);
    ~TableExport();
    void writeRow(const QStringList& values);
    qint64 rows() const { return m_rows; }

private:
    struct Writer;
    std::unique_ptr<Writer> m_writer;
    qint64 m_rows = 0;
};

// Every record of a kind, in the order of their IDs, with the headers of the kind's list (notes also with
// their customer's first and last name). Returns the number of records written. Throws DatabaseError and
// ExportError.
qint64 exportAll(const ConnectionSettings& settings, ExportKind kind, ExportFormat format, const QString& path);

// The customer's name beside each note, by the note's ID, for exports of the notes list.
QHash<qint64, QStringList> noteCustomerNames(const ConnectionSettings& settings);
inline QStringList noteCustomerHeaders() {
    return {QStringLiteral("Customer First Name"), QStringLiteral("Customer Last Name")};
}

} // namespace bv::exchange
