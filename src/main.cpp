#include "app/MainMenu.h"
#include "app/Program.h"
#include "app/RecordWindows.h"
#include "app/SafetyCommands.h"
#include "data/CoreDumps.h"
#include "data/PgEngine.h"
#include "data/SqliteEngine.h"
#include "kit/Installation.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    bv::CoreDumps::forbid();
    // Answered before the window system is reached, so that it works without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("brelvane %s\n", qPrintable(bv::Installation::programVersion()));
            return 0;
        }
    }
    QApplication app(argc, argv);
    bv::provideRecordWindows();
    bv::MainMenu menu;
    if (!menu.start())
        return bv::Program::exitCode();
    bv::startDailyBackup(&menu);
    // The package test's hook (scripts/test-package): with BRELVANE_QUIT_AFTER_START set, the program says on
    // its standard output whether the main menu is showing, once the event loop runs, and ends.
    if (qEnvironmentVariableIsSet("BRELVANE_QUIT_AFTER_START")) {
        QTimer::singleShot(0, &menu, [&menu] {
            std::printf("main menu %s: %s\n", menu.isVisible() ? "shown" : "not shown", qPrintable(menu.windowTitle()));
            std::fflush(stdout);
            QCoreApplication::exit(menu.isVisible() ? 0 : 3);
        });
    }
    const int code = app.exec();
    bv::SqliteEngine::clearPool();
    bv::PgEngine::clearPool();
    bv::SqliteEngine::forgetKeys();
    return code;
}
