#include "SafetyCommands.h"

#include "RecentlyDeletedWindow.h"
#include "RestoreBackupWindow.h"
#include "SafetyWork.h"
#include "data/BackgroundRead.h"
#include "data/DatabaseError.h"
#include "data/PgAddress.h"
#include "data/PgEngine.h"
#include "kit/Prompt.h"
#include "kit/Session.h"
#include "kit/WindowRegistry.h"
#include "safety/Backups.h"
#include "safety/DatabaseCheck.h"

#include <QFileInfo>
#include <QMenu>

#include <functional>

namespace bv {
namespace {

QAction* addCommand(QMenu* file, const char* name, const QString& caption) {
    QAction* action = file->addAction(caption);
    action->setObjectName(QLatin1String(name));
    return action;
}

bool onServer(const ConnectionSettings& settings) {
    return PgAddress::isServer(settings.target);
}

QString serverBackupsText(const ConnectionSettings& settings) {
    return QStringLiteral("The database is on the PostgreSQL server %1. Its backups are the server's business: the "
                          "server's administrator makes them with pg_dump (or the server's own backup) and restores "
                          "them with pg_restore.")
        .arg(PgAddress::display(settings.target));
}

void showRestoreWindow(QWidget* owner) {
    const ConnectionSettings settings = Session::instance().connectionSettings();
    if (onServer(settings))
        Prompt::message(owner, serverBackupsText(settings));
    else
        WindowRegistry::instance().show<RestoreBackupWindow>();
}

// Offers the newest good backup of a damaged file.
void offerNewestGoodBackup(QWidget* owner, const ConnectionSettings& settings, const CheckReport& report) {
    QList<BackupInfo> backups;
    try {
        SafetyWork::run(owner, [&] { backups = Backups::list(settings.databasePath(), settings.password); });
    } catch (const DatabaseError&) {
    }
    const auto good = std::find_if(backups.begin(), backups.end(), [](const BackupInfo& b) { return b.good; });
    if (good == backups.end()) {
        Prompt::failure(owner, report.text + QStringLiteral("\r\n\r\nNo good backup of it was found in \"%1\".")
                                                 .arg(Backups::folderOf(settings.databasePath())));
        return;
    }
    RestoreBackupWindow::restoreWithConfirmation(
        owner, *good,
        report.text + QStringLiteral("\r\n\r\nThe newest good backup is of %1. Restore it now? The database as it is "
                                     "now is kept among the backups first.")
                          .arg(Backups::describe(*good)));
}

// Holds a backup taken in the background for as long as the window it belongs to lives.
class BackgroundBackup : public QObject {
public:
    explicit BackgroundBackup(QWidget* owner)
        : QObject(owner)
        , m_read(this) {
        setObjectName(QStringLiteral("BackgroundBackup"));
    }
    BackgroundRead& read() { return m_read; }

private:
    BackgroundRead m_read;
};

// Takes a backup on a worker thread with `take`. A failure is told once per kind of backup (`told`), in
// `failureText` with the cause after it, and stops nothing.
void startBackgroundBackup(QWidget* owner, std::function<void(const ConnectionSettings&)> take, bool& told,
                           const QString& failureText) {
    const ConnectionSettings settings = Session::instance().connectionSettings();
    if (onServer(settings))
        return;
    auto* backup = new BackgroundBackup(owner);
    backup->read().start([settings, take](const std::atomic<bool>&, const BackgroundRead::Post&) { take(settings); },
                         [backup] { backup->deleteLater(); },
                         [backup, owner, &told, failureText](const DatabaseError& error) {
                             if (!told) {
                                 told = true;
                                 Prompt::failure(owner, failureText + QLatin1Char(' ') + error.description());
                             }
                             backup->deleteLater();
                         });
}

} // namespace

void addSafetyCommands(QMenu* file, QWidget* menu) {
    file->addSeparator();
    QObject::connect(addCommand(file, "RecentlyDeletedM", QStringLiteral("Recently Deleted...")), &QAction::triggered,
                     menu, [] { WindowRegistry::instance().show<RecentlyDeletedWindow>(); });
    QObject::connect(addCommand(file, "BackUpNowM", QStringLiteral("Back Up Now")), &QAction::triggered, menu,
                     [menu] { backUpNow(menu); });
    QObject::connect(addCommand(file, "RestoreFromBackupM", QStringLiteral("Restore from Backup...")),
                     &QAction::triggered, menu, [menu] { showRestoreWindow(menu); });
    QObject::connect(addCommand(file, "CheckDatabaseM", QStringLiteral("Check Database")), &QAction::triggered, menu,
                     [menu] { checkDatabase(menu); });
}

void backUpNow(QWidget* owner) {
    const ConnectionSettings settings = Session::instance().connectionSettings();
    if (onServer(settings)) {
        Prompt::message(owner, serverBackupsText(settings));
        return;
    }
    BackupInfo made;
    try {
        if (!SafetyWork::run(owner, [&] { made = Backups::take(settings.databasePath(), settings.password); }))
            return;
    } catch (const DatabaseError& e) {
        Prompt::failure(owner, e.description());
        return;
    }
    Prompt::message(owner, QStringLiteral("A backup of the database was made and checked: \"%1\", with %2.")
                               .arg(QFileInfo(made.path).fileName(), Backups::describe(made)));
}

void checkDatabase(QWidget* owner) {
    const ConnectionSettings settings = Session::instance().connectionSettings();
    CheckReport report;
    try {
        if (!SafetyWork::run(owner, [&] {
                Connection connection(settings);
                if (onServer(settings))
                    report = DatabaseCheck::checkServer(connection);
                else
                    report = DatabaseCheck::checkFile(settings.databasePath(), settings.password);
                DatabaseCheck::addFindIndexCheck(report, connection);
            }))
            return;
    } catch (const DatabaseError& e) {
        Prompt::failure(owner, e.description());
        return;
    }
    if (report.sound)
        Prompt::message(owner, report.text);
    else if (onServer(settings) || !report.openable)
        Prompt::failure(owner, report.text);
    else
        offerNewestGoodBackup(owner, settings, report);
}

void startDailyBackup(QWidget* menu) {
    static bool told = false;
    startBackgroundBackup(
        menu,
        [](const ConnectionSettings& settings) { Backups::takeDailyIfDue(settings.databasePath(), settings.password); },
        told, QStringLiteral("The backup of the day was not made; your work goes on as usual."));
}

void startBackupAfterImport(QWidget* menu) {
    static bool told = false;
    startBackgroundBackup(
        menu, [](const ConnectionSettings& settings) { Backups::take(settings.databasePath(), settings.password); },
        told, QStringLiteral("The backup after the import was not made; your work goes on as usual."));
}

} // namespace bv
