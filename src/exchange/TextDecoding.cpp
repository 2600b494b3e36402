#include "TextDecoding.h"

namespace bv::exchange {
namespace {

// Bytes 0x80 to 0x9F of Windows-1252; the rest of the code page is ISO-8859-1.
constexpr char16_t kHighControls[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The reader cuts off the byte order mark itself; a mark at the start of what is left is text, kept as such.
QStringDecoder decoderFor(Encoding encoding) {
    constexpr auto keepMark = QStringConverter::Flag::ConvertInitialBom;
    switch (encoding) {
    case Encoding::Utf16LE:
        return QStringDecoder(QStringConverter::Utf16LE, keepMark);
    case Encoding::Utf16BE:
        return QStringDecoder(QStringConverter::Utf16BE, keepMark);
    default:
        return QStringDecoder(QStringConverter::Utf8, keepMark);
    }
}

QString fromWindows1252(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size());
    for (char byte : bytes)
        text += windows1252(static_cast<unsigned char>(byte));
    return text;
}

bool looksLikeUtf16(const QByteArray& head, bool littleEndian) {
    // Text of the Latin alphabet in UTF-16 has a zero byte in every other place.
    const int n = int(std::min<qsizetype>(head.size(), 512)) & ~1;
    if (n < 4)
        return false;
    int zeros = 0;
    for (int i = littleEndian ? 1 : 0; i < n; i += 2)
        zeros += head[i] == 0 ? 1 : 0;
    return zeros * 10 >= (n / 2) * 7;
}

} // namespace

QString encodingName(Encoding encoding) {
    switch (encoding) {
    case Encoding::Detect:
        return QStringLiteral("Detect");
    case Encoding::Utf8:
        return QStringLiteral("UTF-8");
    case Encoding::Utf16LE:
        return QStringLiteral("UTF-16 LE");
    case Encoding::Utf16BE:
        return QStringLiteral("UTF-16 BE");
    case Encoding::Windows1252:
        return QStringLiteral("Windows-1252");
    }
    return {};
}

QChar windows1252(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F)
        return QChar(kHighControls[byte - 0x80]);
    return QChar(char16_t(byte));
}

bool isValidUtf8(const QByteArray& bytes, bool allowCutEnd) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        int more = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1, cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2, cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3, cp = c & 0x07;
        } else {
            return false;
        }
        for (int k = 1; k <= more; ++k) {
            if (i + k >= n)
                return allowCutEnd;
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += more + 1;
    }
    return true;
}

DetectedEncoding detectEncoding(const QByteArray& head) {
    if (head.startsWith("\xEF\xBB\xBF"))
        return {Encoding::Utf8, 3};
    if (head.startsWith("\xFF\xFE"))
        return {Encoding::Utf16LE, 2};
    if (head.startsWith("\xFE\xFF"))
        return {Encoding::Utf16BE, 2};
    if (looksLikeUtf16(head, true))
        return {Encoding::Utf16LE, 0};
    if (looksLikeUtf16(head, false))
        return {Encoding::Utf16BE, 0};
    return {isValidUtf8(head, true) ? Encoding::Utf8 : Encoding::Windows1252, 0};
}

int bomLengthFor(Encoding encoding, const QByteArray& head) {
    switch (encoding) {
    case Encoding::Utf8:
        return head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    case Encoding::Utf16LE:
        return head.startsWith("\xFF\xFE") ? 2 : 0;
    case Encoding::Utf16BE:
        return head.startsWith("\xFE\xFF") ? 2 : 0;
    default:
        return 0;
    }
}

FileHead readFileHead(QIODevice* device, Encoding chosen, qint64 length) {
    const QByteArray head = device->read(length);
    FileHead start;
    start.bytesRead = head.size();
    int bom = 0;
    if (chosen == Encoding::Detect) {
        const DetectedEncoding detected = detectEncoding(head);
        start.encoding = detected.encoding;
        bom = detected.bomLength;
    } else {
        start.encoding = chosen;
        bom = bomLengthFor(chosen, head);
    }
    start.bytes = head.mid(bom);
    return start;
}

StreamDecoder::StreamDecoder(Encoding encoding)
    : m_encoding(encoding)
    , m_decoder(decoderFor(encoding)) {}

QString StreamDecoder::decode(const QByteArray& bytes) {
    if (m_encoding == Encoding::Windows1252)
        return fromWindows1252(bytes);
    return m_decoder.decode(bytes);
}

QString decodeCharset(const QByteArray& bytes, const QByteArray& charset) {
    const QByteArray name = charset.trimmed().toLower();
    if (name == "utf-8" || name == "utf8")
        return QString::fromUtf8(bytes);
    if (name == "iso-8859-1" || name == "latin1" || name == "iso8859-1" || name == "us-ascii" || name == "ascii")
        return QString::fromLatin1(bytes);
    if (name == "windows-1252" || name == "cp1252")
        return fromWindows1252(bytes);
    if (name == "utf-16" || name == "utf-16le" || name == "utf-16be") {
        const bool big = name == "utf-16be" || bytes.startsWith("\xFE\xFF");
        const int bom = bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xFF\xFE") ? 2 : 0;
        QStringDecoder decoder(big ? QStringConverter::Utf16BE : QStringConverter::Utf16LE);
        return decoder.decode(bytes.mid(bom));
    }
    return isValidUtf8(bytes, false) ? QString::fromUtf8(bytes) : fromWindows1252(bytes);
}

} // namespace bv::exchange
