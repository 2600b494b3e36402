#include "data/SqliteEngine.h"
#include "shell/FormMenu.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    bv::FormMenu menu;
    if (!menu.start())
        return 1;
    const int code = app.exec();
    bv::SqliteEngine::clearPool();
    bv::SqliteEngine::forgetKeys();
    return code;
}
