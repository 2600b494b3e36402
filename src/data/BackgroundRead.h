#pragma once

#include "DatabaseError.h"
#include "Statement.h"

#include <QElapsedTimer>
#include <QObject>

class QThreadPool;

#include <atomic>
#include <functional>
#include <memory>

namespace bv {

class Result;
struct ConnectionSettings;

// A read of the database on a worker thread, for lists long enough that reading them on the window's thread
// would freeze it. The work runs on the worker with a connection of its own and hands its results over with
// post(): what it posts runs on the receiver's thread, in order, and only while the receiver exists and the
// read is the current one. Starting a read cancels the one before: nothing more of it arrives.
//
// The receiver owns its BackgroundRead (a member), so that the two end together.
class BackgroundRead {
public:
    using Post = std::function<void(std::function<void()>)>;
    using Work = std::function<void(const std::atomic<bool>& cancel, const Post& post)>;

    explicit BackgroundRead(QObject* receiver)
        : m_receiver(receiver) {}
    ~BackgroundRead() { cancel(); }
    BackgroundRead(const BackgroundRead&) = delete;
    BackgroundRead& operator=(const BackgroundRead&) = delete;

    // finished runs when the work returned, failed when it threw; both on the receiver's thread.
    void start(Work work, std::function<void()> finished, std::function<void(const DatabaseError&)> failed);
    void cancel();
    bool isRunning() const { return m_running; }

    // The threads the reads run on. They are the program's own: Qt splits large paints over its global pool
    // and waits for them, so a long read there would hold the window's painting until the read ended.
    static QThreadPool& threads();

private:
    QObject* m_receiver;
    quint64 m_generation = 0;
    bool m_running = false;
    std::shared_ptr<std::atomic<bool>> m_cancel;
};

// When a worker hands its gathered items over: a small first batch, so that the first screen shows at once,
// then one per time slice, so that a long result comes in a few dozen steps and none holds the window up.
class BatchRhythm {
public:
    bool due(int gathered) const {
        return m_first ? gathered >= kFirstBatch : (gathered >= kLargestBatch || m_slice.elapsed() >= kSliceMs);
    }
    void handedOver() {
        m_first = false;
        m_slice.restart();
    }
    BatchRhythm() { m_slice.start(); }

private:
    static constexpr int kFirstBatch = 64;
    static constexpr int kLargestBatch = 20000;
    static constexpr qint64 kSliceMs = 40;
    bool m_first = true;
    QElapsedTimer m_slice;
};

// What a batch read gathers from a result on the worker thread, one batch at a time.
class BatchCollector {
public:
    virtual ~BatchCollector() = default;
    // The result is there, before its first row is read.
    virtual void begin(const Result& result) = 0;
    // Adds the result's current row to the batch and returns how many rows the batch holds now.
    virtual int add(const Result& result) = 0;
    // Posts the batch gathered so far to the receiver and starts a new, empty one.
    virtual void handOver(const BackgroundRead::Post& post) = 0;
};

// The one read loop of every list: opens a connection of its own, runs the statement, closes the connection
// (the result keeps its session until it is read) and hands the rows over in batches at the BatchRhythm.
// Nothing more is handed over once the read is cancelled.
void readInBatches(const ConnectionSettings& settings, const Statement& statement, const std::atomic<bool>& cancel,
                   const BackgroundRead::Post& post, BatchCollector& collector);

} // namespace bv
