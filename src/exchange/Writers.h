#pragma once

#include "CustomerColumns.h"

#include <QStringList>

class QIODevice;

namespace bv::exchange {

// Whether the cells of a CSV record are guarded against spreadsheets (SpreadsheetGuard.h), or written exactly as
// they are for a program that reads CSV as data (brelvane-admin sql --raw, for psql's \copy).
enum class CsvCells { Guarded, AsTheyAre };

// One record of RFC 4180 CSV as the program writes it, with its CRLF line end: every cell that a spreadsheet
// would run as a formula guarded and in double quotes, and so is a cell that holds the separator, a quote, a line
// break or blanks at its ends.
QString csvRecord(const QStringList& fields, QChar separator = QLatin1Char(','), CsvCells cells = CsvCells::Guarded);
// One cell of such a record, without its separator.
QString csvCell(const QString& text, QChar separator = QLatin1Char(','), CsvCells cells = CsvCells::Guarded);

// Writes CSV records (csvRecord) in UTF-8 with a byte order mark, which spreadsheet programs need to read UTF-8.
class CsvWriter {
public:
    explicit CsvWriter(QIODevice* device, QChar separator = QLatin1Char(','));
    void writeRow(const QStringList& fields);

private:
    QIODevice* m_device;
    QChar m_separator;
};

// Writes customers as vCard 4.0 (RFC 6350), UTF-8, lines folded at 75 octets. The phones carry the types that
// the reader takes back to the same fields (work, home, fax, cell); the memo goes into X-BRELVANE-MEMO. A value
// whose line breaks are not all LF carries them in X-BRELVANE-BREAKS, and the cards name the program in PRODID,
// so that the reader gives every value back exactly as it is stored.
class VCardWriter {
public:
    static constexpr const char* kProductId = "-//Brelvane//Customers//EN";

    explicit VCardWriter(QIODevice* device)
        : m_device(device) {}
    void writeCard(const CustomerValues& values);

private:
    void writeLine(const QString& line);
    QIODevice* m_device;
};

} // namespace bv::exchange
