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

// A text value of a vCard: backslash, comma, semicolon and line breaks escaped.
QString escaped(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == QLatin1Char('\\') || c == QLatin1Char(',') || c == QLatin1Char(';')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c == QLatin1Char('\r')) {
            out += QLatin1String("\\n");
            if (i + 1 < value.size() && value[i + 1] == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) {
            out += QLatin1String("\\n");
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

CsvWriter::CsvWriter(QIODevice* device, QChar separator)
    : m_device(device)
    , m_separator(separator) {
    m_device->write("\xEF\xBB\xBF");
}

QString csvRecord(const QStringList& fields, QChar separator, CsvCells cells) {
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += separator;
        const QString cell = cells == CsvCells::Guarded ? guardedCell(fields[i]) : fields[i];
        if (cell.size() != fields[i].size() || needsQuotes(cell, separator))
            line +=
                QLatin1Char('"') + QString(cell).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
        else
            line += cell;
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
    QString fn = QString(v[FirstName] + QLatin1Char(' ') + v[LastName]).trimmed();
    if (fn.isEmpty())
        fn = v[Company];
    writeLine(QStringLiteral("FN:") + escaped(fn));
    writeLine(QStringLiteral("N:") + escaped(v[LastName]) + QLatin1Char(';') + escaped(v[FirstName]) +
              QStringLiteral(";;;"));
    auto optional = [this, &v](const char* property, int field) {
        if (!v[size_t(field)].isEmpty())
            writeLine(QLatin1String(property) + QLatin1Char(':') + escaped(v[size_t(field)]));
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
        writeLine(QStringLiteral("ADR:;") + escaped(v[Address2]) + QLatin1Char(';') + escaped(v[Address1]) +
                  QLatin1Char(';') + escaped(v[City]) + QLatin1Char(';') + escaped(v[State]) + QLatin1Char(';') +
                  escaped(v[ZipCodesF]) + QLatin1Char(';') + escaped(v[Country]));
    optional("NOTE", NoteF);
    optional("X-BRELVANE-MEMO", Memof);
    writeLine(QStringLiteral("END:VCARD"));
}

} // namespace bv::exchange
