#pragma once

#include "kit/RecordList.h"

#include <QString>

namespace bv {

// The notes list "Notes List": all notes, or those that match the four filter boxes, always sorted by the
// note ID (each run of the same query turns the order round). From here a note goes to the note editor or
// is deleted.
class NoteList : public RecordList {
    Q_OBJECT
public:
    explicit NoteList(QWidget* parent = nullptr);

    // All notes; hides the filter frame.
    void showAll(int sortInt) { runQuery(ListMode::All, sortInt); }
    // The notes that match the filter boxes; shows the filter frame.
    void showFiltered(int sortInt) { runQuery(ListMode::Filtered, sortInt); }

    static QString selectToEditMessage() {
        return QStringLiteral("Could you please select a note before clicking Edit");
    }
};

} // namespace bv
