#include "WindowWork.h"

#include "FormWindow.h"
#include "Prompt.h"
#include "data/BackgroundRead.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QSet>
#include <QThreadPool>
#include <QWidget>

namespace bv {
namespace {

// Belongs to the window's thread; the worker emits through it, and the queued connection to the receiver
// carries each step over, or drops it when the receiver is gone.
class Relay : public QObject {
    Q_OBJECT
signals:
    void deliver(const std::function<void()>& step);
    // The work has returned or thrown, and nothing of it runs on the worker any more.
    void workerEnded();
};

// The work's end of the window: a child of the window, so that it goes with it and the steps still on their
// way go with it. While the policy holds the window open it refuses the window's close.
class Receiver : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool open = true;
    bool holdOpen = false;

    void take(const std::function<void()>& step) {
        if (open)
            step();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (holdOpen && open && event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The windows with work of the window's own running, and whether the program's own runs.
QSet<const QObject*>& busyWindows() {
    static QSet<const QObject*> windows;
    return windows;
}
bool g_programBusy = false;

} // namespace

struct WindowWork::Running {
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    QPointer<Receiver> receiver;
    QMetaObject::Connection windowGone;
    QList<QPointer<QWidget>> disabled;
    QPointer<QWidget> disabledWindow;
    bool windowCursor = false;
    bool programCursor = false;
    const QObject* busyWindow = nullptr;
    bool programBusy = false;
};

WindowWork::WindowWork(QWidget* window, Policy policy)
    : m_window(window)
    , m_policy(std::move(policy)) {
    for (QWidget* command : m_policy.disable)
        m_commands.append(command);
}

WindowWork::~WindowWork() {
    drop();
}

bool WindowWork::isRunning() const {
    return m_running != nullptr;
}

bool WindowWork::start(Work work, Ended ended) {
    return begin(std::move(work), std::move(ended), nullptr);
}

bool WindowWork::begin(Work work, Ended ended, QEventLoop* waiting) {
    static const int registered = [] {
        qRegisterMetaType<std::function<void()>>();
        return 0;
    }();
    Q_UNUSED(registered);

    const bool windowLane = m_policy.oneAtATime == OneAtATime::Window && m_window;
    const bool programLane = m_policy.oneAtATime == OneAtATime::Program;
    if (m_running || (windowLane && busyWindows().contains(m_window.data())) || (programLane && g_programBusy)) {
        if (!m_policy.refusal.isEmpty())
            Prompt::message(m_window, m_policy.refusal);
        return false;
    }

    m_running = std::make_unique<Running>();
    Running& running = *m_running;
    if (windowLane) {
        running.busyWindow = m_window.data();
        busyWindows().insert(running.busyWindow);
    }
    if (programLane) {
        running.programBusy = true;
        g_programBusy = true;
    }
    for (const QPointer<QWidget>& command : m_commands)
        if (command && command->isEnabled()) {
            command->setEnabled(false);
            running.disabled.append(command);
        }
    if (m_window && m_policy.disableWindow && m_window->isEnabled()) {
        m_window->setEnabled(false);
        running.disabledWindow = m_window;
    }
    if (m_window && m_policy.cursor == Cursor::Window) {
        m_window->setCursor(m_policy.cursorShape);
        running.windowCursor = true;
    }
    if (m_policy.cursor == Cursor::Program) {
        QApplication::setOverrideCursor(m_policy.cursorShape);
        running.programCursor = true;
    }
    auto* receiver = new Receiver(m_window.data());
    running.receiver = receiver;
    if (m_window && m_policy.holdOpen) {
        receiver->holdOpen = true;
        m_window->installEventFilter(receiver);
    }

    // A window that goes while the work runs takes the receiver with it: the work is let go then, and the
    // lanes it held are free, without touching the window or its commands.
    running.windowGone = QObject::connect(receiver, &QObject::destroyed, [this] { end(true); });

    auto* relay = new Relay;
    if (waiting)
        QObject::connect(relay, &Relay::workerEnded, waiting, &QEventLoop::quit, Qt::QueuedConnection);
    QObject::connect(relay, &Relay::deliver, receiver, &Receiver::take, Qt::QueuedConnection);
    // The last step: the look of the window undone, then the caller's end. It runs only while the receiver
    // is open, that is while this WindowWork and its window exist and the work was not dropped.
    auto finish = [this, ended = std::move(ended)](const std::optional<DatabaseError>& failure) {
        end();
        if (ended)
            ended(failure);
    };
    BackgroundRead::threads().start([relay, work = std::move(work), cancel = running.cancel, finish] {
        const Post post = [relay](std::function<void()> step) { emit relay->deliver(step); };
        try {
            work(*cancel, post);
            post([finish] { finish(std::nullopt); });
        } catch (const DatabaseError& error) {
            post([finish, error] { finish(error); });
        } catch (const std::exception& error) {
            const DatabaseError general(DatabaseError::Kind::General, 0, QString::fromUtf8(error.what()));
            post([finish, general] { finish(general); });
        }
        emit relay->workerEnded();
        relay->deleteLater();
    });
    return true;
}

WindowWork::Outcome WindowWork::run(Work work) {
    std::optional<DatabaseError> failure;
    bool ended = false;
    // The wait lasts until the worker is done with the work, also when the window goes meanwhile or the work
    // is dropped: the work may use what the caller keeps in its frame. The worker's end comes through the
    // window's event queue after the work's own end, so neither can come before the wait begins.
    QEventLoop waiting;
    if (!begin(
            std::move(work),
            [&failure, &ended](const std::optional<DatabaseError>& result) {
                failure = result;
                ended = true;
            },
            &waiting))
        return Outcome::Refused;
    waiting.exec();
    if (!ended)
        return Outcome::Dropped;
    if (failure)
        throw *failure;
    return Outcome::Done;
}

void WindowWork::cancel() {
    if (m_running)
        m_running->cancel->store(true);
}

void WindowWork::drop() {
    if (!m_running)
        return;
    m_running->cancel->store(true);
    end();
}

void WindowWork::end(bool windowGone) {
    const std::unique_ptr<Running> running = std::move(m_running);
    QObject::disconnect(running->windowGone);
    if (running->busyWindow)
        busyWindows().remove(running->busyWindow);
    if (running->programBusy)
        g_programBusy = false;
    if (running->programCursor)
        QApplication::restoreOverrideCursor();
    if (windowGone)
        return;
    if (running->receiver) {
        running->receiver->open = false;
        running->receiver->deleteLater();
    }
    for (const QPointer<QWidget>& command : running->disabled)
        if (command)
            command->setEnabled(true);
    if (running->disabledWindow)
        running->disabledWindow->setEnabled(true);
    if (running->windowCursor && m_window)
        m_window->unsetCursor();
}

std::optional<qint64> WindowWork::save(FormWindow* window, const QList<QWidget*>& commands,
                                       const ConnectionSettings& settings, std::function<qint64(Connection&)> work) {
    Policy policy;
    policy.disable = commands;
    policy.cursor = Cursor::Window;
    policy.holdOpen = true;
    policy.oneAtATime = OneAtATime::Window;
    WindowWork save(window, policy);
    qint64 changed = 0;
    const Outcome outcome =
        save.run([settings, work = std::move(work), &changed](const std::atomic<bool>&, const Post&) {
            Connection connection(settings);
            Connection::Scope open(connection);
            changed = work(connection);
        });
    if (outcome != Outcome::Done)
        return std::nullopt;
    return changed;
}

} // namespace bv

#include "WindowWork.moc"
