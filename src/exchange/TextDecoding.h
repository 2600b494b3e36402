#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringDecoder>

#include <optional>

namespace bv::exchange {

// The encodings that the programs users import from write: UTF-8 (with or without a byte order mark), the
// UTF-16 of spreadsheet programs' "Unicode text", the Windows-1252 of older spreadsheets and address books, and
// the Mac Roman of older Mac programs.
enum class Encoding { Detect, Utf8, Utf16LE, Utf16BE, Windows1252, MacRoman };

QString encodingName(Encoding encoding);

// What the start of a file says about its encoding: a byte order mark decides; else zero bytes at every other
// place mean UTF-16; else valid UTF-8 is UTF-8; anything else is Windows-1252, or Mac Roman when more of its
// bytes read as letters there (likelySingleByte). bomLength is the number of bytes of the byte order mark,
// which is no part of the text.
struct DetectedEncoding {
    Encoding encoding = Encoding::Utf8;
    int bomLength = 0;
};
DetectedEncoding detectEncoding(const QByteArray& head);
// The byte order mark alone, for a chosen encoding: its length when the head starts with the mark of that
// encoding.
int bomLengthFor(Encoding encoding, const QByteArray& head);

// The first piece of a file that a reader starts with: the encoding (the chosen one, or detected when none was
// chosen) and the piece's bytes after any byte order mark. bytesRead counts the mark too.
struct FileHead {
    Encoding encoding = Encoding::Utf8;
    QByteArray bytes;
    qint64 bytesRead = 0;
};
FileHead readFileHead(QIODevice* device, Encoding chosen, qint64 length);

// Whether the bytes are valid UTF-8; a sequence cut at the very end counts as valid when allowCutEnd is set.
bool isValidUtf8(const QByteArray& bytes, bool allowCutEnd);

// Decodes a stream in pieces: a character cut between two pieces is completed by the next one.
class StreamDecoder {
public:
    explicit StreamDecoder(Encoding encoding);
    QString decode(const QByteArray& bytes);

private:
    Encoding m_encoding;
    QStringDecoder m_decoder;
};

// Windows-1252 or Mac Roman, whichever reads more of the bytes above 127 as letters that fit the letters
// around them (a lower-case letter beside lower-case ones); Windows-1252 when both read as well.
Encoding likelySingleByte(const QByteArray& bytes);

// The encoding that the start of a file looks like when it is not the one chosen (for a warning before the
// import), or Detect when the chosen one fits: text in ASCII alone fits every single-byte choice.
Encoding betterEncoding(const QByteArray& head, Encoding chosen);

// One byte of Mac Roman as a character.
QChar macRoman(unsigned char byte);
// One byte of Windows-1252 as a character; the five bytes the code page leaves undefined read as the C1
// control of the same number, as Windows itself reads them.
QChar windows1252(unsigned char byte);
// Decodes a whole text in a named character set (a vCard's CHARSET): UTF-8, ISO-8859-1, Windows-1252,
// Macintosh (Mac Roman) and US-ASCII by name, UTF-16 variants; an unknown name decodes as UTF-8 when the bytes are
// valid UTF-8, else as Windows-1252.
QString decodeCharset(const QByteArray& bytes, const QByteArray& charset);

} // namespace bv::exchange
