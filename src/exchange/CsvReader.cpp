/*
 * Turns the text of a device into records, one per call. The first chunk settles the encoding, an
 * optional separator line and the separator. From then on records are parsed at the current
 * position of the decoded buffer; when one is not whole yet, more is read and the same record is
 * parsed again from its start. The end flag is what tells the parser whether running out of text
 * means waiting or finishing. Once a refusal is set, no further record is given.
 */
#include "CsvReader.h"

#include "SpreadsheetGuard.h"

#include <QIODevice>
#include <QLocale>

#include <algorithm>

namespace bv::exchange {
namespace {

// The size of the first read, and the least that a later read asks for.
constexpr qint64 kChunk = qint64{64} * 1024;

// TooLong does not come from parseRecord, which knows no length limit; next() sets it from the
// distance parsed or held.
enum class Parsed { Record, NeedMore, End, TooManyColumns, TooLong };

// Grouped in the US manner whatever the user's locale, to suit the English messages: 4000000
// becomes "4,000,000".
QString counted(qsizetype n) {
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(qlonglong(n));
}

bool isBreak(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// Consumes one line break at pos (CRLF counts as one); false when a CR ends the text that is not yet whole,
// since its LF may still come.
bool skipBreak(QStringView text, qsizetype& pos, bool atEnd) {
    if (text[pos] == QLatin1Char('\r')) {
        // On false pos has not moved, so the caller can parse the record again when more text is
        // there.
        if (pos + 1 >= text.size() && !atEnd)
            return false;
        if (pos + 1 < text.size() && text[pos + 1] == QLatin1Char('\n'))
            ++pos;
    }
    ++pos;
    return true;
}

// A tab counts as a blank only while it is not the separator. A field of blanks alone comes out
// empty, as the first loop stops at b.
QString trimmedBlanks(QStringView field, QChar separator) {
    auto blank = [separator](QChar c) {
        return c == QLatin1Char(' ') || (c == QLatin1Char('\t') && separator != QLatin1Char('\t'));
    };
    qsizetype a = 0, b = field.size();
    while (a < b && blank(field[a]))
        ++a;
    while (b > a && blank(field[b - 1]))
        --b;
    return field.mid(a, b - a).toString();
}

// Parses the record that starts at pos. On Record, pos is past its line break and lines holds the line
// breaks it spans; NeedMore leaves pos where it was.
Parsed parseRecord(QStringView text, qsizetype& pos, QChar separator, bool atEnd, SourceRow& row, qint64& lines) {
    // The row and the line count are filled anew on each attempt, so what an attempt that ended in
    // NeedMore left in them does not add up.
    row.values.clear();
    row.problem.clear();
    lines = 0;
    qsizetype i = pos;
    const qsizetype n = text.size();
    if (i >= n)
        return atEnd ? Parsed::End : Parsed::NeedMore;
    for (;;) {
        QString field;
        bool quoted = false;
        // A quote opens a quoted field only as the field's very first character; anywhere later in
        // unquoted text it is an ordinary character.
        if (i < n && text[i] == QLatin1Char('"')) {
            quoted = true;
            ++i;
            for (;;) {
                if (i >= n) {
                    if (!atEnd)
                        return Parsed::NeedMore;
                    row.problem = QStringLiteral("a quoted field is not closed before the end of the file");
                    row.values << unguardedCell(field);
                    pos = i;
                    return Parsed::Record;
                }
                const QChar c = text[i];
                if (c == QLatin1Char('"')) {
                    // A quote that is the last character held may be the first half of a doubled
                    // one, so it cannot be judged before the next character arrives.
                    if (i + 1 >= n && !atEnd)
                        return Parsed::NeedMore;
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        field += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                // A CRLF inside quotes counts once, at its LF; a CR counts only when no LF follows
                // it. The field keeps the break as it was written.
                if (c == QLatin1Char('\n') ||
                    (c == QLatin1Char('\r') && !(i + 1 < n && text[i + 1] == QLatin1Char('\n'))))
                    ++lines;
                field += c;
                ++i;
            }
        }
        // Unquoted text, or what stands between a closing quote and the separator (kept, as spreadsheets do).
        const qsizetype start = i;
        while (i < n && text[i] != separator && !isBreak(text[i]))
            ++i;
        // Without a separator or a break in sight the field may go on in the next read. At the end
        // of the file it is whole, so "a,b," there gives three fields, the last one empty.
        if (i >= n && !atEnd)
            return Parsed::NeedMore;
        if (quoted)
            field += text.mid(start, i - start);
        else
            field = trimmedBlanks(text.mid(start, i - start), separator);
        row.values << unguardedCell(field);
        if (row.values.size() > CsvReader::kMaxColumns)
            return Parsed::TooManyColumns;
        if (i < n && text[i] == separator) {
            ++i;
            continue;
        }
        if (i < n) {
            if (!skipBreak(text, i, atEnd))
                return Parsed::NeedMore;
            ++lines;
        }
        pos = i;
        return Parsed::Record;
    }
}

// Why a file is refused at the record that starts on the line.
QString refusalOf(Parsed parsed, qint64 line) {
    if (parsed == Parsed::TooManyColumns)
        return QStringLiteral("The record on line %1 has more than %2 columns; a file to import may have at most %2.")
            .arg(line)
            .arg(counted(CsvReader::kMaxColumns));
    return QStringLiteral("The record that starts on line %1 is longer than %2 characters; a record to import may "
                          "have at most %2 (a quote left open makes the rest of a file one record).")
        .arg(line)
        .arg(counted(CsvReader::kMaxRecordLength));
}

// A line ",," has three values and is therefore not blank, and a record with a problem is kept so
// that the problem gets reported.
bool isBlank(const SourceRow& row) {
    return row.problem.isEmpty() && row.values.size() == 1 && row.values.first().isEmpty();
}

} // namespace

QChar CsvReader::detectSeparator(QStringView text, bool atEnd) {
    const QChar candidates[] = {QLatin1Char(','), QLatin1Char(';'), QLatin1Char('\t')};
    QChar best = candidates[0];
    qint64 bestScore = 0;
    for (QChar separator : candidates) {
        qsizetype pos = 0;
        SourceRow row;
        qint64 lines = 0;
        qsizetype firstCount = -1;
        qint64 same = 0, records = 0;
        // A record cut off by the end of the sample gives NeedMore and ends the count instead of
        // spoiling it.
        while (records < 20 && parseRecord(text, pos, separator, atEnd, row, lines) == Parsed::Record) {
            if (isBlank(row))
                continue;
            if (firstCount < 0)
                firstCount = row.values.size();
            same += row.values.size() == firstCount ? 1 : 0;
            ++records;
        }
        // This also covers text without a single record, where firstCount is still -1 and the
        // division below would be by zero.
        if (firstCount < 2)
            continue;
        // Most records alike first, then the most fields.
        const qint64 score = (same * 100 / records) * 1000 + firstCount;
        // One percent of agreement weighs 1000, as much as the most fields a record may have: 19
        // of 20 records alike with 3 fields score 95003, 20 of 20 with 2 fields 100002. On a tie
        // the earlier candidate stays.
        if (score > bestScore)
            bestScore = score, best = separator;
    }
    return best;
}

// Reading begins here, so the device has to be ready now, and it has to outlive the reader, which
// keeps only the pointer. The decoder's UTF-8 is replaced once the encoding is known.
CsvReader::CsvReader(QIODevice* device, CsvOptions options)
    : m_device(device)
    , m_encoding(options.encoding)
    , m_separator(options.separator)
    , m_decoder(Encoding::Utf8) {
    startReading();
}

void CsvReader::startReading() {
    const FileHead head = readFileHead(m_device, m_encoding, kChunk);
    m_bytesRead = head.bytesRead;
    m_encoding = head.encoding;
    m_decoder = StreamDecoder(m_encoding);
    m_buffer = m_decoder.decode(head.bytes);
    m_atEnd = m_device->atEnd();
    // Excel's first line that names the separator.
    if (m_buffer.startsWith(QLatin1String("sep="), Qt::CaseInsensitive) && m_buffer.size() > 4 &&
        (m_buffer.size() == 5 || isBreak(m_buffer.at(5)))) {
        // A separator given in the options wins, but the line is passed over all the same, as it
        // is not a record.
        if (m_separator.isNull())
            m_separator = m_buffer.at(4);
        m_pos = 5;
        if (m_pos < m_buffer.size())
            skipBreak(m_buffer, m_pos, true);
        m_line = 2;
    }
    if (m_separator.isNull())
        m_separator = detectSeparator(QStringView(m_buffer).mid(m_pos), m_atEnd);
}

bool CsvReader::readMore(qint64 bytes) {
    if (m_atEnd)
        return false;
    // Tested before a read, so the last one may pass the limit, and the chunk read by the
    // constructor is not held back by it. Setting the end flag makes the parser finish with what
    // is held.
    if (m_byteLimit > 0 && m_bytesRead >= m_byteLimit) {
        m_atEnd = true;
        return false;
    }
    const QByteArray more = m_device->read(bytes);
    m_bytesRead += more.size();
    // Text already parsed is dropped here, once per read and not once per record; the unfinished
    // record moves to position 0.
    m_buffer.remove(0, m_pos);
    m_pos = 0;
    m_buffer += m_decoder.decode(more);
    // An empty read also counts as the end. With the flag set the parser no longer answers
    // NeedMore, so the loop in next() cannot wait forever.
    m_atEnd = more.isEmpty() || m_device->atEnd();
    return true;
}

bool CsvReader::next(SourceRow& row) {
    while (m_refusal.isEmpty()) {
        qint64 lines = 0;
        const qsizetype start = m_pos;
        Parsed parsed = parseRecord(m_buffer, m_pos, m_separator, m_atEnd, row, lines);
        // A record is refused as soon as more than the limit of it is held, whole or not.
        if ((parsed == Parsed::NeedMore && m_buffer.size() - start > kMaxRecordLength) ||
            (parsed == Parsed::Record && m_pos - start > kMaxRecordLength))
            parsed = Parsed::TooLong;
        if (parsed == Parsed::End)
            return false;
        if (parsed == Parsed::TooManyColumns || parsed == Parsed::TooLong) {
            // m_line has not been advanced yet, so it is the line on which the refused record
            // starts.
            m_refusal = refusalOf(parsed, m_line);
            break;
        }
        if (parsed == Parsed::NeedMore) {
            // A record longer than what is held reads as much again, so that a long record is parsed a few
            // times, not once per piece.
            readMore(std::clamp(qint64(m_buffer.size() - m_pos) * 2, kChunk, qint64(kMaxRecordLength)));
            continue;
        }
        row.line = m_line;
        m_line += lines;
        if (isBlank(row))
            continue;
        return true;
    }
    row = SourceRow();
    return false;
}

} // namespace bv::exchange
