#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace bv {

// Starting the program when the user logs on: the shortcut that the installation put in place is copied
// into the folder that the desktop starts programs from, and that copy is removed again. Neither action
// tells the user anything; a shortcut that is missing (a copy of the program that was never installed), a
// folder that cannot be written or a copy that is not there simply leave things as they are.
class StartupShortcut {
public:
    enum class System {
        // The Windows rows: the program group and the start-up folder of the Start Menu.
        Windows,
        // Desktops that follow the XDG rules: the installed desktop entry and the autostart folder.
        FreeDesktop,
    };

    struct Paths {
        // Where the installed shortcut may lie, in the order they are tried; the first that exists is used.
        QStringList sources;
        // Where its copy starts the program at log-on; empty when the environment names no such place.
        QString target;
    };

    // The system this program was built for.
    static System currentSystem();

    // The paths for a system, built only from the environment given, the shortcut's name and the folder of
    // the program's executable; nothing here looks at the disk.
    static Paths paths(System system, const QProcessEnvironment& environment, const QString& name,
                       const QString& programFolder);

    // The paths of this installation, in this process's environment.
    static Paths installedPaths();

    // "Yes": replaces any copy at the target with the installed shortcut.
    static void enable(const Paths& paths);
    // "No": removes the copy.
    static void disable(const Paths& paths);
};

} // namespace bv
