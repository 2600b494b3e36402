#include "Session.h"

#include "DatabasePassword.h"
#include "SettingsStore.h"

#include <QCoreApplication>
#include <QDir>

namespace bv {

Session& Session::instance() {
    static Session session;
    return session;
}

QString Session::programFolder() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath());
}

ConnectionSettings Session::connectionSettings() const {
    ConnectionSettings settings;
    settings.folder = databaseFolder.isEmpty() ? programFolder() : databaseFolder;
    auto& store = SettingsStore::instance();
    settings.password = DatabasePassword::read();
    // Only the program's own folder, used while no folder is configured, gets a new database when none is
    // there; a configured folder that lacks it is an error to report.
    settings.createIfMissing =
        store.option(QStringLiteral("DBPath")).isEmpty() && QDir::cleanPath(settings.folder) == programFolder();
    return settings;
}

void Session::reset() {
    databaseFolder.clear();
    fontSizeSetting = 8;
    selectedCustomerID = 0;
    noteContactID = 0;
    m_sortToggles.clear();
}

} // namespace bv
