#pragma once

#include "CustomerColumns.h"
#include "SourceRow.h"
#include "TextDecoding.h"

#include <QByteArray>
#include <QStringList>

class QIODevice;

namespace bv::exchange {

// Reads the cards of a vCard file (versions 2.1, 3.0 and 4.0: RFC 2426, RFC 6350) front to back, one card at
// a time, as customers: each card gives one row with the eighteen customer fields in table order (headers()).
//  - Folded lines (a line break followed by a blank) are unfolded; quoted-printable values of older writers
//    are decoded, soft line breaks included, in the CHARSET the property names.
//  - N, FN, ORG, TEL with its types, EMAIL, ADR, URL, NOTE are read; the program's own X-BRELVANE-MEMO holds
//    the memo. Phones are placed by their types once the card is read (a fax only in the fax line). What finds
//    no field (other properties, a third e-mail, a second address, a number with no free place) is named in the
//    row's unplaced list.
//  - Version 2.1 has no comma lists: its commas are text. Versions 3.0 and 4.0 join the items of a list with a
//    blank.
//  - The program's own cards (PRODID, VCardWriter) are read exactly: no value is trimmed, and line breaks come
//    back as X-BRELVANE-BREAKS says they were.
//  - A card that is not closed before the next one or the file's end is given with its problem told.
// Files in UTF-16 are read as well; text without a CHARSET is UTF-8 when it is valid UTF-8, else Windows-1252.
class VCardReader {
public:
    explicit VCardReader(QIODevice* device, Encoding encoding = Encoding::Detect);

    static QStringList headers();
    bool next(SourceRow& row);
    qint64 bytesRead() const { return m_bytesRead; }
    // Reads no further than about this many bytes, as if the file ended there.
    void setByteLimit(qint64 bytes) { m_byteLimit = bytes; }
    Encoding encoding() const { return m_encoding; }

    // Whether the start of a file looks like a vCard file.
    static bool looksLikeVCard(const QByteArray& head);

private:
    bool physicalLine(QByteArray& line);
    bool logicalLine(QByteArray& line, qint64& lineNumber);
    bool fillBuffer();

    QIODevice* m_device;
    Encoding m_encoding;
    StreamDecoder m_decoder;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_atEnd = false;
    qint64 m_bytesRead = 0;
    qint64 m_byteLimit = 0;
    qint64 m_physicalLine = 0; // the number of the line last read
    bool m_havePending = false;
    QByteArray m_pending; // a line read ahead to see whether it continues the one before
    qint64 m_pendingNumber = 0;
    // A BEGIN met while a card was still open: it starts the next card.
    bool m_beginPending = false;
    qint64 m_beginLine = 0;
};

} // namespace bv::exchange
