#pragma once

#include "kit/FormWindow.h"
#include "safety/Backups.h"

class QPushButton;
class QTableWidget;

namespace bv {

// "Restore from Backup": the backups of the database file with their date and the number of customers, notes
// and leads in each; Restore replaces the database's records by the chosen backup's, after a confirmation and
// after keeping the database as it is among the backups.
class RestoreBackupWindow : public FormWindow {
    Q_OBJECT
public:
    explicit RestoreBackupWindow(QWidget* parent = nullptr);

    void load() override;
    void refresh();
    void restoreChosen();

    // Restores one backup after asking; shared with "Check Database", which offers the newest good backup.
    static bool restoreWithConfirmation(QWidget* owner, const BackupInfo& backup, const QString& question);

private:
    QTableWidget* m_list;
    QPushButton* m_restore;
    QList<BackupInfo> m_backups;
};

} // namespace bv
