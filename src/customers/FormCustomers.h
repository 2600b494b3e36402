#pragma once

#include "CustomerQueries.h"
#include "data/Connection.h"
#include "kit/FormWindow.h"

#include <array>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace bv {

class RecordGrid;

// The customer list: every customer ("Show All Customers") or those matching the filter panel ("Filter
// Customers"), optionally one row per note, sorted by any header. It hands the chosen customer to the customer
// editor and deletes customers. The editor's Delete writes into the hidden box Textqqqq, which makes the list
// run its current query again.
class FormCustomers : public FormWindow {
    Q_OBJECT
public:
    explicit FormCustomers(QWidget* parent = nullptr);

    void load() override;

    // All customers, sorted by the 1-based column SortInt (asked twice in a row: descending).
    void SearchData(int SortInt);
    // The customers matching the filter panel, with a remembered sort column of its own.
    void SearchData2(int SortInt);

    RecordGrid* grid() const { return m_grid; }
    // Any new text here runs Re Fresh.
    QLineEdit* signalBox() const { return m_signalBox; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildWindow();
    void buildFilterPanel();
    void showAll();
    void filter();
    void refresh();
    void onHeaderClicked(int position);
    void newCustomer();
    void editCustomer();
    void deleteCustomer();
    void applyFontSize();
    customers::BoxTexts filterTexts() const;

    Connection m_connection;
    QRadioButton* m_option1 = nullptr;  // Show All Customers
    QRadioButton* m_option2 = nullptr;  // Filter Customers
    QCheckBox* m_showNotes = nullptr;   // Check1
    RecordGrid* m_grid = nullptr;       // ListView1
    QGroupBox* m_filterFrame = nullptr; // Frameqqqq
    QLineEdit* m_signalBox = nullptr;   // Textqqqq
    // The filter panel's boxes by index; indices without a box stay null.
    std::array<QLineEdit*, customers::kBoxIndexCount> m_filterBoxes{};
};

} // namespace bv
