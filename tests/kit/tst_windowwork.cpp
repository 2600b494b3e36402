/*
 * Checks how a window runs work on a worker thread: when a second request is refused, what is
 * disabled meanwhile, and what reaches the window afterwards. Each test gives WindowWork a
 * function made by Gate, which stops on the worker until the test releases it, so the state during
 * the work can be examined without relying on timing. The test then releases the gate and lets the
 * event loop deliver steps and end. The gate and the variables captured by reference must outlive
 * the work, so a test does not return before its worker has passed the gate.
 */
#include "kit/Prompt.h"
#include "kit/WindowWork.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

using namespace bv;

namespace {

// Work that waits on the worker until the test lets it go, and tells when it has begun and ended there.
struct Gate {
    // Starts with no permits, so the worker blocks until the test calls release(). One release
    // lets one piece of work through.
    QSemaphore open;
    // Atomic because the worker writes these flags while the test's thread polls them.
    std::atomic<bool> begun{false};
    std::atomic<bool> ended{false};
    std::atomic<bool> sawCancel{false};

    // The returned function keeps a pointer to this Gate but its own copy of then. It can be
    // handed to start() as a temporary, while the Gate itself has to stay alive until the work is
    // over.
    WindowWork::Work work(std::function<void(const WindowWork::Post&)> then = {}) {
        return [this, then](const std::atomic<bool>& cancel, const WindowWork::Post& post) {
            begun = true;
            open.acquire();
            // Read after the gate, so a cancel made at any time before release() is seen here.
            sawCancel = cancel.load();
            if (then)
                then(post);
            // Set last: once it is true, then has returned and whatever it posts has been posted.
            ended = true;
        };
    }
};

const QString kRefusal = QStringLiteral("Other work is running.");

} // namespace

// The one way the windows run work off their thread: what the window shows and refuses while it runs, and
// what of the work reaches the window.
class TestWindowWork : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void secondWorkRefusedWhileOneRuns_data();
    void secondWorkRefusedWhileOneRuns();
    void commandsDisabledWhileRunningAndGivenBack();
    void windowHeldOpenWhileRunning();
    void stepsAndEndArriveInOrderOnTheWindowsThread();
    void nothingArrivesOnceTheWindowIsGone();
    void waitEndsWhenTheWindowGoes();
    void cancelIsSeenAndTheEndStillArrives();
    void droppedWorkSendsNothingAndGivesTheWindowBack();
    void failureThrownAgainToTheWaiter();
};

void TestWindowWork::initTestCase() {
    Prompt::setScripted(true);
}

void TestWindowWork::init() {
    // Prompts are kept for the whole program. Without this a refusal from one test would show up
    // in the next one's comparison.
    Prompt::clearShown();
}

void TestWindowWork::secondWorkRefusedWhileOneRuns_data() {
    QTest::addColumn<int>("lane");
    QTest::addColumn<bool>("sameWindow");
    QTest::addColumn<bool>("sameWork");
    QTest::addColumn<bool>("refused");
    // The lanes travel through the table as int and are turned back into the enum when the policy
    // is filled.
    const int thisWork = int(WindowWork::OneAtATime::ThisWork);
    const int window = int(WindowWork::OneAtATime::Window);
    const int program = int(WindowWork::OneAtATime::Program);
    QTest::newRow("the same work") << thisWork << true << true << true;
    // The lane decides how far a running work reaches. In its own lane it blocks only itself, in
    // the window lane all work of that window, in the program lane the work of other windows too.
    QTest::newRow("other work of the window, own lane") << thisWork << true << false << false;
    QTest::newRow("other work of the window, window lane") << window << true << false << true;
    QTest::newRow("work of another window, window lane") << window << false << false << false;
    QTest::newRow("work of another window, program lane") << program << false << false << true;
}

void TestWindowWork::secondWorkRefusedWhileOneRuns() {
    QFETCH(int, lane);
    QFETCH(bool, sameWindow);
    QFETCH(bool, sameWork);
    QFETCH(bool, refused);
    QWidget first;
    QWidget second;
    WindowWork::Policy policy;
    policy.oneAtATime = WindowWork::OneAtATime(lane);
    policy.refusal = kRefusal;
    WindowWork running(&first, policy);
    WindowWork other(sameWindow ? &first : &second, policy);
    // The second request goes either to the object that is already running or to another one with
    // the same policy.
    WindowWork& asked = sameWork ? running : other;
    Gate gate;
    bool firstEnded = false;
    QVERIFY(running.start(gate.work(), [&](const std::optional<DatabaseError>&) { firstEnded = true; }));

    Gate secondGate;
    bool secondEnded = false;
    const bool started =
        asked.start(secondGate.work(), [&](const std::optional<DatabaseError>&) { secondEnded = true; });
    QCOMPARE(started, !refused);
    // A refusal is told to the user once, and a request that is taken shows nothing.
    QCOMPARE(Prompt::shown(), refused ? QStringList{kRefusal} : QStringList{});
    gate.open.release();
    // When the second request was refused nobody waits here, so the permit stays in the semaphore.
    // The repeated request below uses it and runs straight through.
    secondGate.open.release();
    QTRY_VERIFY(firstEnded);
    // A refused request must not report an end either; its callback is dropped along with it.
    QTRY_COMPARE(secondEnded, !refused);
    // Once the first has ended the same request is taken.
    QVERIFY(!running.isRunning());
    if (refused) {
        QVERIFY(asked.start(secondGate.work(), [&](const std::optional<DatabaseError>&) { secondEnded = true; }));
        secondGate.open.release();
        QTRY_VERIFY(secondEnded);
    }
}

void TestWindowWork::commandsDisabledWhileRunningAndGivenBack() {
    QWidget window;
    auto* enabled = new QPushButton(&window);
    // Off before the work starts. It is in the policy's list, yet must still be off afterwards:
    // giving back means restoring the earlier state, not enabling everything.
    auto* alreadyOff = new QPushButton(&window);
    alreadyOff->setEnabled(false);
    auto* untouched = new QPushButton(&window);
    WindowWork::Policy policy;
    policy.disable = {enabled, alreadyOff};
    policy.cursor = WindowWork::Cursor::Window;
    WindowWork work(&window, policy);
    Gate gate;
    bool ended = false;
    QVERIFY(work.start(gate.work(), [&](const std::optional<DatabaseError>&) {
        // The window is given back before the caller hears of the end.
        QVERIFY(enabled->isEnabled());
        ended = true;
    }));
    QVERIFY(!enabled->isEnabled());
    QVERIFY(!alreadyOff->isEnabled());
    QVERIFY(untouched->isEnabled());
    // The busy cursor is set on this window, in contrast to the program-wide one used further
    // below.
    QCOMPARE(window.cursor().shape(), Qt::BusyCursor);
    gate.open.release();
    QTRY_VERIFY(ended);
    QVERIFY(enabled->isEnabled());
    QVERIFY(!alreadyOff->isEnabled());
    QVERIFY(window.cursor().shape() != Qt::BusyCursor);
}

void TestWindowWork::windowHeldOpenWhileRunning() {
    QWidget window;
    window.show();
    WindowWork::Policy policy;
    policy.holdOpen = true;
    policy.disableWindow = true;
    WindowWork work(&window, policy);
    Gate gate;
    bool ended = false;
    QVERIFY(work.start(gate.work(), [&](const std::optional<DatabaseError>&) { ended = true; }));
    QVERIFY(!window.isEnabled());
    // close() gives false when the window refuses to close, which is how holdOpen shows itself.
    QVERIFY(!window.close());
    QVERIFY(window.isVisible());
    gate.open.release();
    QTRY_VERIFY(ended);
    QVERIFY(window.isEnabled());
    // The same call succeeds once the work has ended, so the hold does not outlast it.
    QVERIFY(window.close());
}

void TestWindowWork::stepsAndEndArriveInOrderOnTheWindowsThread() {
    QWidget window;
    WindowWork work(&window, WindowWork::Policy());
    Gate gate;
    QStringList arrived;
    bool onWindowsThread = true;
    QVERIFY(work.start(gate.work([&](const WindowWork::Post& post) {
        // The loop counter is captured by value because the steps run later, on the window's
        // thread, when the loop is over. The other captures are references to the test's locals.
        for (int i = 0; i < 3; ++i)
            post([&, i] {
                // Joined with the earlier result, so a single step on the wrong thread leaves the
                // flag false.
                onWindowsThread = onWindowsThread && QThread::currentThread() == window.thread();
                arrived << QString::number(i);
            });
    }),
                       [&](const std::optional<DatabaseError>& failure) {
                           QVERIFY(!failure);
                           arrived << QStringLiteral("end");
                       }));
    gate.open.release();
    // The end is reported after the steps that were posted before it, even though the steps only
    // wait in the queue when the work returns.
    QTRY_COMPARE(arrived, (QStringList{"0", "1", "2", "end"}));
    QVERIFY(onWindowsThread);
}

void TestWindowWork::nothingArrivesOnceTheWindowIsGone() {
    auto* window = new QWidget;
    WindowWork::Policy policy;
    policy.disable = {new QPushButton(window)};
    policy.cursor = WindowWork::Cursor::Program;
    policy.oneAtATime = WindowWork::OneAtATime::Program;
    WindowWork work(window, policy);
    Gate gate;
    bool stepRan = false;
    bool endRan = false;
    QVERIFY(work.start(gate.work([&](const WindowWork::Post& post) { post([&] { stepRan = true; }); }),
                       [&](const std::optional<DatabaseError>&) { endRan = true; }));
    // Waits until the worker is really inside the work. Otherwise the window might be deleted
    // before anything had begun.
    QTRY_VERIFY(gate.begun);
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    delete window;
    // The work is let go with the window: the program's cursor and the program's lane are given back.
    QVERIFY(!work.isRunning());
    QVERIFY(!QApplication::overrideCursor());
    QWidget next;
    // The button in this list was a child of the deleted window, so its pointer must not go into
    // the next policy.
    policy.disable.clear();
    WindowWork nextWork(&next, policy);
    Gate nextGate;
    bool nextEnded = false;
    // The policy still asks for the program lane, so this start succeeds only if the deleted
    // window's work no longer holds it, although its worker is still blocked.
    QVERIFY(nextWork.start(nextGate.work(), [&](const std::optional<DatabaseError>&) { nextEnded = true; }));
    nextGate.open.release();
    QTRY_VERIFY(nextEnded);
    // Only now may the first worker post its step, long after the window it was meant for is gone.
    gate.open.release();
    QTRY_VERIFY(gate.ended);
    // Whatever the worker sent is in the event queue by now.
    QCoreApplication::processEvents();
    // A second round for events that were posted while the first was being handled.
    QCoreApplication::processEvents();
    QVERIFY(!stepRan);
    QVERIFY(!endRan);
}

void TestWindowWork::waitEndsWhenTheWindowGoes() {
    // A QPointer turns null when the widget is deleted, which lets the test check the deletion
    // without touching freed memory.
    QPointer<QWidget> window = new QWidget;
    WindowWork::Policy policy;
    policy.holdOpen = true;
    WindowWork work(window, policy);
    Gate gate;
    int doneOnWorker = 0;
    // Deleted from within the wait, as a window's owner may delete it, while the worker still runs.
    QTimer::singleShot(0, [&] {
        delete window;
        gate.open.release();
    });
    // run() waits with the event loop turning; that is how the timer above gets to delete the
    // window in the middle of it.
    const WindowWork::Outcome outcome = work.run(gate.work([&](const WindowWork::Post&) { doneOnWorker = 1; }));
    QCOMPARE(outcome, WindowWork::Outcome::Dropped);
    QVERIFY(!window);
    // The wait lasted as long as the work, which may use the waiter's frame.
    QVERIFY(gate.ended);
    // The work writes to a local of this function by reference. Had run() returned at the
    // deletion, the worker could have written to a frame that no longer existed.
    QCOMPARE(doneOnWorker, 1);
    QVERIFY(!work.isRunning());
}

void TestWindowWork::cancelIsSeenAndTheEndStillArrives() {
    QWidget window;
    WindowWork work(&window, WindowWork::Policy());
    Gate gate;
    bool ended = false;
    QVERIFY(work.start(gate.work(), [&](const std::optional<DatabaseError>&) { ended = true; }));
    work.cancel();
    // Cancelling only asks. The work counts as running until it returns by itself, and its end is
    // still reported.
    QVERIFY(work.isRunning());
    gate.open.release();
    QTRY_VERIFY(ended);
    QVERIFY(gate.sawCancel);
}

void TestWindowWork::droppedWorkSendsNothingAndGivesTheWindowBack() {
    QWidget window;
    auto* command = new QPushButton(&window);
    WindowWork::Policy policy;
    policy.disable = {command};
    // With the window lane, the second start below can succeed only if drop() has freed the lane.
    policy.oneAtATime = WindowWork::OneAtATime::Window;
    WindowWork work(&window, policy);
    Gate gate;
    bool stepRan = false;
    bool ended = false;
    QVERIFY(work.start(gate.work([&](const WindowWork::Post& post) { post([&] { stepRan = true; }); }),
                       [&](const std::optional<DatabaseError>&) { ended = true; }));
    work.drop();
    QVERIFY(!work.isRunning());
    QVERIFY(command->isEnabled());
    // The window takes new work at once, while the dropped work still runs on its worker.
    Gate next;
    bool nextEnded = false;
    WindowWork other(&window, policy);
    QVERIFY(other.start(next.work(), [&](const std::optional<DatabaseError>&) { nextEnded = true; }));
    gate.open.release();
    QTRY_VERIFY(gate.ended);
    // Dropping also raises the cancel flag, so work that looks at it can stop early.
    QVERIFY(gate.sawCancel);
    next.open.release();
    QTRY_VERIFY(nextEnded);
    // Waiting for the other work's end has kept the event loop turning, so a step sent by the
    // dropped work would have run by now.
    QVERIFY(!stepRan);
    QVERIFY(!ended);
}

void TestWindowWork::failureThrownAgainToTheWaiter() {
    QWidget window;
    WindowWork work(&window, WindowWork::Policy());
    const DatabaseError thrown(DatabaseError::Kind::General, 7, QStringLiteral("The disk is full."));
    QString caught;
    try {
        // Thrown on the worker and caught here on the calling thread: run() carries the failure
        // across. start() hands it to its end callback instead.
        work.run([&](const std::atomic<bool>&, const WindowWork::Post&) { throw thrown; });
    } catch (const DatabaseError& error) {
        caught = error.description();
    }
    QCOMPARE(caught, thrown.description());
    QVERIFY(!work.isRunning());
}

QTEST_MAIN(TestWindowWork)
#include "tst_windowwork.moc"
