#pragma once

#include "kit/FormWindow.h"
#include "safety/Backups.h"

class QPushButton;
class QTableWidget;

namespace bv {

// "Restore from Backup": the backups of the database file with their date, kind and the number of customers,
// notes and leads in each; Restore replaces the database's records by the chosen backup's, after a confirmation
// and after keeping the database as it is among the backups; Delete removes one after a confirmation. The list
// is read again whenever the window is brought to the front and the folder holds other files than those shown
// (another desktop, or brelvane-admin, may have taken or removed backups meanwhile).
class RestoreBackupWindow : public FormWindow {
    Q_OBJECT
public:
    explicit RestoreBackupWindow(QWidget* parent = nullptr);

    void load() override;
    void refresh();
    void restoreChosen();
    void deleteChosen();

    // Restores one backup after asking; shared with "Check Database", which offers the newest good backup.
    static bool restoreWithConfirmation(QWidget* owner, const BackupInfo& backup, const QString& question,
                                        const QString& details = {});

protected:
    void changeEvent(QEvent* event) override;

private:
    const BackupInfo* chosen();
    QStringList namesInFolder() const;

    QTableWidget* m_list;
    QPushButton* m_restore;
    QPushButton* m_delete;
    QList<BackupInfo> m_backups;
    QStringList m_shownNames;
};

} // namespace bv
