#pragma once

#include "SourceRow.h"
#include "TextDecoding.h"

#include <QChar>
#include <QString>

class QIODevice;

namespace bv::exchange {

struct CsvOptions {
    Encoding encoding = Encoding::Detect;
    // A comma, a semicolon or a tab; a null character detects it from the first records.
    QChar separator;
};

// Reads comma-separated values as RFC 4180 has them, front to back, holding only the record being read:
// fields in double quotes may hold separators, line breaks and doubled quotes; records end in CRLF, LF or a
// lone CR. What spreadsheets write besides is read too: a byte order mark, UTF-16, Windows-1252, a semicolon
// or a tab as separator, and Excel's "sep=;" first line. Blank lines are passed over. A quote left open at
// the end of the file gives a last record with its problem told. A cell that the program's writer guarded
// against spreadsheets reads back as the text it was (SpreadsheetGuard.h).
//
// A file of more columns, or of a longer record, than any list of customers has is refused: reading stops there,
// with the reason in refusal(), before the record takes more memory or time. So the reader holds at most a few
// times the longest record allowed, and reads each byte a bounded number of times.
class CsvReader {
public:
    // The most columns a record may have, and the most characters.
    static constexpr qsizetype kMaxColumns = 1000;
    static constexpr qsizetype kMaxRecordLength = 4'000'000;

    explicit CsvReader(QIODevice* device, CsvOptions options = {});

    Encoding encoding() const { return m_encoding; }
    QChar separator() const { return m_separator; }
    // The next record; false after the last, and once the file is refused.
    bool next(SourceRow& row);
    // Why the file is refused (a record of too many columns, or too long), or empty.
    const QString& refusal() const { return m_refusal; }
    // Bytes of the file read so far, for progress.
    qint64 bytesRead() const { return m_bytesRead; }
    // Reads no further than about this many bytes, as if the file ended there (a preview of a file whose first
    // record never ends).
    void setByteLimit(qint64 bytes) { m_byteLimit = bytes; }

    // The separator that the text's first records use most consistently: the one that splits them into the
    // same number of fields, more than one, on most records; a comma when nothing tells.
    static QChar detectSeparator(QStringView text, bool atEnd);

private:
    bool readMore(qint64 bytes);
    void startReading();

    QIODevice* m_device;
    Encoding m_encoding;
    QChar m_separator;
    StreamDecoder m_decoder;
    QString m_buffer;
    qsizetype m_pos = 0;
    bool m_atEnd = false;
    qint64 m_line = 1;
    qint64 m_bytesRead = 0;
    qint64 m_byteLimit = 0;
    QString m_refusal;
};

} // namespace bv::exchange
