#include "BackgroundRead.h"

#include "Connection.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace bv {
namespace {

// Belongs to the window's thread; the worker emits through it, and the queued connection to the receiver
// carries each posted piece of work over, or drops it when the receiver is gone.
class Relay : public QObject {
    Q_OBJECT
signals:
    void deliver(const std::function<void()>& work);
};

} // namespace

QThreadPool& BackgroundRead::threads() {
    // Owned by the application, which waits for the reads still running when it ends. A read per list
    // window and the customer picker may run at once.
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
    }
    return *pool;
}

void BackgroundRead::start(Work work, std::function<void()> finished,
                           std::function<void(const DatabaseError&)> failed) {
    static const int registered = [] {
        qRegisterMetaType<std::function<void()>>();
        return 0;
    }();
    Q_UNUSED(registered);

    cancel();
    m_running = true;
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    const quint64 generation = m_generation;
    auto* relay = new Relay;
    QObject::connect(
        relay, &Relay::deliver, m_receiver,
        [this, generation](const std::function<void()>& posted) {
            if (generation == m_generation)
                posted();
        },
        Qt::QueuedConnection);
    auto end = [this] {
        m_running = false;
        m_cancel.reset();
    };
    auto onFinished = [end, finished = std::move(finished)] {
        end();
        finished();
    };
    auto onFailed = [end, failed = std::move(failed)](const DatabaseError& error) {
        end();
        failed(error);
    };
    threads().start([relay, work = std::move(work), cancel = m_cancel, onFinished, onFailed] {
        const Post post = [relay](std::function<void()> posted) { emit relay->deliver(posted); };
        try {
            work(*cancel, post);
            post(onFinished);
        } catch (const DatabaseError& error) {
            post([onFailed, error] { onFailed(error); });
        } catch (const std::exception& error) {
            const DatabaseError general(DatabaseError::Kind::General, 0, QString::fromUtf8(error.what()));
            post([onFailed, general] { onFailed(general); });
        }
        relay->deleteLater();
    });
}

void BackgroundRead::cancel() {
    if (m_cancel)
        m_cancel->store(true);
    m_cancel.reset();
    m_running = false;
    ++m_generation;
}

void readInBatches(const ConnectionSettings& settings, const Statement& statement, const std::atomic<bool>& cancel,
                   const BackgroundRead::Post& post, BatchCollector& collector) {
    Connection connection(settings);
    connection.open();
    Result result = connection.query(statement, &cancel);
    connection.close(); // the result keeps its session until it is read
    collector.begin(result);
    BatchRhythm rhythm;
    int gathered = 0;
    while (!result.eof()) {
        if (cancel.load())
            return;
        gathered = collector.add(result);
        result.moveNext();
        if (rhythm.due(gathered)) {
            collector.handOver(post);
            gathered = 0;
            rhythm.handedOver();
        }
    }
    if (gathered > 0)
        collector.handOver(post);
}

} // namespace bv

#include "BackgroundRead.moc"
