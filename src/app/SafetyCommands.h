#pragma once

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

} // namespace bv
