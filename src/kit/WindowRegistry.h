#pragma once

#include "FormWindow.h"
#include "RecordChanges.h"

#include <QHash>
#include <QPointer>

#include <functional>

namespace bv {

// What a window is to its kind of record.
enum class WindowRole { List, Editor };

// Every window but the main menu exists at most once. Asking for a window that is not open creates it and
// runs its load steps; asking for an open one returns it as it is.
class WindowRegistry {
public:
    static WindowRegistry& instance();

    // The window, created and loaded when it is not open (touching a control of a closed window opens it).
    template <class W> W* window() {
        return static_cast<W*>(open(&W::staticMetaObject, [] { return new W; }));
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

    // Names the class that serves a kind of record in a role, so that a list reaches its editor and an editor
    // its list without knowing the other's class. The application names them all once at start.
    template <class W> void provide(RecordKind kind, WindowRole role) {
        m_roles.insert(roleKey(kind, role), Maker{&W::staticMetaObject, [] { return new W; }});
    }
    // The window of that role, opened as window<W>() does; nullptr when no class was named for it.
    FormWindow* window(RecordKind kind, WindowRole role);
    // The same, shown and brought to the front.
    FormWindow* show(RecordKind kind, WindowRole role);

    static void bringToFront(QWidget* window);

    // Destroys every open window without running its closing steps (the program's end, and tests).
    void closeAll();

private:
    struct Maker {
        const QMetaObject* type = nullptr;
        std::function<FormWindow*()> make;
    };

    WindowRegistry() = default;
    FormWindow* open(const QMetaObject* type, const std::function<FormWindow*()>& make);
    static int roleKey(RecordKind kind, WindowRole role) { return int(kind) * 2 + int(role); }

    QHash<const QMetaObject*, QPointer<FormWindow>> m_windows;
    QHash<int, Maker> m_roles;
};

} // namespace bv
