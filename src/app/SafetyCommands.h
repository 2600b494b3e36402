#pragma once

#include <QString>

class QMenu;
class QWidget;

namespace bv {

// The File menu's commands that keep the records safe: "Recently Deleted...", "Back Up Now", "Restore from
// Backup..." and "Check Database". `menu` is the window their messages belong to.
void addSafetyCommands(QMenu* file, QWidget* menu);

// The backup of the day, at the program's start: taken on a worker thread when no desktop has taken one today;
// a failure is told once and stops nothing.
void startDailyBackup(QWidget* menu);

// A backup after an import that wrote records, taken and told as the backup of the day is.
void startBackupAfterImport(QWidget* menu);

void backUpNow(QWidget* owner);
void checkDatabase(QWidget* owner);

// Offers the newest good backup of the damaged database file of the current settings, after `text` (what is
// wrong with it) and with the engine's lines in `details`; true when it was restored. Without a good backup
// nothing is asked and `found` is set false.
bool offerNewestGoodBackup(QWidget* owner, const QString& text, const QString& details, bool* found = nullptr);

} // namespace bv
