#pragma once

#include "CustomerColumns.h"

#include <QStringList>

class QIODevice;

namespace bv::exchange {

// Writes RFC 4180 CSV in UTF-8 with a byte order mark (which spreadsheet programs need to read UTF-8), CRLF
// line ends, and a field in double quotes when it holds the separator, a quote, a line break or blanks at its
// ends.
class CsvWriter {
public:
    explicit CsvWriter(QIODevice* device, QChar separator = QLatin1Char(','));
    void writeRow(const QStringList& fields);

private:
    QIODevice* m_device;
    QChar m_separator;
};

// Writes customers as vCard 4.0 (RFC 6350), UTF-8, lines folded at 75 octets. The phones carry the types that
// the reader takes back to the same fields (work, home, fax, cell); the memo goes into X-BRELVANE-MEMO.
class VCardWriter {
public:
    explicit VCardWriter(QIODevice* device)
        : m_device(device) {}
    void writeCard(const CustomerValues& values);

private:
    void writeLine(const QString& line);
    QIODevice* m_device;
};

} // namespace bv::exchange
