/*
 * Describes the short lead list as data and hands that description to RecordList, which this class
 * adds no state to. The description holds the places of the controls and the functions that make
 * the statements. Search texts arrive as a string list in box order, become a LeadTexts array and
 * go on to LeadQueries::select, which turns them into conditions.
 */
#include "LeadList.h"

#include "LeadQueries.h"
#include "kit/Installation.h"
#include "kit/ListCommands.h"

namespace bv {
namespace {

constexpr int kBoxHeight = 285;

// The search boxes of Frame2 with their labels, in the order their conditions join the query; each box
// searches the column of LeadQueries::kSearchColumns at the same position.
constexpr FilterBoxPlace kSearchBoxes[] = {
    {{"Label1", "Name:  ", 240, 360, 1935, 255}, {"Text2", "", 1080, 360, 1575, kBoxHeight}},
    {{"Label3", "Phone:", 3000, 360, 1215, 255}, {"Text4", "", 3600, 360, 1575, kBoxHeight}},
    {{"Label2", "Email:", 240, 720, 1215, 255}, {"Text3", "", 1080, 720, 1575, kBoxHeight}},
    {{"Label4", "Description:", 120, 1080, 1215, 255}, {"Text5", "", 1080, 1080, 4095, kBoxHeight}},
    {{"LabelStat", "Status:", 3000, 720, 1215, 495}, {"Text7", "", 3600, 720, 1575, kBoxHeight}},
};
// Boxes pair with columns by position, not by the number in their name: the second row is Text4
// and searches phone, the third is Text3 and searches email.
static_assert(std::size(kSearchBoxes) == LeadQueries::kFieldCount);

// A position missing from the list becomes an empty text, which select treats as no condition.
LeadQueries::LeadTexts leadTexts(const QStringList& texts) {
    LeadQueries::LeadTexts lead;
    for (int i = 0; i < LeadQueries::kFieldCount; ++i)
        lead[size_t(i)] = texts.value(i);
    return lead;
}

ListDescription leadsList() {
    ListDescription d;
    d.window = {RecordKind::Lead,
                "FormLeads",
                QStringLiteral("Short Lead List - ") + Installation::vendorWebAddress(),
                6780,
                6465,
                true};
    d.showAll = {"Option1", "Show All", 360, 120, 1095, 315};
    d.showFiltered = {"Option2", "Filter", 1440, 120, 975, 315};
    d.buttonFrame = ControlPlace{"Frame1", "", 120, 3960, 5415, 615};
    d.commands = {{"Command3", "Command2", "Command1", "Command4"}, "Refresh", 120, 1320, 120, 1215, 375};
    d.grid = QRect(0, 600, 3615, 3735);
    d.headerSorts = true;
    d.filterFrame = {"Frame2", "Search By:", 120, 4560, 5415, 1815};
    d.filterBoxes = kSearchBoxes;
    d.filterButton = {"Command5", "Filter", 840, 1440, 4215, 255};
    // The editor writes into this box after every submit; it is never shown.
    d.refreshBox = ControlPlace{"Text1", "Text1", 2640, 120, 150, 375};
    d.allQuery = LeadQueries::kLeadsQuery;
    d.filteredQuery = LeadQueries::kLeadsQuery;
    // The texts are passed here as well, but with false select ignores them, so text left in the
    // search boxes does not narrow the full list.
    d.allRows = [](const QStringList& texts) { return LeadQueries::select(false, leadTexts(texts)); };
    d.filteredRows = [](const QStringList& texts) { return LeadQueries::select(true, leadTexts(texts)); };
    d.deleteRecord = &LeadQueries::deleteLead;
    d.selectToEditMessage = Messages::selectToEdit();
    // The same count that LeadEditor::takeRecord loops over, so each column handed over has its
    // box.
    d.handedColumns = LeadQueries::kFieldCount;
    d.resize = {350, {1790, 3770}, 2400, FrameFollows::InFilterMode, {1100, 3000}, false, true};
    return d;
}

} // namespace

LeadList::LeadList(QWidget* parent)
    : RecordList(leadsList(), parent) {}

} // namespace bv
