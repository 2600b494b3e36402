#include "Installation.h"
#include "data/SqliteEngine.h"
#include "shell/FormMenu.h"
#include "shell/Program.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    // Answered before the window system is reached, so that it works without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("brelvane %s\n", qPrintable(bv::Installation::programVersion()));
            return 0;
        }
    }
    QApplication app(argc, argv);
    bv::FormMenu menu;
    if (!menu.start())
        return bv::Program::exitCode();
    const int code = app.exec();
    bv::SqliteEngine::clearPool();
    bv::SqliteEngine::forgetKeys();
    return code;
}
