#include "FindCommands.h"

#include "FindWindow.h"
#include "kit/WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

namespace bv {
namespace {

// Ctrl+F pressed in any window of the program, hidden main menu or not. A shortcut of a widget works only
// while that widget shows, and the main menu may sit in the notification area, so the key is taken before
// any window sees it. While a message box waits for its answer the key is left alone.
class FindKey : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && watched->isWidgetType() && !QApplication::activeModalWidget() &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Find)) {
            showFind();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void showFind() {
    WindowRegistry::instance().show<FindWindow>()->focusBox();
}

void addFindCommands(QMenu* file, QWidget* menu) {
    QAction* find = file->addAction(QStringLiteral("Find..."));
    find->setObjectName(QStringLiteral("FindM"));
    // Shown beside the item; the key itself is taken for every window by FindKey.
    find->setShortcut(QKeySequence::Find);
    find->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(find, &QAction::triggered, menu, [] { showFind(); });
    qApp->installEventFilter(new FindKey(menu));
}

} // namespace bv
