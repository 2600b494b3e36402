/*
 * Works out which encoding imported bytes are in and turns them into QString text. For a file,
 * readFileHead takes the first piece, settles the encoding through detectEncoding or the caller's
 * choice, and cuts off a matching byte order mark; a StreamDecoder built for that encoding must
 * then get the head's bytes first and the later pieces in file order. decodeCharset is a separate
 * path for a complete value whose character set is given by name. Both paths share the two
 * single-byte tables, which likelySingleByte also uses to compare Windows-1252 with Mac Roman.
 * Between calls, only StreamDecoder holds state.
 */
#include "TextDecoding.h"

#include <algorithm>

namespace bv::exchange {
namespace {

// Bytes 0x80 to 0x9F of Windows-1252; the rest of the code page is ISO-8859-1.
constexpr char16_t kHighControls[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes 0x80 to 0xFF of Mac Roman (Apple's table, with the euro sign at 0xDB).
constexpr char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// The reader cuts off the byte order mark itself; a mark at the start of what is left is text, kept as such.
QStringDecoder decoderFor(Encoding encoding) {
    // Without this flag QStringDecoder drops a leading U+FEFF by itself, so a second mark after
    // the one already cut off would vanish from the text.
    constexpr auto keepMark = QStringConverter::Flag::ConvertInitialBom;
    switch (encoding) {
    case Encoding::Utf16LE:
        return QStringDecoder(QStringConverter::Utf16LE, keepMark);
    case Encoding::Utf16BE:
        return QStringDecoder(QStringConverter::Utf16BE, keepMark);
    // The single-byte encodings land here too; their decoder is built but not used, because
    // StreamDecoder::decode reads them through the tables.
    default:
        return QStringDecoder(QStringConverter::Utf8, keepMark);
    }
}

// The text of a single-byte encoding, each byte read through the encoding's table.
QString fromSingleBytes(const QByteArray& bytes, QChar (*letter)(unsigned char)) {
    // One byte gives exactly one UTF-16 unit in both tables, so the byte count is the final
    // length.
    QString text;
    text.reserve(bytes.size());
    for (char byte : bytes)
        text += letter(static_cast<unsigned char>(byte));
    return text;
}

QString fromWindows1252(const QByteArray& bytes) {
    return fromSingleBytes(bytes, windows1252);
}

QString fromMacRoman(const QByteArray& bytes) {
    return fromSingleBytes(bytes, macRoman);
}

// Punctuation that stands beside letters in either encoding: quotes, apostrophes, dashes, the euro sign.
bool isWordPunctuation(QChar c) {
    for (char16_t p : {u'\u2018', u'\u2019', u'\u201A', u'\u201C', u'\u201D', u'\u201E', u'\u2013', u'\u2014',
                       u'\u2026', u'\u20AC', u'\u00A0', u'\u00AB', u'\u00BB', u'\u00B4'})
        if (c == QChar(p))
            return true;
    return false;
}

// How well a single-byte encoding reads the bytes above 127 that stand beside an ASCII letter (inside or at the
// edge of a word; elsewhere both encodings read as well): a letter whose case fits the word counts two (a capital
// starts a word or stands among capitals, a small letter is followed by no capital), a letter that does not fit
// takes one away, a symbol takes two away; quotes and dashes count nothing.
int singleByteScore(const QByteArray& bytes, QChar (*decode)(unsigned char)) {
    int score = 0;
    // Only the first 64 KiB are scored, which bounds the work on a large input.
    const qsizetype n = std::min<qsizetype>(bytes.size(), qsizetype{64} * 1024);
    // A null QChar stands for "no ASCII letter here": outside the scored range, a byte above 127,
    // a digit, a blank or punctuation. Two accented letters side by side therefore do not count as
    // neighbours of one another.
    const auto letterAt = [&](qsizetype j) -> QChar {
        if (j < 0 || j >= n || static_cast<unsigned char>(bytes[j]) >= 0x80)
            return QChar();
        const QChar a = QLatin1Char(bytes[j]);
        return a.isLetter() ? a : QChar();
    };
    for (qsizetype i = 0; i < n; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80)
            continue;
        const QChar before = letterAt(i - 1), after = letterAt(i + 1);
        if (before.isNull() && after.isNull())
            continue;
        const QChar c = decode(byte);
        if (isWordPunctuation(c))
            continue;
        // Modifier letters pass isLetter but are symbols in running text. Byte 0x88 is U+02C6, a
        // circumflex on its own, in Windows-1252 and takes two away there, while Mac Roman reads
        // it as à.
        if (!c.isLetter() || c.category() == QChar::Letter_Modifier) {
            score -= 2;
            continue;
        }
        // A null neighbour is neither upper nor lower case, so a small letter at the end of a word
        // fits, and so does a capital at the start of one. A capital after a small letter does
        // not, which is the usual sign of the wrong table.
        const bool fits = c.isLower() ? !after.isUpper() : before.isNull() || (before.isUpper() && !after.isLower());
        score += fits ? 2 : -1;
    }
    return score;
}

bool hasHighBytes(const QByteArray& bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](char b) { return static_cast<unsigned char>(b) >= 0x80; });
}

bool looksLikeUtf16(const QByteArray& head, bool littleEndian) {
    // Text of the Latin alphabet in UTF-16 has a zero byte in every other place.
    const int n = int(std::min<qsizetype>(head.size(), 512)) & ~1;
    // With fewer than two complete UTF-16 units, the share of zero bytes says nothing.
    if (n < 4)
        return false;
    int zeros = 0;
    // A Latin character below U+0100 has a zero high byte, which comes second in little-endian
    // order and first in big-endian order.
    for (int i = littleEndian ? 1 : 0; i < n; i += 2)
        zeros += head[i] == 0 ? 1 : 0;
    // At least 70 percent of the high bytes must be zero: for 512 bytes, that is 180 of 256 units.
    // The rest leaves room for characters such as dashes and the euro sign.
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
    case Encoding::MacRoman:
        return QStringLiteral("Mac Roman");
    }
    return {};
}

QChar macRoman(unsigned char byte) {
    return byte >= 0x80 ? QChar(kMacRomanHigh[byte - 0x80]) : QChar(char16_t(byte));
}

// For "caf" followed by byte 0x8E, Mac Roman reads é and scores 2, while Windows-1252 reads Ž
// after a small letter and scores -1, so Mac Roman wins. With byte 0xE9 it is the other way round:
// é in Windows-1252, È in Mac Roman. The comparison is strict so that a tie, such as pure ASCII,
// stays with Windows-1252.
Encoding likelySingleByte(const QByteArray& bytes) {
    return singleByteScore(bytes, macRoman) > singleByteScore(bytes, windows1252) ? Encoding::MacRoman
                                                                                  : Encoding::Windows1252;
}

Encoding betterEncoding(const QByteArray& head, Encoding chosen) {
    const DetectedEncoding detected = detectEncoding(head);
    // As a result, Detect means that there is nothing to warn about.
    if (chosen == Encoding::Detect || detected.encoding == chosen)
        return Encoding::Detect;
    const bool singleByteChoice =
        chosen == Encoding::Utf8 || chosen == Encoding::Windows1252 || chosen == Encoding::MacRoman;
    // Latin text in UTF-16 without a mark may hold no byte above 127, so the ASCII test below
    // would pass it as fitting if wide files were not ruled out first.
    const bool wideFile = detected.encoding == Encoding::Utf16LE || detected.encoding == Encoding::Utf16BE;
    // Text in ASCII reads the same in every single-byte choice.
    if (singleByteChoice && !wideFile && !hasHighBytes(head))
        return Encoding::Detect;
    return detected.encoding;
}

QChar windows1252(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F)
        return QChar(kHighControls[byte - 0x80]);
    return QChar(char16_t(byte));
}

// Walks from lead byte to lead byte, rebuilding each code point so that its range can be checked
// as well as its byte pattern. Empty input is valid.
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
            // Lead bytes 0xC0 and 0xC1 could only start overlong forms and those from 0xF5 up
            // would exceed U+10FFFF, so both fall through to the rejection below.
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
            // The bytes of the cut sequence that are present have passed the continuation test by
            // now, but its code point is incomplete and its range is not checked.
            if (i + k >= n)
                return allowCutEnd;
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Rejects overlong forms, surrogates and values past the end of Unicode: E0 80 80 gives 0,
        // ED A0 80 gives 0xD800 and F4 90 80 80 gives 0x110000. Two-byte sequences need no test,
        // since the smallest lead, 0xC2, already gives 0x80.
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
    // This has to come before the UTF-8 test: ASCII text in UTF-16 consists of bytes below 128,
    // zeros included, and would pass as valid UTF-8.
    if (looksLikeUtf16(head, true))
        return {Encoding::Utf16LE, 0};
    if (looksLikeUtf16(head, false))
        return {Encoding::Utf16BE, 0};
    // The head may end in the middle of a character, so a cut sequence is allowed. An empty head
    // comes out as UTF-8.
    return {isValidUtf8(head, true) ? Encoding::Utf8 : likelySingleByte(head), 0};
}

int bomLengthFor(Encoding encoding, const QByteArray& head) {
    switch (encoding) {
    case Encoding::Utf8:
        return head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    case Encoding::Utf16LE:
        return head.startsWith("\xFF\xFE") ? 2 : 0;
    case Encoding::Utf16BE:
        return head.startsWith("\xFE\xFF") ? 2 : 0;
    // A mark belonging to another encoding is not cut off either; it stays in the bytes.
    default:
        return 0;
    }
}

// Leaves the device just behind the bytes read, so the caller goes on reading from there. The
// returned bytes are still undecoded and may end inside a character.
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
    if (m_encoding == Encoding::MacRoman)
        return fromMacRoman(bytes);
    // The decoder remembers an unfinished character: E2 82 at the end of one call and AC at the
    // start of the next give one euro sign. A separate stream therefore needs its own
    // StreamDecoder.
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
    if (name == "macintosh" || name == "x-mac-roman" || name == "macroman" || name == "mac")
        return fromMacRoman(bytes);
    if (name == "utf-16" || name == "utf-16le" || name == "utf-16be") {
        // Plain "utf-16" is read as little-endian unless the bytes start with the big-endian mark
        // FE FF.
        const bool big = name == "utf-16be" || bytes.startsWith("\xFE\xFF");
        const int bom = bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xFF\xFE") ? 2 : 0;
        QStringDecoder decoder(big ? QStringConverter::Utf16BE : QStringConverter::Utf16LE);
        return decoder.decode(bytes.mid(bom));
    }
    // An empty name ends up here too. The value is complete, so a cut sequence counts as invalid:
    // a final byte 0xE9 alone is read as é in Windows-1252 and not taken for the start of a UTF-8
    // character.
    return isValidUtf8(bytes, false) ? QString::fromUtf8(bytes) : fromWindows1252(bytes);
}

} // namespace bv::exchange
