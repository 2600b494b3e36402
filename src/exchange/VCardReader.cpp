#include "VCardReader.h"

#include <QIODevice>

#include <set>
#include <utility>

namespace bv::exchange {
namespace {

constexpr qint64 kChunk = qint64{64} * 1024;
// The start of the PRODID that the program's writer gives its cards, whose values are read exactly as written.
constexpr char kOwnProductId[] = "-//Brelvane//";

struct Property {
    QByteArray name;            // upper case, without its group
    std::set<QByteArray> types; // lower case, from TYPE= and the bare parameters of version 2.1
    QByteArray charset;
    bool quotedPrintable = false;
    bool binary = false; // base64 (photos, keys): passed over
    int pref = 0;        // PREF=n of version 4.0, 0 when absent
    QByteArray breaks;   // X-BRELVANE-BREAKS (Breaks)
    QByteArray value;    // raw
};

// Splits at separators that are neither escaped by a backslash nor (for parameters) inside double quotes.
QList<QByteArray> splitUnescaped(const QByteArray& text, char separator, bool quotes) {
    QList<QByteArray> parts;
    QByteArray part;
    bool inQuotes = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() && !quotes) {
            part += c;
            part += text[++i];
        } else if (c == '"' && quotes) {
            inQuotes = !inQuotes;
        } else if (c == separator && !inQuotes) {
            parts << part;
            part.clear();
        } else {
            part += c;
        }
    }
    parts << part;
    return parts;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QByteArray decodeQuotedPrintable(const QByteArray& value) {
    QByteArray out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '=' && i + 2 < value.size() && hexValue(value[i + 1]) >= 0 && hexValue(value[i + 2]) >= 0) {
            out += char(hexValue(value[i + 1]) * 16 + hexValue(value[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// The line breaks of a value as the program's writer marks them (X-BRELVANE-BREAKS): "CRLF" when every break
// was CR LF, else one letter per break in order, c for CR LF, l for LF, r for a lone CR. Without the mark each
// break is a LF.
class Breaks {
public:
    explicit Breaks(QByteArray kinds = {})
        : m_kinds(std::move(kinds)) {}
    QString next() {
        if (m_kinds == "CRLF")
            return QStringLiteral("\r\n");
        const char kind = m_next < m_kinds.size() ? m_kinds[m_next] : 'l';
        ++m_next;
        return kind == 'c' ? QStringLiteral("\r\n") : kind == 'r' ? QStringLiteral("\r") : QStringLiteral("\n");
    }

private:
    QByteArray m_kinds;
    qsizetype m_next = 0;
};

// The text of a value: backslash escapes of RFC 6350 (\n, \, \; \\) resolved.
QString unescape(const QString& text, Breaks& breaks) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar e = text[++i];
            if (e == QLatin1Char('n') || e == QLatin1Char('N'))
                out += breaks.next();
            else
                out += e;
        } else {
            out += c;
        }
    }
    return out;
}

QString textOf(const Property& p, const QByteArray& raw) {
    return decodeCharset(p.quotedPrintable ? decodeQuotedPrintable(raw) : raw, p.charset);
}

// The text of a value that is not structured.
QString plainText(const Property& p) {
    Breaks breaks(p.breaks);
    return unescape(textOf(p, p.value), breaks);
}

// The components of a structured value (N, ADR, ORG). Versions 3.0 and 4.0 list several items in a component
// separated by commas, joined here by a blank; version 2.1 has no such lists, so its commas are text.
QStringList components(const Property& p, bool commaLists, bool trim) {
    const QString text = textOf(p, p.value);
    Breaks breaks(p.breaks);
    QStringList parts;
    QString part;
    auto flush = [&] {
        parts << unescape(part, breaks);
        part.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            part += c;
            part += text[++i];
        } else if (c == QLatin1Char(';')) {
            flush();
        } else if (c == QLatin1Char(',') && commaLists) {
            part += QLatin1Char(' ');
        } else {
            part += c;
        }
    }
    flush();
    if (trim)
        for (QString& s : parts)
            s = s.trimmed();
    return parts;
}

QString component(const QStringList& parts, int i) {
    return i < parts.size() ? parts[i] : QString();
}

Property parseProperty(const QByteArray& line) {
    Property p;
    // The name and parameters end at the first colon outside double quotes.
    qsizetype colon = -1;
    bool inQuotes = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            inQuotes = !inQuotes;
        else if (line[i] == ':' && !inQuotes) {
            colon = i;
            break;
        }
    }
    if (colon < 0)
        return p;
    p.value = line.mid(colon + 1);
    const QList<QByteArray> head = splitUnescaped(line.left(colon), ';', true);
    QByteArray name = head.first().trimmed().toUpper();
    const qsizetype dot = name.lastIndexOf('.');
    p.name = dot >= 0 ? name.mid(dot + 1) : name;
    for (qsizetype k = 1; k < head.size(); ++k) {
        const QByteArray& param = head[k];
        const qsizetype eq = param.indexOf('=');
        const QByteArray key = (eq < 0 ? QByteArray("TYPE") : param.left(eq).trimmed().toUpper());
        const QByteArray value = (eq < 0 ? param : param.mid(eq + 1)).trimmed();
        const QByteArray lower = value.toLower();
        if (lower == "quoted-printable" && (key == "ENCODING" || eq < 0))
            p.quotedPrintable = true;
        else if (key == "ENCODING" && (lower == "b" || lower == "base64"))
            p.binary = true;
        else if (key == "CHARSET")
            p.charset = value;
        else if (key == "TYPE")
            for (const QByteArray& t : lower.split(','))
                p.types.insert(t.trimmed());
        else if (key == "PREF")
            p.pref = value.toInt();
        else if (key == "X-BRELVANE-BREAKS")
            p.breaks = value;
    }
    return p;
}

// Properties that say nothing about the customer, or that a read field holds already.
bool isBookkeeping(const QByteArray& name) {
    // LABEL is the text of an address that ADR holds in parts; Apple's X-AB properties label other properties.
    for (const char* n : {"VERSION", "PRODID", "REV", "UID", "FN", "KIND", "CLIENTPIDMAP", "SOURCE", "LABEL", "X-ABUID",
                          "X-ABADR", "X-ABLABEL"})
        if (name == n)
            return true;
    return false;
}

// A card as it is read: its properties, then (finish) the customer's fields they give.
class Card {
public:
    CustomerValues values;
    QStringList unplaced;

    void add(const Property& p) {
        if (p.name.isEmpty())
            return;
        if (p.name == "VERSION")
            m_version21 = p.value.trimmed() == "2.1";
        else if (p.name == "PRODID")
            m_exact = p.value.trimmed().startsWith(kOwnProductId);
        m_properties.push_back(p);
    }

    void finish() {
        for (const Property& p : m_properties)
            take(p);
        placePhones();
        nameFromFormattedName();
    }

private:
    struct Phone {
        QString number;
        int own = Phone1;
        QString shown;
    };

    bool trim() const { return !m_exact; }
    QString plain(const Property& p) const {
        const QString text = plainText(p);
        return trim() ? text.trimmed() : text;
    }

    void take(const Property& p) {
        if (p.binary) {
            if (!isBookkeeping(p.name))
                unplaced << QString::fromLatin1(p.name) + QStringLiteral(": (binary data)");
            return;
        }
        bool used = true;
        if (p.name == "N")
            used = takeName(components(p, !m_version21, trim()));
        else if (p.name == "FN")
            m_formattedName = plainText(p).trimmed();
        else if (p.name == "ORG")
            used = takeOrganization(components(p, !m_version21, trim()));
        else if (p.name == "TEL")
            takePhone(p);
        else if (p.name == "EMAIL")
            used = takeEmail(p);
        else if (p.name == "ADR")
            used = takeAddress(components(p, !m_version21, trim()));
        else if (p.name == "URL")
            used = setFirst(SiteF, plain(p));
        else if (p.name == "NOTE")
            append(NoteF, plainText(p));
        else if (p.name == "X-BRELVANE-MEMO")
            append(Memof, plainText(p));
        else
            used = isBookkeeping(p.name);
        if (!used) {
            const QString text = plainText(p).trimmed();
            if (!text.isEmpty() && text != QStringLiteral(";;;;;;") && text != QStringLiteral(";;;;"))
                unplaced << shownName(p) + QStringLiteral(": ") + text;
        }
    }

    static QString shownName(const Property& p) {
        QStringList types;
        for (const QByteArray& t : p.types)
            if (t != "pref" && t != "voice" && t != "internet")
                types << QString::fromLatin1(t);
        return QString::fromLatin1(p.name) +
               (types.isEmpty() ? QString()
                                : QStringLiteral(" (") + types.join(QStringLiteral(", ")) + QLatin1Char(')'));
    }

    // A card without N takes its names from FN: the last word is the last name.
    void nameFromFormattedName() {
        if (m_hasName || m_formattedName.isEmpty() || m_formattedName == values[Company])
            return;
        const qsizetype blank = m_formattedName.lastIndexOf(QLatin1Char(' '));
        if (blank < 0) {
            values[FirstName] = m_formattedName;
        } else {
            values[FirstName] = m_formattedName.left(blank).trimmed();
            values[LastName] = m_formattedName.mid(blank + 1).trimmed();
        }
    }

    // The organization's name is the company; its units have no field.
    bool takeOrganization(const QStringList& parts) {
        if (!setFirst(Company, component(parts, 0)))
            return false;
        QStringList units = parts.mid(1);
        units.removeAll(QString());
        if (!units.isEmpty())
            unplaced << QStringLiteral("ORG (unit): ") + units.join(QStringLiteral(", "));
        return true;
    }

    // Family name; given name; additional names; honorific prefixes; honorific suffixes. The honorifics have no
    // field.
    bool takeName(const QStringList& parts) {
        if (m_hasName)
            return false;
        for (int i : {3, 4})
            if (!component(parts, i).isEmpty())
                unplaced << (i == 3 ? QStringLiteral("N (prefix): ") : QStringLiteral("N (suffix): ")) +
                                component(parts, i);
        values[LastName] = component(parts, 0);
        values[FirstName] = component(parts, 1);
        const QString additional = component(parts, 2);
        if (!additional.isEmpty())
            values[FirstName] = QString(values[FirstName] + QLatin1Char(' ') + additional).trimmed();
        m_hasName = !values[LastName].isEmpty() || !values[FirstName].isEmpty();
        return true;
    }

    // Numbers are placed once the whole card is read, by their types: a fax in the fax line only, a mobile in
    // Mobile #, a home number in Phone 2, any other in Phone 1; a number whose place is taken goes to a free
    // Phone 1 or Phone 2 unless it is a fax; what is left is unplaced.
    void takePhone(const Property& p) {
        QString number = plain(p);
        if (!m_exact && number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
            number = number.mid(4);
        if (number.isEmpty())
            return;
        auto has = [&p](const char* type) { return p.types.count(QByteArray(type)) > 0; };
        int own = Phone1;
        if (has("fax"))
            own = Phone3;
        else if (has("cell") || has("mobile") || has("iphone"))
            own = Phone4;
        else if (has("home") && !has("work"))
            own = Phone2;
        m_phones.push_back({number, own, shownName(p)});
    }

    void placePhones() {
        std::vector<const Phone*> waiting;
        for (const Phone& phone : m_phones) {
            if (values[size_t(phone.own)].isEmpty())
                values[size_t(phone.own)] = phone.number;
            else
                waiting.push_back(&phone);
        }
        for (const Phone* phone : waiting)
            if (phone->own == Phone3 || !takeInFirstFree({Phone1, Phone2}, phone->number))
                unplaced << phone->shown + QStringLiteral(": ") + phone->number;
    }

    // The most preferred address is the first e-mail, the second preferred the second.
    bool takeEmail(const Property& p) {
        const QString address = plain(p);
        const bool preferred = p.pref == 1 || p.types.count("pref") > 0;
        if (preferred && (values[Email1f].isEmpty() || values[Email2f].isEmpty())) {
            // An address read before the preferred one moves to the second place.
            if (!values[Email1f].isEmpty())
                values[Email2f] = values[Email1f];
            values[Email1f] = address;
            return true;
        }
        if (p.pref == 2 && values[Email2f].isEmpty()) {
            values[Email2f] = address;
            return true;
        }
        return takeInFirstFree({Email1f, Email2f}, address) || address.isEmpty();
    }

    bool takeAddress(const QStringList& parts) {
        if (m_hasAddress)
            return false;
        m_hasAddress = true;
        // post office box; extended address; street; locality; region; postal code; country
        values[Address1] = component(parts, 2);
        values[Address2] = component(parts, 1);
        const QString box = component(parts, 0);
        if (!box.isEmpty())
            values[Address2] = QString(values[Address2] + QLatin1Char(' ') + box).trimmed();
        values[City] = component(parts, 3);
        values[State] = component(parts, 4);
        values[ZipCodesF] = component(parts, 5);
        values[Country] = component(parts, 6);
        return true;
    }

    bool setFirst(int field, const QString& text) {
        if (!values[size_t(field)].isEmpty())
            return text.isEmpty();
        values[size_t(field)] = text;
        return true;
    }
    bool takeInFirstFree(std::initializer_list<int> fields, const QString& text) {
        if (text.isEmpty())
            return false;
        for (int f : fields)
            if (values[size_t(f)].isEmpty()) {
                values[size_t(f)] = text;
                return true;
            }
        return false;
    }
    void append(int field, const QString& text) {
        QString& v = values[size_t(field)];
        v = v.isEmpty() ? text : v + QLatin1Char('\n') + text;
    }

    std::vector<Property> m_properties;
    std::vector<Phone> m_phones;
    bool m_version21 = false;
    bool m_exact = false;
    bool m_hasName = false;
    bool m_hasAddress = false;
    QString m_formattedName;
};

bool isLine(const QByteArray& line, const char* what) {
    return line.trimmed().compare(what, Qt::CaseInsensitive) == 0;
}

} // namespace

QStringList VCardReader::headers() {
    QStringList list;
    for (int f = 0; f < kCustomerFieldCount; ++f)
        list << headerName(f);
    return list;
}

bool VCardReader::looksLikeVCard(const QByteArray& head) {
    const DetectedEncoding detected = detectEncoding(head);
    QByteArray text = head.mid(detected.bomLength);
    if (detected.encoding == Encoding::Utf16LE || detected.encoding == Encoding::Utf16BE)
        text = StreamDecoder(detected.encoding).decode(text).toUtf8();
    return text.trimmed().left(11).toUpper() == "BEGIN:VCARD";
}

VCardReader::VCardReader(QIODevice* device, Encoding encoding)
    : m_device(device)
    , m_encoding(encoding)
    , m_decoder(Encoding::Utf8) {
    const FileHead head = readFileHead(m_device, m_encoding, kChunk);
    m_bytesRead = head.bytesRead;
    m_encoding = head.encoding;
    m_decoder = StreamDecoder(m_encoding);
    m_atEnd = m_device->atEnd();
    // Files in UTF-16 or a single-byte encoding other than UTF-8 are read as UTF-8; others keep their bytes, so that
    // each property's CHARSET decides.
    if (m_encoding != Encoding::Utf8)
        m_buffer = m_decoder.decode(head.bytes).toUtf8();
    else
        m_buffer = head.bytes;
}

bool VCardReader::fillBuffer() {
    if (m_atEnd)
        return false;
    if (m_byteLimit > 0 && m_bytesRead >= m_byteLimit) {
        m_atEnd = true;
        return false;
    }
    // A line longer than what is held reads as much again, so that it is scanned a few times, not once per piece.
    const QByteArray more = m_device->read(std::max<qint64>(kChunk, (m_buffer.size() - m_pos) * 2));
    m_bytesRead += more.size();
    m_atEnd = more.isEmpty() || m_device->atEnd();
    m_buffer.remove(0, m_pos);
    m_pos = 0;
    if (m_encoding != Encoding::Utf8)
        m_buffer += m_decoder.decode(more).toUtf8();
    else
        m_buffer += more;
    return true;
}

bool VCardReader::physicalLine(QByteArray& line) {
    for (;;) {
        qsizetype stop = m_pos;
        while (stop < m_buffer.size() && m_buffer.at(stop) != '\n' && m_buffer.at(stop) != '\r')
            ++stop;
        if (stop >= m_buffer.size())
            stop = -1;
        if (stop >= 0 && (stop + 1 < m_buffer.size() || m_atEnd || m_buffer.at(stop) == '\n')) {
            line = m_buffer.mid(m_pos, stop - m_pos);
            m_pos = stop + 1;
            if (m_buffer.at(stop) == '\r' && m_pos < m_buffer.size() && m_buffer.at(m_pos) == '\n')
                ++m_pos;
            ++m_physicalLine;
            return true;
        }
        if (!fillBuffer()) {
            if (m_pos >= m_buffer.size())
                return false;
            line = m_buffer.mid(m_pos);
            m_pos = m_buffer.size();
            ++m_physicalLine;
            return true;
        }
    }
}

bool VCardReader::logicalLine(QByteArray& line, qint64& lineNumber) {
    if (m_havePending) {
        line = m_pending;
        lineNumber = m_pendingNumber;
        m_havePending = false;
    } else {
        if (!physicalLine(line))
            return false;
        lineNumber = m_physicalLine;
    }
    const qsizetype colon = line.indexOf(':');
    const bool quotedPrintable = colon > 0 && line.left(colon).toUpper().contains("QUOTED-PRINTABLE");
    QByteArray next;
    while (physicalLine(next)) {
        if (!next.isEmpty() && (next[0] == ' ' || next[0] == '\t')) {
            line += next.mid(1);
        } else if (quotedPrintable && line.endsWith('=')) {
            // A soft line break of quoted-printable: the value goes on in the next line.
            line.chop(1);
            line += next;
        } else {
            m_pending = next;
            m_pendingNumber = m_physicalLine;
            m_havePending = true;
            break;
        }
    }
    return true;
}

bool VCardReader::next(SourceRow& row) {
    QByteArray line;
    qint64 number = 0;
    // Find the start of the next card.
    if (m_beginPending) {
        m_beginPending = false;
        number = m_beginLine;
    } else {
        for (;;) {
            if (!logicalLine(line, number))
                return false;
            if (isLine(line, "BEGIN:VCARD"))
                break;
        }
    }
    row.line = number;
    row.problem.clear();
    Card card;
    int depth = 0; // cards nested in a property of version 2.1 (AGENT) are passed over
    for (;;) {
        qint64 at = 0;
        if (!logicalLine(line, at)) {
            row.problem = QStringLiteral("the card is not closed with END:VCARD before the end of the file");
            break;
        }
        if (isLine(line, "END:VCARD")) {
            if (depth == 0)
                break;
            --depth;
            continue;
        }
        if (isLine(line, "BEGIN:VCARD")) {
            row.problem = QStringLiteral("the card is not closed with END:VCARD before the next card");
            m_beginPending = true;
            m_beginLine = at;
            break;
        }
        if (line.toUpper().startsWith("AGENT:BEGIN:VCARD")) {
            ++depth;
            continue;
        }
        if (depth == 0)
            card.add(parseProperty(line));
    }
    card.finish();
    row.values.clear();
    for (const QString& v : card.values)
        row.values << v;
    row.unplaced = card.unplaced;
    return true;
}

} // namespace bv::exchange
