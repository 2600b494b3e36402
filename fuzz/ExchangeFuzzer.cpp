/*
 * Reads one input as CSV twice, once with detection and once with an encoding and separator picked
 * by its first byte, and as vCards with the same two encodings. Each CSV reading is written out
 * and read again for comparison, while the detected rows and the cards go on through the column
 * guess and row mapping. The helpers that can fail also receive the original input, so that the
 * report shows the bytes that led there.
 */
#include "ExchangeFuzzer.h"

#include "exchange/ColumnGuess.h"
#include "exchange/CsvReader.h"
#include "exchange/ImportPlan.h"
#include "exchange/VCardReader.h"
#include "exchange/Writers.h"

#include <QBuffer>
#include <QStringDecoder>

#include <cstdio>
#include <cstdlib>

using namespace bv::exchange;

namespace {

[[noreturn]] void fail(const char* what, const QByteArray& input) {
    std::fprintf(stderr, "exchange fuzzing: %s\ninput (%d bytes): %s\n", what, int(input.size()),
                 input.toHex().constData());
    std::abort();
}

// The buffer works on this by-value copy, which lives as long as the reader does. When written
// rows are read back, the bytes differ from the input, which serves only the report.
QList<SourceRow> readCsv(QByteArray bytes, const CsvOptions& options, const QByteArray& input) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    CsvReader reader(&buffer, options);
    QList<SourceRow> rows;
    SourceRow row;
    qint64 lastLine = 0;
    while (reader.next(row)) {
        // Line numbers must grow strictly from 1 or more, so a reader that keeps returning the
        // same record fails here instead of looping forever.
        if (row.line <= lastLine)
            fail("a CSV record does not start after the one before", input);
        lastLine = row.line;
        rows << row;
    }
    return rows;
}

// The program's CSV writer and reader agree on every record read without a problem.
void checkCsvRoundTrip(const QList<SourceRow>& rows, const QByteArray& input) {
    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    CsvWriter writer(&out);
    QList<QStringList> expected;
    for (const SourceRow& row : rows) {
        // Skipped records are left out of the expected list too, which keeps both lists in step by
        // index.
        if (!row.problem.isEmpty() || (row.values.size() == 1 && row.values.first().isEmpty()))
            continue;
        writer.writeRow(row.values);
        // What the writer can give back is the text's UTF-8 form: a lone surrogate (from bytes read as UTF-16)
        // has none and comes back as a replacement character.
        QStringList utf8;
        for (const QString& value : row.values) {
            // Without the flag a value starting with U+FEFF would lose that character and the
            // comparison would fail. The start of the text is decoder state, hence a new decoder
            // for each value.
            QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
            utf8 << QString(decoder.decode(value.toUtf8()));
        }
        expected << utf8;
    }
    out.close();
    // Encoding and separator are fixed here, so a wrong guess by detection cannot pass for a
    // round-trip error.
    const QList<SourceRow> back = readCsv(written, CsvOptions{Encoding::Utf8, QLatin1Char(',')}, input);
    if (back.size() != expected.size())
        fail("the CSV written does not read back to as many records", input);
    for (qsizetype i = 0; i < back.size(); ++i)
        if (back[i].values != expected[i] || !back[i].problem.isEmpty())
            fail("a CSV record written does not read back the same", input);
}

// The results are dropped: planning only has to get through any headers and rows, including rows
// longer or shorter than the headers.
void planRows(const QStringList& headers, const QList<SourceRow>& rows) {
    const QList<int> mapping = guessMapping(headers);
    for (const SourceRow& row : rows) {
        QStringList unplaced;
        problemOf(row, mapping, int(headers.size()), mapRow(row.values, mapping, &unplaced, headers));
    }
}

void readVCards(QByteArray bytes, Encoding encoding, const QByteArray& input) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    VCardReader reader(&buffer, encoding);
    SourceRow row;
    qint64 lastLine = 0;
    QList<SourceRow> rows;
    while (reader.next(row)) {
        if (row.line <= lastLine || row.values.size() != kCustomerFieldCount)
            fail("a card is out of order or has not the customer's fields", input);
        lastLine = row.line;
        rows << row;
    }
    planRows(VCardReader::headers(), rows);
}

} // namespace

int fuzzExchange(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const Encoding encodings[] = {Encoding::Detect,  Encoding::Utf8,        Encoding::Utf16LE,
                                  Encoding::Utf16BE, Encoding::Windows1252, Encoding::MacRoman};
    // The first byte chooses an encoding and a separator besides detection; the whole input is the file.
    const unsigned char choice = size > 0 ? data[0] : 0;
    // For a first byte of 44, 44 % 6 = 2 picks Utf16LE, and 44 / 6 = 7 with 7 % 4 = 3 picks the
    // tab.
    const Encoding chosen = encodings[choice % 6];
    betterEncoding(input, chosen);
    const QChar separators[] = {QChar(), QLatin1Char(','), QLatin1Char(';'), QLatin1Char('\t')};
    const QChar separator = separators[(choice / 6) % 4];

    const QList<SourceRow> detected = readCsv(input, CsvOptions{}, input);
    checkCsvRoundTrip(detected, input);
    if (!detected.isEmpty())
        planRows(detected.first().values, detected);
    const QList<SourceRow> chosenRows = readCsv(input, CsvOptions{chosen, separator}, input);
    checkCsvRoundTrip(chosenRows, input);

    readVCards(input, Encoding::Detect, input);
    readVCards(input, chosen, input);
    return 0;
}
