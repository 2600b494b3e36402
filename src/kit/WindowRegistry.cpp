/*
 * Keeps one live window per class, keyed by its meta-object. Lookups by role end in the same open
 * as lookups by class, so both reach the same instance.
 */
#include "WindowRegistry.h"

namespace bv {

WindowRegistry& WindowRegistry::instance() {
    static WindowRegistry registry;
    return registry;
}

FormWindow* WindowRegistry::open(const QMetaObject* type, const std::function<FormWindow*()>& make) {
    // The stored QPointer turns null when its window is destroyed, so that class is then made
    // afresh.
    if (FormWindow* open = m_windows.value(type))
        return open;
    FormWindow* w = make();
    // Entered before load, so that load steps asking for this window do not create a second one.
    m_windows.insert(type, w);
    w->load();
    return w;
}

FormWindow* WindowRegistry::window(RecordKind kind, WindowRole role) {
    const auto maker = m_roles.constFind(roleKey(kind, role));
    if (maker == m_roles.cend())
        return nullptr;
    return open(maker->type, maker->make);
}

FormWindow* WindowRegistry::show(RecordKind kind, WindowRole role) {
    FormWindow* w = window(kind, role);
    if (w)
        bringToFront(w);
    return w;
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
