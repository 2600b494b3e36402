#include "Writers.h"

#include "SpreadsheetGuard.h"

#include <QIODevice>

namespace bv::exchange {
namespace {

bool needsQuotes(const QString& field, QChar separator) {
    if (field.isEmpty())
        return false;
    if (field.front().isSpace() || field.back().isSpace())
        return true;
    // Any of the separators that a reader may detect is quoted, so that detection cannot split a value; so is a
    // value that reads like Excel's "sep=" line.
    if (field.startsWith(QLatin1String("sep="), Qt::CaseInsensitive))
        return true;
    for (QChar c : field)
        if (c == separator || c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char('\t') ||
            c == QLatin1Char('"') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            return true;
    return false;
}

// A text value of a vCard: backslash, comma, semicolon and line breaks escaped. Each line break becomes \n;
// breaks gets a letter per break (c for CR LF, l for LF, r for a lone CR), so that the reader can give each
// break back as it was (X-BRELVANE-BREAKS).
QString escaped(const QString& value, QByteArray& breaks) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == QLatin1Char('\\') || c == QLatin1Char(',') || c == QLatin1Char(';')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c == QLatin1Char('\r')) {
            out += QLatin1String("\\n");
            if (i + 1 < value.size() && value[i + 1] == QLatin1Char('\n')) {
                ++i;
                breaks += 'c';
            } else {
                breaks += 'r';
            }
        } else if (c == QLatin1Char('\n')) {
            out += QLatin1String("\\n");
            breaks += 'l';
        } else {
            out += c;
        }
    }
    return out;
}

// The parameter that keeps the breaks of a value: none when each is a LF (what \n reads as anyway), "CRLF" when
// each is a CR LF, else the letters.
QString breaksParameter(const QByteArray& breaks) {
    if (breaks.count('l') == breaks.size())
        return {};
    if (breaks.count('c') == breaks.size())
        return QStringLiteral(";X-BRELVANE-BREAKS=CRLF");
    return QStringLiteral(";X-BRELVANE-BREAKS=") + QString::fromLatin1(breaks);
}

// One property line: the name with its parameters, then the values (the components of a structured value,
// separated by semicolons), each escaped.
QString propertyLine(const QString& nameAndParameters, const QStringList& values) {
    QByteArray breaks;
    QStringList parts;
    for (const QString& v : values)
        parts << escaped(v, breaks);
    return nameAndParameters + breaksParameter(breaks) + QLatin1Char(':') + parts.join(QLatin1Char(';'));
}

} // namespace

CsvWriter::CsvWriter(QIODevice* device, QChar separator)
    : m_device(device)
    , m_separator(separator) {
    m_device->write("\xEF\xBB\xBF");
}

QString csvCell(const QString& text, QChar separator, CsvCells cells) {
    const QString cell = cells == CsvCells::Guarded ? guardedCell(text) : text;
    if (cell.size() != text.size() || needsQuotes(cell, separator))
        return QLatin1Char('"') + QString(cell).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
    return cell;
}

QString csvRecord(const QStringList& fields, QChar separator, CsvCells cells) {
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += separator;
        line += csvCell(fields[i], separator, cells);
    }
    line += QLatin1String("\r\n");
    return line;
}

void CsvWriter::writeRow(const QStringList& fields) {
    m_device->write(csvRecord(fields, m_separator).toUtf8());
}

void VCardWriter::writeLine(const QString& line) {
    // Folds at 75 octets, never inside a character: a continuation line starts with a blank.
    const QByteArray bytes = line.toUtf8();
    QByteArray out;
    qsizetype start = 0;
    qsizetype limit = 75;
    while (bytes.size() - start > limit) {
        qsizetype cut = start + limit;
        while (cut > start && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
            --cut;
        out += bytes.mid(start, cut - start);
        out += "\r\n ";
        start = cut;
        limit = 74;
    }
    out += bytes.mid(start);
    out += "\r\n";
    m_device->write(out);
}

void VCardWriter::writeCard(const CustomerValues& v) {
    writeLine(QStringLiteral("BEGIN:VCARD"));
    writeLine(QStringLiteral("VERSION:4.0"));
    writeLine(QStringLiteral("PRODID:") + QLatin1String(kProductId));
    QString fn = QString(v[FirstName] + QLatin1Char(' ') + v[LastName]).trimmed();
    if (fn.isEmpty())
        fn = v[Company];
    writeLine(propertyLine(QStringLiteral("FN"), {fn}));
    writeLine(propertyLine(QStringLiteral("N"), {v[LastName], v[FirstName], {}, {}, {}}));
    auto optional = [this, &v](const char* property, int field) {
        if (!v[size_t(field)].isEmpty())
            writeLine(propertyLine(QLatin1String(property), {v[size_t(field)]}));
    };
    optional("ORG", Company);
    optional("TEL;VALUE=text;TYPE=work,voice", Phone1);
    optional("TEL;VALUE=text;TYPE=home,voice", Phone2);
    optional("TEL;VALUE=text;TYPE=fax", Phone3);
    optional("TEL;VALUE=text;TYPE=cell", Phone4);
    optional("EMAIL;PREF=1", Email1f);
    optional("EMAIL;PREF=2", Email2f);
    optional("URL", SiteF);
    bool hasAddress = false;
    for (int f : {Address1, Address2, City, State, ZipCodesF, Country})
        hasAddress = hasAddress || !v[size_t(f)].isEmpty();
    if (hasAddress)
        writeLine(propertyLine(QStringLiteral("ADR"),
                               {{}, v[Address2], v[Address1], v[City], v[State], v[ZipCodesF], v[Country]}));
    optional("NOTE", NoteF);
    optional("X-BRELVANE-MEMO", Memof);
    writeLine(QStringLiteral("END:VCARD"));
}

} // namespace bv::exchange
