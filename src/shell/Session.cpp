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

void recordFolderConfigured() {
    if (folderConfiguredRecord() != QLatin1String("1"))
        SettingsStore::instance().write(QLatin1String(SettingsStore::optionsApp), kInstallationSection,
                                        kFolderConfiguredKey, QStringLiteral("1"));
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

bool Session::folderWasEverConfigured() {
    return folderConfiguredRecord() == QLatin1String("1");
}

ConnectionSettings Session::connectionSettings() const {
    ConnectionSettings settings;
    settings.folder = databaseFolder.isEmpty() ? programFolder() : databaseFolder;
    settings.password = DatabasePassword::read();
    // Every connection to a configured folder (the start-up check among them) leaves the record that one was
    // configured, before the check can forget the folder.
    const bool configured = !SettingsStore::instance().option(QStringLiteral("DBPath")).isEmpty();
    if (configured)
        recordFolderConfigured();
    // Only the program's own folder of a new installation, where no folder was ever configured, gets a new
    // database when none is there; anywhere else a missing database is an error to report.
    settings.createIfMissing =
        !configured && !folderWasEverConfigured() && QDir::cleanPath(settings.folder) == programFolder();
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
