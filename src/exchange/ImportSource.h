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
};

// A file to import, read front to back: a CSV file whose first record names its columns (a first record
// that names none of the customer's fields is taken as data, its columns numbered), or a vCard file whose
// columns are the customer's fields. The format is told by the file's start, whatever its name.
class ImportSource {
public:
    // Opens the file; on failure returns nothing and sets error to the reason.
    // byteLimit, when given, makes the file end there for the reader (a preview reads no more than that).
    static std::unique_ptr<ImportSource> open(const QString& path, const SourceOptions& options, QString& error,
                                              qint64 byteLimit = 0);

    FileFormat format() const { return m_format; }
    Encoding encoding() const;
    QChar separator() const;
    const QStringList& headers() const { return m_headers; }
    qint64 size() const { return m_size; }
    qint64 bytesRead() const;

    bool next(SourceRow& row);
    // Why the file cannot be read on (CsvReader::refusal), or empty: next() gave its last record.
    QString refusal() const;

private:
    ImportSource() = default;

    FileFormat m_format = FileFormat::Csv;
    QFile m_file;
    qint64 m_size = 0;
    std::unique_ptr<CsvReader> m_csv;
    std::unique_ptr<VCardReader> m_vcard;
    QStringList m_headers;
    bool m_firstRowPending = false;
    SourceRow m_firstRow;
};

} // namespace bv::exchange
