#include "Session.h"

#include "DatabasePassword.h"
#include "ServerPassword.h"
#include "SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace bv {

Session& Session::instance() {
    static Session session;
    return session;
}

namespace {

QString& programFolderOverride() {
    static QString folder;
    return folder;
}

// The record that a database folder was configured once, kept apart from the options that the user sets.
const QLatin1String kInstallationSection("Installation");
const QLatin1String kFolderConfiguredKey("DatabaseFolderConfigured");

QString folderConfiguredRecord() {
    return SettingsStore::instance().read(QLatin1String(SettingsStore::optionsApp), kInstallationSection,
                                          kFolderConfiguredKey);
}

} // namespace

QString Session::programFolder() {
    if (!programFolderOverride().isEmpty())
        return programFolderOverride();
    return QDir::cleanPath(QCoreApplication::applicationDirPath());
}

void Session::setProgramFolderForTesting(const QString& folder) {
    programFolderOverride() = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

QString Session::userDataFolder() {
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/Brelvane"));
}

QString Session::defaultDatabaseFolder() {
    const QString program = programFolder();
    if (QFileInfo::exists(QDir(program).filePath(ConnectionSettings::fileName())))
        return program;
    return userDataFolder();
}

void Session::recordFolderConfigured() {
    if (folderConfiguredRecord() != QLatin1String("1"))
        SettingsStore::instance().write(QLatin1String(SettingsStore::optionsApp), kInstallationSection,
                                        kFolderConfiguredKey, QStringLiteral("1"));
}

bool Session::folderWasEverConfigured() {
    return folderConfiguredRecord() == QLatin1String("1");
}

ConnectionSettings Session::connectionSettings() const {
    ConnectionSettings settings;
    settings.target = databaseFolder.isEmpty() ? defaultDatabaseFolder() : databaseFolder;
    // The file's key stays on this desktop: a server gets only its own password.
    if (settings.isServer())
        settings.serverPassword = ServerPassword::read(settings.target);
    else
        settings.password = DatabasePassword::read();
    // Every connection to a configured folder (the start-up check among them) leaves the record that one was
    // configured, before the check can forget the folder.
    const bool configured = !SettingsStore::instance().option(QStringLiteral("DBPath")).isEmpty();
    if (configured)
        recordFolderConfigured();
    // Only the user's data folder of a new installation, where no folder was ever configured, gets a new
    // database (and the folder itself) when none is there; anywhere else a missing database is an error to report.
    settings.createIfMissing =
        !configured && !folderWasEverConfigured() && QDir::cleanPath(settings.target) == userDataFolder();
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
