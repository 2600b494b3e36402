#include "Program.h"

#include "app/TrayIcon.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>

namespace bv {
namespace {

struct EndState {
    bool requested = false;
    int code = 0;
    std::function<void(int)> handler;
};

EndState& state() {
    static EndState s;
    return s;
}

} // namespace

void Program::end(int exitCode) {
    EndState& s = state();
    s.requested = true;
    s.code = exitCode;
    SettingsStore::instance().sync();
    // An icon left behind in the notification area would outlive the program on some panels until hovered.
    TrayIcon::removeAll();
    if (s.handler) {
        s.handler(exitCode);
        return;
    }
    QCoreApplication::exit(exitCode);
}

bool Program::endRequested() {
    return state().requested;
}

int Program::exitCode() {
    return state().code;
}

void Program::setEndHandler(std::function<void(int)> handler) {
    state().handler = std::move(handler);
}

void Program::resetEnd() {
    state().requested = false;
    state().code = 0;
}

} // namespace bv
