#pragma once

#include "FormWindow.h"

#include <QHash>
#include <QPointer>

namespace bv {

// Every window but the main menu exists at most once. Asking for a window that is not open creates it and
// runs its load steps; asking for an open one returns it as it is.
class WindowRegistry {
public:
    static WindowRegistry& instance();

    // The window, created and loaded when it is not open (touching a control of a closed window opens it).
    template <class W> W* window() {
        if (W* open = find<W>())
            return open;
        auto* w = new W;
        m_windows.insert(&W::staticMetaObject, w);
        w->load();
        return w;
    }

    // Shows the window and brings it to the front, creating and loading it first when it is not open.
    template <class W> W* show() {
        W* w = window<W>();
        bringToFront(w);
        return w;
    }

    // The window when it is open, otherwise nullptr.
    template <class W> W* find() const {
        const QPointer<FormWindow> p = m_windows.value(&W::staticMetaObject);
        return static_cast<W*>(p.data());
    }

    static void bringToFront(QWidget* window);

    // Destroys every open window without running its closing steps (the program's end, and tests).
    void closeAll();

private:
    WindowRegistry() = default;
    QHash<const QMetaObject*, QPointer<FormWindow>> m_windows;
};

} // namespace bv
