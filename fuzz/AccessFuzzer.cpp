/*
 * Sends one input down three paths: the header and password check, the frame cutter on the raw
 * bytes, and a dump whose output goes back through that same cutter. The first two only have to
 * return. The dump's output must also cut into frames without breaking and end with the frame that
 * matches the dump's status, or the process aborts.
 */
#include "AccessFuzzer.h"

#include "access/AccessDump.h"
#include "access/JetHeader.h"
#include "access/ReaderProtocol.h"
#include "exchange/AccessStream.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>

namespace {

namespace proto = bv::access::protocol;
using bv::exchange::AccessFrame;
using bv::exchange::AccessStream;

void violation(const char* what) {
    std::fprintf(stderr, "access fuzzing: %s\n", what);
    std::abort();
}

// Takes every frame of the bytes, fed in two parts; the type of the last frame, or 0.
char lastFrame(const QByteArray& bytes, bool& broken) {
    AccessStream stream;
    stream.feed(bytes.left(bytes.size() / 2));
    AccessFrame frame;
    char last = 0;
    bool secondHalf = false;
    for (;;) {
        const AccessStream::Status status = stream.next(frame);
        if (status == AccessStream::Status::Frame) {
            last = frame.type;
            continue;
        }
        broken = status == AccessStream::Status::Broken;
        // Running out of frames in the first half only means that one may straddle the cut, so the
        // rest is fed once. A stream still short after that is not reported as broken.
        if (broken || secondHalf)
            return last;
        stream.feed(bytes.mid(bytes.size() / 2));
        secondHalf = true;
    }
}

// An input of 10,000 bytes is read as 8,192, while one of 5,000 goes in whole.
void readAsFile(const uint8_t* data, size_t size) {
    // Whole 4 KB pages, as the reader takes a file; a shorter input still passes the header check.
    const size_t pages = size >= 8192 ? size - size % 4096 : size;
    QByteArray stream;
    const int status = bv::access::dumpBuffer(
        data, pages, {}, [&stream](const char* bytes, size_t length) { stream.append(bytes, qsizetype(length)); });
    bool broken = false;
    const char last = lastFrame(stream, broken);
    if (broken)
        violation("the reader wrote a stream the import cannot read");
    if (status == 0 ? quint8(last) != proto::End : quint8(last) != proto::Failure)
        violation("the reader's stream does not end as its status says");
}

} // namespace

int fuzzAccess(const uint8_t* data, size_t size) {
    if (const auto header = bv::access::readJetHeader(data, size))
        (void)bv::access::passwordMatches(*header, "47kabhi203tqzemxvnro");
    bool broken = false;
    lastFrame(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), broken);
    readAsFile(data, size);
    return 0;
}
