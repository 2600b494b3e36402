/*
 * Cuts the reader's bytes into frames, however they were split on arrival. feed() appends to one
 * buffer; next() matches the opening magic once, then takes a type byte, a four-byte length and a
 * payload of texts. An incomplete frame stays in the buffer, so after NeedMore the caller feeds
 * more and calls again. The first problem is kept and makes later calls answer Broken.
 */
#include "AccessStream.h"

#include "access/ReaderProtocol.h"

#include <cstring>

namespace bv::exchange {
namespace {

namespace proto = access::protocol;

// The lowest byte comes first: 2C 01 00 00 gives 0x12C, which is 300. The cast to quint8 keeps
// bytes from 0x80 up from being sign-extended over the others.
quint32 lengthAt(const char* data) {
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | quint8(data[i]);
    return value;
}

bool knownType(char type) {
    switch (quint8(type)) {
    case proto::Header:
    case proto::Failure:
    case proto::TableStart:
    case proto::ExtraColumn:
    case proto::MissingTable:
    case proto::Counts:
    case proto::Row:
    case proto::TableEnd:
    case proto::End:
        return true;
    default:
        return false;
    }
}

} // namespace

void AccessStream::feed(const QByteArray& bytes) {
    m_buffer += bytes;
}

AccessStream::Status AccessStream::broken(const QString& problem) {
    m_problem = problem;
    return Status::Broken;
}

AccessStream::Status AccessStream::next(AccessFrame& frame) {
    if (!m_problem.isEmpty())
        return Status::Broken;
    if (!m_magicSeen) {
        if (pending() < qint64(sizeof proto::kMagic))
            return Status::NeedMore;
        if (std::memcmp(m_buffer.constData() + m_offset, proto::kMagic, sizeof proto::kMagic) != 0)
            return broken(QStringLiteral("the reader's output does not start as its stream does"));
        m_offset += qint64(sizeof proto::kMagic);
        m_magicSeen = true;
    }
    if (pending() < 5)
        return Status::NeedMore;
    const char* head = m_buffer.constData() + m_offset;
    const char type = head[0];
    const qint64 size = lengthAt(head + 1);
    // Type and size are checked before the payload is waited for, so a wrong length is not
    // buffered for.
    if (!knownType(type))
        return broken(QStringLiteral("the reader sent a frame of an unknown type"));
    if (size > kFrameLimit)
        return broken(QStringLiteral("the reader sent a frame larger than any record"));
    if (pending() < 5 + size)
        return Status::NeedMore;
    frame = AccessFrame();
    frame.type = type;
    if (!parsePayload(head + 5, size, quint8(type) == proto::Row, frame))
        return broken(QStringLiteral("the reader sent a frame whose texts do not fit it"));
    // The offset moves only after parsing, because compact() may shift the bytes that head points
    // into.
    m_offset += 5 + size;
    compact();
    return Status::Frame;
}

// In a row each text has a state byte before its length, so a three-byte text takes 8 bytes there
// and 7 elsewhere. An empty payload gives no texts and is valid.
bool AccessStream::parsePayload(const char* data, qint64 size, bool withStates, AccessFrame& frame) {
    qint64 at = 0;
    while (at < size) {
        if (frame.texts.size() >= kTextLimit)
            return false;
        if (withStates) {
            const auto state = quint8(data[at++]);
            if (state > proto::Cut)
                return false;
            frame.states += char(state);
        }
        if (size - at < 4)
            return false;
        const qint64 length = lengthAt(data + at);
        at += 4;
        if (length > size - at)
            return false;
        frame.texts << QByteArray(data + at, length);
        at += length;
    }
    return true;
}

// Drops the bytes taken once they are the larger part of the buffer, so that a long stream does not grow it.
void AccessStream::compact() {
    // A buffer of 3 MiB is cut only once more than 1.5 MiB is taken, so fewer bytes are moved than
    // dropped.
    if (m_offset > (1 << 20) && m_offset * 2 > m_buffer.size()) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
}

} // namespace bv::exchange
