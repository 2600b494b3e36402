#pragma once

#include "AccessStream.h"

#include <QElapsedTimer>
#include <QProcess>

#include <atomic>
#include <stdexcept>

namespace bv::exchange {

// The reader of an Access file could not deliver the file's records: it crashed, hung past its time limit,
// wrote what is not its stream, or stopped before its end. The reason is a sentence for the report.
class AccessReadError : public std::runtime_error {
public:
    explicit AccessReadError(const QString& reason)
        : std::runtime_error(reason.toStdString())
        , m_reason(reason) {}
    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};

// brelvane-access-reader running over one file, its frames taken one at a time. The password goes to it on
// its standard input. Whatever the reader does, the program only sees frames or an AccessReadError: a crash,
// an exit before the stream's end, output that is not the stream, no output for `idleLimitMs` or a run longer
// than `totalLimitMs` (the reader is then killed).
class AccessReaderProcess {
public:
    struct Limits {
        int idleLimitMs = 60'000;
        qint64 totalLimitMs = 3'600'000;
    };

    AccessReaderProcess(const QString& readerPath, const QString& accessPath, const QString& password, Limits limits);
    ~AccessReaderProcess();
    AccessReaderProcess(const AccessReaderProcess&) = delete;
    AccessReaderProcess& operator=(const AccessReaderProcess&) = delete;

    // The next frame; throws AccessReadError. `cancel` is polled while waiting: a cancel returns false.
    bool next(AccessFrame& frame, const std::atomic<bool>* cancel = nullptr);
    // After the last frame: the reader ended as a reader that delivered everything does.
    void finish();

private:
    bool waitForOutput(const std::atomic<bool>* cancel);
    [[noreturn]] void fail(const QString& reason);
    QString howItEnded() const;

    QProcess m_process;
    AccessStream m_stream;
    Limits m_limits;
    QElapsedTimer m_started;
};

} // namespace bv::exchange
