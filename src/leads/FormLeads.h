#pragma once

#include "LeadQueries.h"
#include "data/Connection.h"
#include "kit/FormWindow.h"

#include <array>

class QFrame;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace bv {

class RecordGrid;

// The short lead list: every quick lead, or the leads that match the search boxes, in a sortable grid. Its
// New and Edit hand over to the quick lead editor; the editor makes it refresh after every submit through
// the hidden box Text1.
class FormLeads : public FormWindow {
    Q_OBJECT
public:
    explicit FormLeads(QWidget* parent = nullptr);

    void load() override;

    // Lays the window out, builds the list query (all leads, or the search while "Filter" is chosen) sorted
    // by the 1-based column SortInt, and fills the grid.
    void SearchData1(int SortInt);

    // Writes into the hidden box Text1; any new text there makes the list run its Refresh. The editor writes
    // the date and time of each submit, which can repeat within one second, so the same text refreshes too.
    void writeRefreshBox(const QString& text);

    RecordGrid* grid() const { return m_grid; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyLayoutRules();
    void onShowAllClicked();
    void onFilterClicked();
    void onRefresh();
    void onNew();
    void onEdit();
    void onDelete();

    Connection m_connection;
    RecordGrid* m_grid = nullptr;                                     // ListView1
    QRadioButton* m_showAll = nullptr;                                // Option1
    QRadioButton* m_filter = nullptr;                                 // Option2
    QFrame* m_buttonFrame = nullptr;                                  // Frame1
    QGroupBox* m_searchFrame = nullptr;                               // Frame2
    QLineEdit* m_refreshBox = nullptr;                                // Text1
    std::array<QLineEdit*, LeadQueries::kFieldCount> m_searchBoxes{}; // in the order of the search conditions
};

} // namespace bv
