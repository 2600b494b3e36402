/*
 * Runs the reader as a child process and turns its standard output into frames. next() asks the
 * stream parser for a frame and, while that needs more bytes, waitForOutput() moves what the pipe
 * holds into the parser. Once the child has started, failures go through fail(), which kills it
 * before throwing. finish() belongs after the last frame, since only then is an exit expected.
 */
#include "AccessReaderProcess.h"

namespace bv::exchange {
namespace {

// Waiting in short slices lets a cancel or a passed limit be noticed within about 100 ms while the
// reader is silent.
constexpr int kWaitSliceMs = 100;
constexpr qint64 kChunk = 1 << 20;

} // namespace

AccessReaderProcess::AccessReaderProcess(const QString& readerPath, const QString& accessPath, const QString& password,
                                         Limits limits)
    : m_limits(limits) {
    // What the library says about a damaged file is of no use to the import and must not fill a pipe that
    // nobody empties.
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start(readerPath, {accessPath}, QIODevice::ReadWrite);
    m_started.start();
    if (!m_process.waitForStarted())
        throw AccessReadError(
            QStringLiteral("the reader %1 could not be started (%2)").arg(readerPath, m_process.errorString()));
    m_process.write(password.toUtf8());
    // The channel closes once the pending bytes are written, so the reader gets the whole password
    // and then the end of its input.
    m_process.closeWriteChannel();
}

AccessReaderProcess::~AccessReaderProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void AccessReaderProcess::fail(const QString& reason) {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    throw AccessReadError(reason);
}

QString AccessReaderProcess::howItEnded() const {
    // The exit code means something only after a normal exit, so a crash is told apart first.
    if (m_process.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("the reader crashed");
    return QStringLiteral("the reader stopped with status %1").arg(m_process.exitCode());
}

bool AccessReaderProcess::next(AccessFrame& frame, const std::atomic<bool>* cancel) {
    for (;;) {
        switch (m_stream.next(frame)) {
        case AccessStream::Status::Frame:
            return true;
        case AccessStream::Status::Broken:
            fail(m_stream.problem());
        case AccessStream::Status::NeedMore:
            break;
        }
        if (!waitForOutput(cancel))
            return false;
    }
}

// Waits until the reader wrote more; false on a cancel. Its end before the stream's end is a failure.
bool AccessReaderProcess::waitForOutput(const std::atomic<bool>* cancel) {
    QElapsedTimer idle;
    idle.start();
    for (;;) {
        if (cancel && cancel->load())
            return false;
        const QByteArray bytes = m_process.read(kChunk);
        if (!bytes.isEmpty()) {
            m_stream.feed(bytes);
            return true;
        }
        // Bytes written just before the exit can still be unread here. They go to the parser
        // first, and the exit becomes a failure only on a later call that finds nothing left.
        if (m_process.state() == QProcess::NotRunning) {
            const QByteArray rest = m_process.readAll();
            if (!rest.isEmpty()) {
                m_stream.feed(rest);
                return true;
            }
            fail(howItEnded() + QStringLiteral(" before the end of its records"));
        }
        // The idle clock starts anew with each call, so output resets it, while the total runs
        // from the start of the process.
        if (idle.elapsed() > m_limits.idleLimitMs)
            fail(QStringLiteral("the reader gave nothing for %1 seconds").arg(m_limits.idleLimitMs / 1000.0));
        if (m_started.elapsed() > m_limits.totalLimitMs)
            fail(QStringLiteral("the reader ran longer than %1 seconds").arg(double(m_limits.totalLimitMs) / 1000.0));
        m_process.waitForReadyRead(kWaitSliceMs);
    }
}

void AccessReaderProcess::finish() {
    // The state is tested first because waitForFinished() also returns false for a process that
    // has already ended.
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(m_limits.idleLimitMs))
        fail(QStringLiteral("the reader did not end after its last record"));
    if (m_process.exitStatus() == QProcess::CrashExit)
        fail(QStringLiteral("the reader crashed after its last record"));
}

} // namespace bv::exchange
