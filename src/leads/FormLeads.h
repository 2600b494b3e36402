#pragma once

#include "kit/RecordList.h"

namespace bv {

// The short lead list: every quick lead, or the leads that match the search boxes, in a sortable grid. Its
// New and Edit hand over to the quick lead editor; a submit there makes it refresh through the hidden box
// Text1.
class FormLeads : public RecordList {
    Q_OBJECT
public:
    explicit FormLeads(QWidget* parent = nullptr);

    // Lays the window out, builds the list query (all leads, or the search while "Filter" is chosen) sorted
    // by the 1-based column SortInt, and fills the grid.
    void SearchData1(int SortInt) { runQuery(currentMode(), SortInt); }
};

} // namespace bv
