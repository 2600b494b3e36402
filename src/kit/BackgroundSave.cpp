/*
 * Runs one save on a worker while a nested event loop on the window's thread goes on handling
 * events. Busy marks the window for as long as run() lasts. The row count and a failure both come
 * back as callbacks, either ending ends the loop, and run() then returns the count or throws.
 */
#include "BackgroundSave.h"

#include "FormWindow.h"
#include "data/BackgroundRead.h"
#include "data/DatabaseError.h"

#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace bv::BackgroundSave {
namespace {

// The window's look while its save runs, undone at the end of the scope.
class Busy {
public:
    Busy(FormWindow* window, const QList<QWidget*>& commands)
        : m_window(window) {
        m_window->setSaving(true);
        m_window->setCursor(Qt::BusyCursor);
        for (QWidget* command : commands)
            if (command->isEnabled()) {
                // Only commands found enabled are remembered, so one that was already disabled
                // stays so afterwards.
                command->setEnabled(false);
                m_disabled.append(command);
            }
    }
    ~Busy() {
        for (const QPointer<QWidget>& command : m_disabled)
            if (command)
                command->setEnabled(true);
        m_window->unsetCursor();
        m_window->setSaving(false);
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    FormWindow* m_window;
    // Guarded pointers, since a command may be destroyed while the nested loop handles events.
    QList<QPointer<QWidget>> m_disabled;
};

} // namespace

qint64 run(FormWindow* window, const QList<QWidget*>& commands, const ConnectionSettings& settings, Work work) {
    const Busy busy(window, commands);
    qint64 changed = 0;
    std::optional<DatabaseError> failure;
    QEventLoop waiting;
    BackgroundRead save(window);
    save.start(
        [settings, work = std::move(work), &changed](const std::atomic<bool>&, const BackgroundRead::Post& post) {
            Connection connection(settings);
            Connection::Scope open(connection);
            const qint64 rows = work(connection);
            // Posted rather than assigned here, so that the worker never writes the waiting
            // thread's variable.
            post([&changed, rows] { changed = rows; });
        },
        [&waiting] { waiting.quit(); },
        [&waiting, &failure](const DatabaseError& error) {
            failure = error;
            waiting.quit();
        });
    // The results come through the window's event queue, so none can arrive before the wait begins.
    waiting.exec();
    // Thrown after the loop has ended; unwinding then runs Busy's destructor, which gives the
    // window its normal look back.
    if (failure)
        throw *failure;
    return changed;
}

} // namespace bv::BackgroundSave
