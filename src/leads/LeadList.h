#pragma once

#include "kit/RecordList.h"

namespace bv {

// The short lead list: every quick lead, or the leads that match the search boxes, in a sortable grid. Its
// New and Edit hand over to the quick lead editor; a submit there makes it refresh through the hidden box
// Text1.
class LeadList : public RecordList {
    Q_OBJECT
public:
    explicit LeadList(QWidget* parent = nullptr);

    // Lays the window out, builds the list query (all leads, or the search while "Filter" is chosen) sorted
    // by the 1-based column sortInt, and fills the grid.
    void showCurrent(int sortInt) { runQuery(currentMode(), sortInt); }
};

} // namespace bv
