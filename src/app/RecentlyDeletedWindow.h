#pragma once

#include "kit/FormWindow.h"
#include "safety/DeletedRecords.h"

class QPushButton;
class QTableWidget;

namespace bv {

// "Recently Deleted": the customers, notes and leads deleted in the last days, from every desktop, with when
// and by whom; Restore puts the chosen one back with its original ID (a customer with the notes deleted with
// it) and the open lists show it again.
class RecentlyDeletedWindow : public FormWindow {
    Q_OBJECT
public:
    explicit RecentlyDeletedWindow(QWidget* parent = nullptr);

    void load() override;

    // Reads the deleted records again.
    void refresh();
    // Restores the record of the chosen row.
    void restoreChosen();

private:
    QTableWidget* m_list;
    QPushButton* m_restore;
    QPushButton* m_refresh;
    QList<DeletedRecord> m_records;
};

} // namespace bv
