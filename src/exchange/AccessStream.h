#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace bv::exchange {

// One frame of brelvane-access-reader's stream (access/ReaderProtocol.h): its type and its texts, and for a
// row the state byte before each text.
struct AccessFrame {
    char type = 0;
    QList<QByteArray> texts;
    QByteArray states;
};

// Takes the reader's output as it arrives and cuts it into frames. The reader runs over files the program did
// not write, so its output is checked like any outside input: a frame larger than a row can be, or a text
// running past its frame, makes the stream broken instead of being trusted.
class AccessStream {
public:
    enum class Status { NeedMore, Frame, Broken };

    void feed(const QByteArray& bytes);
    Status next(AccessFrame& frame);
    // Why the stream is broken.
    const QString& problem() const { return m_problem; }
    // Bytes fed and not yet taken as frames.
    qint64 pending() const { return m_buffer.size() - m_offset; }

    // The largest frame taken: every cell of a row at the reader's limit, with room for its lengths.
    static constexpr qint64 kFrameLimit = qint64(32) << 20;
    static constexpr int kTextLimit = 256;

private:
    Status broken(const QString& problem);
    bool parsePayload(const char* data, qint64 size, bool withStates, AccessFrame& frame);
    void compact();

    QByteArray m_buffer;
    qint64 m_offset = 0;
    bool m_magicSeen = false;
    QString m_problem;
};

} // namespace bv::exchange
