#include "shell/FormMenu.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    bv::FormMenu menu;
    if (!menu.start())
        return 1;
    return app.exec();
}
