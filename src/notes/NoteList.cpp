#include "NoteList.h"

#include "NoteQueries.h"

namespace bv {
namespace {

constexpr int kDesignWidth = 7665;
constexpr int kDesignHeight = 4155;
// The grid follows the window at these distances; a visible filter frame keeps this distance to the bottom.
constexpr int kGridWidthMargin = 300;
constexpr int kGridHeightMargin = 1000;
constexpr int kFrameBottomMargin = 2000;

// The filter boxes in the frame, in the order of their conditions, with their labels.
constexpr FilterBoxPlace kFilterBoxes[] = {
    {{"Label1", "Name:", 360, 240, 495, 255}, {"Text2", "", 960, 240, 1215, 285}},
    {{"Label2", "Desc:", 360, 600, 1215, 255}, {"Text3", "", 960, 600, 1215, 285}},
    {{"Label3", "Misc:", 2400, 240, 1215, 255}, {"Text4", "", 3120, 240, 1215, 285}},
    {{"Label4", "Source:", 2400, 600, 1215, 255}, {"Text5", "", 3120, 600, 1215, 285}},
};

NoteQueries::NoteFilter noteFilter(const QStringList& texts) {
    return {texts.value(0), texts.value(1), texts.value(2), texts.value(3)};
}

ListDescription notesList() {
    ListDescription d;
    d.window = {RecordKind::Note, "FormNotes", QStringLiteral("Notes List"), kDesignWidth, kDesignHeight};
    d.showAll = {"Option1", "Show All Notes", 120, 120, 1815, 195};
    d.showFiltered = {"Option2", "Filter Notes", 2040, 120, 1455, 195};
    d.commands = {{"Command2", "Command4", "Command3", "Command5"}, "Refresh", 3480, 960, 120, 855, 255};
    d.grid = QRect(120, 480, kDesignWidth - kGridWidthMargin, kDesignHeight - kGridHeightMargin);
    // The notes are always sorted by their ID.
    d.headerSorts = false;
    d.filterFrame = {"FrameQQQQ", "Filtering", 120, 2760, 4455, 1335};
    d.filterBoxes = kFilterBoxes;
    d.filterButton = {"Command1", "Filter", 960, 960, 3375, 255};
    d.allQuery = NoteQueries::kAllNotesQuery;
    d.filteredQuery = NoteQueries::kFilteredNotesQuery;
    d.allRows = [](const QStringList&) { return NoteQueries::allNotes({}); };
    d.filteredRows = [](const QStringList& texts) { return NoteQueries::filteredNotes(noteFilter(texts), {}); };
    d.deleteRecord = &NoteQueries::deleteNote;
    d.selectToEditMessage = NoteList::selectToEditMessage();
    // Name, Description, Misc and Source.
    d.handedColumns = 4;
    // Showing the frame does not move it: it stays where the last resize while it was visible put it.
    d.resize = {kGridWidthMargin,
                {kGridHeightMargin, kGridHeightMargin},
                kFrameBottomMargin,
                FrameFollows::WhileShown,
                {0, 0},
                true,
                false};
    return d;
}

} // namespace

NoteList::NoteList(QWidget* parent)
    : RecordList(notesList(), parent) {}

} // namespace bv
