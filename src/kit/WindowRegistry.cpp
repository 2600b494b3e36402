#include "WindowRegistry.h"

namespace bv {

WindowRegistry& WindowRegistry::instance() {
    static WindowRegistry registry;
    return registry;
}

void WindowRegistry::bringToFront(QWidget* window) {
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void WindowRegistry::closeAll() {
    const auto windows = m_windows.values();
    m_windows.clear();
    for (const QPointer<FormWindow>& w : windows)
        delete w.data();
}

} // namespace bv
