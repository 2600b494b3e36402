/*
 * Adds the safety commands to the File menu and carries them out, along with the backups that
 * start without being asked for. Work the user asks for goes through SafetyWork::run, which waits
 * for the result while events are handled; the daily and after-import backups go through
 * startBackgroundBackup, which returns at once and reports only failures. Both take the connection
 * settings from the Session on the calling thread and hand them to the worker. A check that finds
 * a damaged but openable database file leads on to offerNewestGoodBackup, which passes the chosen
 * backup to RestoreBackupWindow::restoreWithConfirmation.
 */
#include "SafetyCommands.h"

#include "AccessImportWindow.h"
#include "RecentlyDeletedWindow.h"
#include "RestoreBackupWindow.h"
#include "SafetyWork.h"
#include "data/BackgroundRead.h"
#include "data/DatabaseError.h"
#include "data/PgEngine.h"
#include "find/FindIndex.h"
#include "kit/Prompt.h"
#include "kit/WindowRegistry.h"
#include "safety/Backups.h"
#include "safety/DatabaseCheck.h"
#include "settings/Session.h"

#include <QDir>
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

void showRestoreWindow() {
    WindowRegistry::instance().show<RestoreBackupWindow>();
}

// The engine's own lines behind a report, for "Show Details...".
QString detailsOf(const CheckReport& report) {
    constexpr int kShownLines = 200;
    // Keeps the details to a readable length: 250 faults give the first 200 lines and then "...
    // and 50 more", while exactly 200 give no such line.
    QStringList lines = report.faults.mid(0, kShownLines);
    if (report.faults.size() > kShownLines)
        lines << QStringLiteral("... and %1 more").arg(report.faults.size() - kShownLines);
    lines << report.findIndexFaults.mid(0, kShownLines);
    return lines.join(QLatin1Char('\n'));
}

// A backup stops at a damaged database: what it found is told, not that work goes on as usual.
QString damagedText(const QString& failureText, const DatabaseError& error) {
    // Keeps only the part before the first semicolon, so "The backup of the day was not made; your
    // work goes on as usual." becomes "The backup of the day was not made" and the damage follows
    // the colon. A new failure text therefore needs its reassurance after a semicolon.
    return failureText.section(QLatin1Char(';'), 0, 0) +
           QStringLiteral(": the database is damaged (%1). Choose Check Database in the File menu: it shows the "
                          "damage and offers the newest good backup.")
               .arg(error.description());
}

// Holds a backup taken in the background for as long as the window it belongs to lives.
class BackgroundBackup : public QObject {
public:
    // As a child of the owner it is destroyed with it, and the reading it holds goes too;
    // otherwise the callbacks of startBackgroundBackup delete it when the backup ends.
    explicit BackgroundBackup(QWidget* owner)
        : QObject(owner)
        , m_read(this) {
        setObjectName(QStringLiteral("BackgroundBackup"));
    }
    BackgroundRead& read() { return m_read; }

private:
    BackgroundRead m_read;
};

// Takes a backup on a worker thread with `take`. A failure is told once per kind of backup and window (the
// window's property `told` marks it), in
// `failureText` with the cause after it, and stops nothing; a database found damaged is told as such, with the
// way to its check and its backups.
void startBackgroundBackup(QWidget* owner, std::function<void(const ConnectionSettings&)> take, const char* told,
                           const QString& failureText) {
    // Read here, not in the worker, and captured by value: the backup keeps the settings it
    // started with even if the session changes meanwhile.
    const ConnectionSettings settings = Session::instance().connectionSettings();
    auto* backup = new BackgroundBackup(owner);
    backup->read().start([settings, take](const std::atomic<bool>&, const BackgroundRead::Post&) { take(settings); },
                         [backup] { backup->deleteLater(); },
                         [backup, owner, told, failureText](const DatabaseError& error) {
                             // The mark is set before the message opens, so a second failure that
                             // arrives while the message is up stays silent. It lives on the
                             // owner, so a new window starts unmarked.
                             if (!owner->property(told).toBool()) {
                                 owner->setProperty(told, true);
                                 Prompt::failure(owner, error.kind() == DatabaseError::Kind::NotADatabase
                                                            ? damagedText(failureText, error)
                                                            : failureText + QLatin1Char(' ') + error.description());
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
                     &QAction::triggered, menu, [] { showRestoreWindow(); });
    QObject::connect(addCommand(file, "CheckDatabaseM", QStringLiteral("Check Database")), &QAction::triggered, menu,
                     [menu] { checkDatabase(menu); });
}

void backUpNow(QWidget* owner) {
    const ConnectionSettings settings = Session::instance().connectionSettings();
    BackupInfo made;
    try {
        // False ends the command quietly, because a refusal has already been told. The Asked
        // argument tells Backups that this one was requested by the user, unlike the backup after
        // an import, which leaves it at its default.
        if (!SafetyWork::run(owner, [&] { made = Backups::take(settings, Backups::Asked::ByTheUser); }))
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
    // The earlier program's Access file is not a damaged database: its records can be brought over.
    if (!settings.isServer() && AccessImportWindow::offerConversion(owner, settings.target, false))
        return;
    CheckReport report;
    try {
        if (!SafetyWork::run(owner, [&] {
                // The connection is made inside the work, so it is opened, used and closed on the
                // worker thread, and a failure to open it reaches the catch below as a
                // DatabaseError.
                Connection connection(settings);
                if (settings.isServer())
                    report = DatabaseCheck::checkServer(connection);
                else
                    report = DatabaseCheck::checkFile(settings.databasePath(), settings.password);
                // Adds to the report already filled by the server or file check, so it has to come
                // after both branches, whose assignment would overwrite its findings.
                DatabaseCheck::addFindIndexCheck(report, connection, FindIndex::check);
            }))
            return;
    } catch (const DatabaseError& e) {
        Prompt::failure(owner, e.description());
        return;
    }
    if (report.sound) {
        Prompt::message(owner, report.text);
    } else if (settings.isServer() || !report.openable) {
        Prompt::failure(owner, report.text, detailsOf(report));
    } else {
        // offerNewestGoodBackup returns false both when the user declines and when there is
        // nothing to offer; found tells the two apart, so that declining does not bring up the
        // message that no backup exists.
        bool found = false;
        offerNewestGoodBackup(owner, report.text, detailsOf(report), &found);
        if (!found)
            Prompt::failure(owner,
                            report.text + QStringLiteral("\r\n\r\nNo good backup of it was found in \"%1\".")
                                              .arg(QDir::toNativeSeparators(Backups::folderOf(settings))),
                            detailsOf(report));
    }
}

// A backup, never a copy set aside before a restore (the state a restore replaced on purpose), which the Restore
// window lists with the others.
bool offerNewestGoodBackup(QWidget* owner, const QString& text, const QString& details, bool* found) {
    const ConnectionSettings settings = Session::instance().connectionSettings();
    QList<BackupInfo> backups;
    try {
        SafetyWork::run(owner, [&] { backups = Backups::list(settings); });
    } catch (const DatabaseError&) {
    }
    // Takes the first match as the newest, which depends on Backups::list returning the newest
    // first.
    const auto good = std::find_if(backups.begin(), backups.end(),
                                   [](const BackupInfo& b) { return b.good && Backups::isBackup(b); });
    // Set before the question is asked, so the caller learns that a backup was there whatever the
    // user answers.
    if (found)
        *found = good != backups.end();
    if (good == backups.end())
        return false;
    // Counts everything listed besides the one offered, damaged backups and copies set aside
    // included: five entries give "The other 4 backups and copies", a single entry leaves the
    // sentence out.
    const qsizetype others = backups.size() - 1;
    return RestoreBackupWindow::restoreWithConfirmation(
        owner, *good,
        text +
            QStringLiteral("\r\n\r\nThe newest good backup is of %1. Restore it now? The database as it is now is kept "
                           "among the backups first.")
                .arg(Backups::describe(*good)) +
            (others > 0 ? QStringLiteral(" The other %1 backups and copies are listed under File, Restore from "
                                         "Backup...")
                              .arg(others)
                        : QString()),
        details);
}

// Whether a backup is due is decided by takeDailyIfDue on the worker thread, so the program's
// start does not wait for it. The property name differs from that of the import backup, so a
// failure of one does not silence the other.
void startDailyBackup(QWidget* menu) {
    startBackgroundBackup(
        menu, [](const ConnectionSettings& settings) { Backups::takeDailyIfDue(settings); }, "dailyBackupFailureTold",
        QStringLiteral("The backup of the day was not made; your work goes on as usual."));
}

// Takes a backup without asking whether one is due, since the import has just changed the records.
void startBackupAfterImport(QWidget* menu) {
    startBackgroundBackup(
        menu, [](const ConnectionSettings& settings) { Backups::take(settings); }, "importBackupFailureTold",
        QStringLiteral("The backup after the import was not made; your work goes on as usual."));
}

} // namespace bv
