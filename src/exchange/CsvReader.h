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
class CsvReader {
public:
    explicit CsvReader(QIODevice* device, CsvOptions options = {});

    Encoding encoding() const { return m_encoding; }
    QChar separator() const { return m_separator; }
    // The next record; false after the last.
    bool next(SourceRow& row);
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
};

} // namespace bv::exchange
