#pragma once

#include "data/Connection.h"
#include "data/DatabaseError.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QEventLoop;
class QWidget;

namespace bv {

class FormWindow;

// Work of a window run on a worker thread, so that the window goes on painting while it runs: a save that may
// wait for a database held by another desktop, a backup, an import. The policy says how the window shows that
// it is busy meanwhile and what it refuses. One piece of work runs at a time through a WindowWork, and through
// all the WindowWorks of a window or of the program where the policy says so; what the work hands back arrives
// on the window's thread, in order, and only while the window exists.
//
// A window that starts work and goes on (start) owns its WindowWork as a member, so that the two end
// together; one that waits for the work (run) may make it where it waits.
class WindowWork {
public:
    // Hands a step over to the window's thread. Steps of work that was dropped, or of a window that is gone,
    // never run.
    using Post = std::function<void(std::function<void()>)>;
    // The work, on the worker thread. It polls the flag where it can stop early.
    using Work = std::function<void(const std::atomic<bool>& cancel, const Post& post)>;
    // The end of the work, on the window's thread; the failure is empty when the work returned.
    using Ended = std::function<void(const std::optional<DatabaseError>& failure)>;

    enum class Cursor { None, Window, Program };
    // Which other work refuses this one while it runs.
    enum class OneAtATime { ThisWork, Window, Program };

    struct Policy {
        // Commands disabled while the work runs; those that were enabled at the start are enabled at the end.
        QList<QWidget*> disable;
        // The whole window disabled while the work runs.
        bool disableWindow = false;
        // The busy cursor over the window, or over every window of the program.
        Cursor cursor = Cursor::None;
        Qt::CursorShape cursorShape = Qt::BusyCursor;
        // The window refuses to close while the work runs, so that what the work ends with is shown in it.
        bool holdOpen = false;
        OneAtATime oneAtATime = OneAtATime::ThisWork;
        // Shown in the window when the work is refused because other work runs; empty: refused silently.
        QString refusal;
    };

    WindowWork(QWidget* window, Policy policy);
    // Drops work still running.
    ~WindowWork();
    WindowWork(const WindowWork&) = delete;
    WindowWork& operator=(const WindowWork&) = delete;

    // Starts the work and returns at once; ended runs when it returned or threw. False, after the policy's
    // refusal, when other work the policy names runs.
    bool start(Work work, Ended ended);

    enum class Outcome { Done, Refused, Dropped };
    // Starts the work and returns when the worker is done with it, handling the program's events meanwhile; a
    // failure of the work is thrown again here, on the window's thread. Dropped: the window was destroyed or
    // the work dropped meanwhile, nothing of the work arrived, and the caller touches nothing of the window.
    Outcome run(Work work);

    // Raises the flag the work polls; its end still arrives.
    void cancel();
    // Raises the flag and lets the work go: nothing more of it arrives, and the window is as before it began.
    void drop();
    bool isRunning() const;

    // A save of a form window (insert, update, delete) on a connection of its own: while another desktop holds
    // the database the save may wait for it up to the busy wait. The window shows the busy cursor, the
    // commands are disabled, the window refuses to close and to start a second save until this one ended. The
    // rows the save changed; empty when the save did not run or the window is gone. A failure is thrown again
    // here.
    static std::optional<qint64> save(FormWindow* window, const QList<QWidget*>& commands,
                                      const ConnectionSettings& settings, std::function<qint64(Connection&)> work);

private:
    struct Running;
    // Starts the work; the worker's end quits the wait, when one is given.
    bool begin(Work work, Ended ended, QEventLoop* waiting);
    // The window as before the work began; with the window gone, only the lanes and the program's cursor.
    void end(bool windowGone = false);

    QPointer<QWidget> m_window;
    Policy m_policy;
    // The policy's commands, which may go before this WindowWork does.
    QList<QPointer<QWidget>> m_commands;
    std::unique_ptr<Running> m_running;
};

} // namespace bv
