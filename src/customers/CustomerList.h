#pragma once

#include "CustomerQueries.h"
#include "kit/RecordList.h"

#include <array>

class QCheckBox;
class QLineEdit;

namespace bv {

// The customer list: every customer ("Show All Customers") or those matching the filter panel ("Filter
// Customers"), optionally one row per note ("Show Notes"), sorted by any header. Its Edit hands the chosen
// customer to the customer editor through the session. The editor's Delete makes it run its current query
// again through the hidden box Textqqqq.
class CustomerList : public RecordList {
    Q_OBJECT
public:
    explicit CustomerList(QWidget* parent = nullptr);

    // All customers, sorted by the 1-based column sortInt (asked twice in a row: descending).
    void showAll(int sortInt) { runQuery(ListMode::All, sortInt); }
    // The customers matching the filter panel, with a remembered sort column of its own.
    void showFiltered(int sortInt) { runQuery(ListMode::Filtered, sortInt); }

protected:
    void handOver(int row) override;

private:
    void buildFilterPanel();
    void setFilterTabOrder();
    customers::BoxTexts filterTexts() const;
    bool showsNotes() const;

    QCheckBox* m_showNotes = nullptr; // Check1
    // The filter panel's boxes by index; indices without a box stay null.
    std::array<QLineEdit*, customers::kBoxIndexCount> m_filterBoxes{};
};

} // namespace bv
