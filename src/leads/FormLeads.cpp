/*
 * Builds the lead list window and runs its query. Option2 alone decides the mode: SearchData1
 * reads it, lays the window out, builds the statement from the search boxes and fills the grid.
 * The option buttons, Refresh, the hidden box and header clicks all end in SearchData1, the first
 * three by way of onShowAllClicked. The search boxes, the query's texts and the editor's fields
 * share one index, so their order must change together. load must run before any query, since it
 * sets up the connection settings.
 */
#include "FormLeads.h"

#include "FormQuickLead.h"
#include "data/RecordGrid.h"
#include "data/Twips.h"
#include "kit/Controls.h"
#include "kit/Installation.h"
#include "kit/ListCommands.h"
#include "kit/ProgramIcon.h"
#include "kit/Session.h"
#include "kit/WindowRegistry.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace bv {
namespace {

// The search boxes of Frame2 with their labels, in the order their conditions join the query; each box
// searches the column of LeadQueries::kSearchColumns at the same position.
struct SearchBox {
    const char* label;
    const char* caption;
    int labelLeft, labelTop, labelWidth, labelHeight;
    const char* box;
    int boxLeft, boxTop, boxWidth;
};

// Control names do not follow positions: the second entry is Text4 and the third Text3. The code
// therefore goes by index, not by name.
constexpr SearchBox kSearchBoxes[] = {
    {"Label1", "Name:  ", 240, 360, 1935, 255, "Text2", 1080, 360, 1575},
    {"Label3", "Phone:", 3000, 360, 1215, 255, "Text4", 3600, 360, 1575},
    {"Label2", "Email:", 240, 720, 1215, 255, "Text3", 1080, 720, 1575},
    {"Label4", "Description:", 120, 1080, 1215, 255, "Text5", 1080, 1080, 4095},
    {"LabelStat", "Status:", 3000, 720, 1215, 495, "Text7", 3600, 720, 1575},
};
// SearchData1 and onEdit loop up to kFieldCount, so an entry added here without its query field,
// or the reverse, must not compile.
static_assert(std::size(kSearchBoxes) == LeadQueries::kFieldCount);

constexpr int kBoxHeight = 285;

// The list query's remembered sort column; it outlives the window.
constexpr QLatin1String kSortKey("FormLeads.SearchData1");

} // namespace

FormLeads::FormLeads(QWidget* parent)
    : FormWindow(parent) {
    setObjectName(QStringLiteral("FormLeads"));
    setWindowTitle(QStringLiteral("Short Lead List - ") + Installation::vendorWebAddress());
    setWindowIcon(programIcon());
    resize(twips(6780), twips(6465));

    m_showAll = makeOption(this, "Option1", QStringLiteral("Show All"), 360, 120, 1095, 315);
    m_filter = makeOption(this, "Option2", QStringLiteral("Filter"), 1440, 120, 975, 315);
    m_showAll->setChecked(true);

    m_grid = new RecordGrid(this);
    ListCommands::attachExport(m_grid, RecordKind::Lead);
    m_grid->setObjectName(QStringLiteral("ListView1"));
    place(m_grid, 0, 600, 3615, 3735);

    // The four commands are children of this frame, so the layout rules move them together with a
    // single move.
    m_buttonFrame = new QFrame(this);
    m_buttonFrame->setObjectName(QStringLiteral("Frame1"));
    m_buttonFrame->setFrameShape(QFrame::NoFrame);
    place(m_buttonFrame, 120, 3960, 5415, 615);
    auto* newButton = makeButton(m_buttonFrame, "Command3", QStringLiteral("New"), 120, 120, 1215, 375);
    auto* editButton = makeButton(m_buttonFrame, "Command2", QStringLiteral("Edit"), 1440, 120, 1215, 375);
    auto* deleteButton = makeButton(m_buttonFrame, "Command1", QStringLiteral("Delete"), 2760, 120, 1215, 375);
    auto* refreshButton = makeButton(m_buttonFrame, "Command4", QStringLiteral("Refresh"), 4080, 120, 1215, 375);

    m_searchFrame = makeFrame(this, "Frame2", QStringLiteral("Search By:"), 120, 4560, 5415, 1815);
    // Labels first: the name label is wider than the gap before its box and must lie beneath the box.
    for (const SearchBox& s : kSearchBoxes)
        makeLabel(m_searchFrame, s.label, QString::fromUtf8(s.caption), s.labelLeft, s.labelTop, s.labelWidth,
                  s.labelHeight);
    for (std::size_t i = 0; i < std::size(kSearchBoxes); ++i) {
        const SearchBox& s = kSearchBoxes[i];
        m_searchBoxes[i] = makeTextBox(m_searchFrame, s.box, s.boxLeft, s.boxTop, s.boxWidth, kBoxHeight);
    }
    auto* searchButton = makeButton(m_searchFrame, "Command5", QStringLiteral("Filter"), 840, 1440, 4215, 255);
    m_searchFrame->hide();

    // The editor writes into this box after every submit; it is never shown.
    m_refreshBox = makeTextBox(this, "Text1", 2640, 120, 150, 375, QStringLiteral("Text1"));
    m_refreshBox->hide();

    connect(m_showAll, &QRadioButton::clicked, this, &FormLeads::onShowAllClicked);
    connect(m_filter, &QRadioButton::clicked, this, &FormLeads::onFilterClicked);
    connect(searchButton, &QPushButton::clicked, this, &FormLeads::onFilterClicked);
    connect(refreshButton, &QPushButton::clicked, this, &FormLeads::onRefresh);
    // Connected after the box got its initial text, so building the window does not start a query
    // before load has set up the connection.
    connect(m_refreshBox, &QLineEdit::textChanged, this, &FormLeads::onRefresh);
    connect(m_grid, &RecordGrid::headerClicked, this, &FormLeads::SearchData1);
    connect(newButton, &QPushButton::clicked, this, &FormLeads::onNew);
    connect(editButton, &QPushButton::clicked, this, &FormLeads::onEdit);
    connect(deleteButton, &QPushButton::clicked, this, &FormLeads::onDelete);
    ListCommands::reportFillFailures(this, m_grid);
}

void FormLeads::load() {
    m_connection.setUp(Session::instance().connectionSettings());
    show();
    m_showAll->setChecked(true);
    // setChecked does not emit clicked, so the first query has to be started by hand.
    onShowAllClicked();
    m_grid->setFontSize(Session::instance().fontSizeSetting);
}

// Runs the list query for the checked mode, sorted by SortInt. The layout comes first because the
// mode may have changed since the last resize, and the two modes place the grid and frames
// differently.
void FormLeads::SearchData1(int SortInt) {
    applyLayoutRules();
    const bool filter = m_filter->isChecked();
    LeadQueries::LeadTexts texts;
    // The texts are collected in both modes; the filter flag goes to select along with them.
    for (int i = 0; i < LeadQueries::kFieldCount; ++i)
        texts[i] = m_searchBoxes[i]->text();
    Statement statement = LeadQueries::select(filter, texts);
    m_searchFrame->setVisible(filter);
    // The sort clause goes on last, since ORDER BY must follow any conditions in the statement.
    statement.append(Session::instance().lastSortColumn(kSortKey).orderBy(SortInt));
    m_grid->fill(m_connection.settings(), statement, QStringLiteral("Modified"));
}

// setText emits textChanged only for a different text, so an equal one calls onRefresh directly.
// Either way the list refreshes once.
void FormLeads::writeRefreshBox(const QString& text) {
    if (m_refreshBox->text() == text)
        onRefresh();
    else
        m_refreshBox->setText(text);
}

// Qt holds back the resize event of a hidden widget until it is shown, so the constructor's own
// resize does not get here before the controls exist.
void FormLeads::resizeEvent(QResizeEvent* event) {
    FormWindow::resizeEvent(event);
    applyLayoutRules();
}

// Fits the grid to the width and stacks the frames from the bottom up. At a height of 6465 twips,
// Filter mode gives a grid 2695 high, from 600 to 3295, with the buttons at 3465 and the search
// frame at 4065. Show All gives a grid 4675 high, ending at 5275, with the buttons at 5365; the
// search frame is hidden then and stays where it was.
void FormLeads::applyLayoutRules() {
    const int w = widthTwips();
    const int h = heightTwips();
    // A window made smaller than the controls would give negative sizes; such a step is left out and the
    // control keeps its last size, while tops may go above the window's edge.
    if (w - 350 >= 0)
        m_grid->resize(twips(w - 350), m_grid->height());
    if (m_filter->isChecked()) {
        m_searchFrame->move(m_searchFrame->x(), twips(h - 2400));
        m_buttonFrame->move(m_buttonFrame->x(), twips(h - 3000));
        if (h - 3770 >= 0)
            m_grid->resize(m_grid->width(), twips(h - 3770));
    } else {
        if (h - 1790 >= 0)
            m_grid->resize(m_grid->width(), twips(h - 1790));
        m_buttonFrame->move(m_buttonFrame->x(), twips(h - 1100));
    }
}

// Sorts by column 1 in whichever mode is checked. It does not select Show All itself, which is why
// onFilterClicked can use it for the filtered query.
void FormLeads::onShowAllClicked() {
    SearchData1(1);
}

// Serves both Option2 and the Filter button inside the search frame. With Option2 unchecked it
// only lays the window out and runs no query.
void FormLeads::onFilterClicked() {
    if (m_filter->isChecked()) {
        m_searchFrame->setVisible(true);
        onShowAllClicked();
    }
    applyLayoutRules();
}

// Both branches ask for column 1, so a refresh does not keep a column chosen by a header click.
void FormLeads::onRefresh() {
    if (m_showAll->isChecked())
        onShowAllClicked();
    else
        onFilterClicked();
}

void FormLeads::onNew() {
    WindowRegistry::instance().show<FormQuickLead>();
}

void FormLeads::onEdit() {
    // A negative row means there is nothing to edit, and the editor is left untouched.
    const int row = ListCommands::chosenRow(this, m_grid, Messages::selectToEdit());
    if (row < 0)
        return;
    const QString key = m_grid->key(row);
    LeadQueries::LeadTexts texts;
    // Column 0 is the record's ID, so fields 0 to 4 come from columns 1 to 5. They are copied out
    // before the editor is touched, because opening it runs its load steps.
    for (int j = 0; j < LeadQueries::kFieldCount; ++j)
        texts[j] = m_grid->text(row, j + 1);
    // Touching the editor opens it when it is closed; an open editor stays where it is, behind or not.
    FormQuickLead* editor = WindowRegistry::instance().window<FormQuickLead>();
    // An editor that is already open is reused, so the key and all five fields are handed over
    // together; otherwise one record's key could stand beside another's texts.
    editor->setTag(key);
    for (int j = 0; j < LeadQueries::kFieldCount; ++j)
        editor->setField(j, texts[j]);
}

void FormLeads::onDelete() {
    // The Delete button is not kept as a member but found by its object name, through Frame1 as
    // well, because findChild searches recursively. Renaming Command1 in the constructor would
    // make this lookup return null.
    ListCommands::deleteChosen(this, findChild<QWidget*>(QStringLiteral("Command1")), m_grid, m_connection.settings(),
                               QString::fromLatin1(LeadQueries::kDelete));
}

} // namespace bv
