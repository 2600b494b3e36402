#pragma once

#include "CsvReader.h"
#include "SourceRow.h"
#include "TextDecoding.h"
#include "VCardReader.h"

#include <QFile>
#include <QStringList>

#include <memory>

namespace bv::exchange {

enum class FileFormat { Csv, VCard };

// How a file is to be read; the defaults detect everything.
struct SourceOptions {
    Encoding encoding = Encoding::Detect;
    QChar separator; // CSV only; null detects it
    // CSV only: the line where the record that names the columns starts, kDetectHeader to find it, kNoHeader
    // for a file whose records are all data.
    qint64 headerLine = 0;
    static constexpr qint64 kDetectHeader = 0;
    static constexpr qint64 kNoHeader = -1;
};

// A file to import, read front to back: a CSV file with the record that names its columns, or a vCard file
// whose columns are the customer's fields. The format is told by the file's start, whatever its name.
//
// Exports often put lines before the header (LinkedIn's notice, a report's title): the header is the first of
// the file's first records that names customer fields in the number of columns most of those records have, or
// that names two fields whatever its length. Without such a record the file has no header: its data starts
// at the first record of that common number of columns and its columns are numbered. The records before the
// header or the data are never read as customers.
class ImportSource {
public:
    // Opens the file; on failure returns nothing and sets error to the reason.
    // byteLimit, when given, makes the file end there for the reader (a preview reads no more than that).
    static std::unique_ptr<ImportSource> open(const QString& path, const SourceOptions& options, QString& error,
                                              qint64 byteLimit = 0);

    FileFormat format() const { return m_format; }
    Encoding encoding() const;
    QChar separator() const;
    // The line of the record that names the columns, or 0 when the file has none (and for a vCard file).
    qint64 headerLine() const { return m_headerLine; }
    // The file's first records, that the header is looked for in (CSV only).
    const QList<SourceRow>& firstRecords() const { return m_firstRecords; }
    static constexpr int kHeaderSearchRecords = 30;
    const QStringList& headers() const { return m_headers; }
    qint64 size() const { return m_size; }
    qint64 bytesRead() const;

    bool next(SourceRow& row);
    // Why the file cannot be read on (CsvReader::refusal), or empty: next() gave its last record.
    QString refusal() const;

private:
    ImportSource() = default;
    bool findHeader(qint64 chosenLine, QString& error);

    FileFormat m_format = FileFormat::Csv;
    QFile m_file;
    qint64 m_size = 0;
    std::unique_ptr<CsvReader> m_csv;
    std::unique_ptr<VCardReader> m_vcard;
    QStringList m_headers;
    qint64 m_headerLine = 0;
    QList<SourceRow> m_firstRecords;
    qsizetype m_pendingFrom = 0; // the first records from here on are still to be given by next()
};

} // namespace bv::exchange
