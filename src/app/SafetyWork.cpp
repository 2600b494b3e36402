#include "SafetyWork.h"

#include "data/BackgroundRead.h"
#include "kit/Prompt.h"

#include <QApplication>
#include <QEventLoop>

#include <optional>

namespace bv::SafetyWork {
namespace {

bool g_running = false;

} // namespace

bool isRunning() {
    return g_running;
}

bool run(QWidget* owner, const std::function<void()>& work) {
    if (g_running) {
        Prompt::message(owner, QStringLiteral("A backup, restore or check of the database is running; try again "
                                              "when it has ended."));
        return false;
    }
    g_running = true;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    std::optional<DatabaseError> failure;
    QEventLoop waiting;
    {
        BackgroundRead job(&waiting);
        job.start([&work](const std::atomic<bool>&, const BackgroundRead::Post&) { work(); },
                  [&waiting] { waiting.quit(); },
                  [&waiting, &failure](const DatabaseError& error) {
                      failure = error;
                      waiting.quit();
                  });
        // The end is told through the event queue, so it cannot come before the wait begins.
        waiting.exec();
    }
    QApplication::restoreOverrideCursor();
    g_running = false;
    if (failure)
        throw *failure;
    return true;
}

} // namespace bv::SafetyWork
