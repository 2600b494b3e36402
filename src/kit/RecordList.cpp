/*
 * Builds a list window from its ListDescription and keeps its grid in step with the chosen query.
 * The constructor places the controls and then wires them; load() sets up the connection settings,
 * shows the window and runs the first query. Option clicks, header clicks, the refresh command and
 * announced record changes end in runQuery(), which builds the statement for a mode, appends the
 * sort order and starts the grid's fill. Edit hands the chosen row to the editor found through the
 * window registry.
 */
#include "RecordList.h"

#include "CaptionFit.h"
#include "Controls.h"
#include "ListCommands.h"
#include "ProgramIcon.h"
#include "RecordHandOver.h"
#include "WindowRegistry.h"
#include "data/DateText.h"
#include "kit/RecordGrid.h"
#include "kit/Twips.h"
#include "settings/Session.h"

#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

namespace bv {
namespace {

QString captionOf(const ControlPlace& place) {
    return QString::fromUtf8(place.caption);
}

QPushButton* makeButton(QWidget* parent, const ControlPlace& p) {
    return bv::makeButton(parent, p.name, captionOf(p), p.left, p.top, p.width, p.height);
}

QRadioButton* makeOption(QWidget* parent, const ControlPlace& p) {
    return bv::makeOption(parent, p.name, captionOf(p), p.left, p.top, p.width, p.height);
}

} // namespace

RecordList::RecordList(ListDescription description, QWidget* parent)
    : FormWindow(parent)
    , m_description(std::move(description)) {
    setObjectName(QLatin1String(m_description.window.name));
    setWindowTitle(m_description.window.caption);
    if (m_description.window.programIcon)
        setWindowIcon(programIcon());
    buildOptions();
    // Controls are made from the top down, so that Tab goes the same way.
    const auto& frame = m_description.buttonFrame;
    // Commands inside a frame are placed relative to it, so the frame's top is the one to compare
    // with the grid's.
    const int commandsTop = frame ? frame->top : m_description.commands.top;
    if (commandsTop < m_description.grid.top()) {
        buildCommands();
        buildGrid();
    } else {
        buildGrid();
        buildCommands();
    }
    buildFilterFrame();
    if (const auto& box = m_description.refreshBox) {
        m_refreshBox = makeTextBox(this, box->name, box->left, box->top, box->width, box->height, captionOf(*box));
        m_refreshBox->hide();
    }
    // Needs the finished controls, since a refresh box made later would stay unconnected. The box
    // already has its first text here, so setting that text runs no query.
    connectCommands();
    // Comes last because a resize event leads to applyResizeRule(), which uses the grid and the
    // filter frame without checking that they exist.
    resize(twips(m_description.window.width), twips(m_description.window.height));
}

void RecordList::buildOptions() {
    m_showAll = makeOption(this, m_description.showAll);
    m_showFiltered = makeOption(this, m_description.showFiltered);
    m_showAll->setChecked(true);
}

void RecordList::buildCommands() {
    QWidget* container = this;
    if (const auto& frame = m_description.buttonFrame) {
        m_buttonFrame = new QFrame(this);
        m_buttonFrame->setObjectName(QLatin1String(frame->name));
        m_buttonFrame->setFrameShape(QFrame::NoFrame);
        place(m_buttonFrame, frame->left, frame->top, frame->width, frame->height);
        container = m_buttonFrame;
    }
    const CommandRow& row = m_description.commands;
    // The order is fixed: connectCommands() and deleteChosen() reach the buttons by index, 0 for
    // New up to 3 for the refresh command. Button i stands at left + i * step, so with left 100
    // and step 1000 Delete stands at 2100.
    const char* captions[] = {"New", "Edit", "Delete", row.refreshCaption};
    for (size_t i = 0; i < std::size(captions); ++i)
        m_commands[i] = makeButton(
            container, {row.names[i], captions[i], row.left + int(i) * row.step, row.top, row.width, row.height});
}

void RecordList::buildGrid() {
    m_grid = new RecordGrid(this);
    m_grid->setObjectName(QStringLiteral("ListView1"));
    // The rows the list shows, in its order, can be exported from its context menu.
    ListCommands::attachExport(m_grid, m_description.window.kind);
    const QRect& g = m_description.grid;
    place(m_grid, g.left(), g.top(), g.width(), g.height());
    // A list sorted by its key alone shows no header that looks clickable: it would promise another order.
    m_grid->horizontalHeader()->setSectionsClickable(m_description.headerSorts);
}

void RecordList::buildFilterFrame() {
    const ControlPlace& f = m_description.filterFrame;
    m_filterFrame = makeFrame(this, f.name, captionOf(f), f.left, f.top, f.width, f.height);
    // Labels first: a label wider than the gap before its box lies beneath the box. A caption may reach as far
    // as its box.
    for (const FilterBoxPlace& b : m_description.filterBoxes)
        widenLabel(makeLabel(m_filterFrame, b.label.name, captionOf(b.label), b.label.left, b.label.top, b.label.width,
                             b.label.height),
                   b.box.left - b.label.left);
    // The boxes are kept in the description's order, which is also the order of the texts in
    // filterTexts().
    for (const FilterBoxPlace& b : m_description.filterBoxes)
        m_filterBoxes.push_back(
            makeTextBox(m_filterFrame, b.box.name, b.box.left, b.box.top, b.box.width, b.box.height));
    m_filterButton = makeButton(m_filterFrame, m_description.filterButton);
    // The frame may lie over the grid's lower part: the grid must not show through.
    m_filterFrame->setAutoFillBackground(true);
    m_filterFrame->raise();
    m_filterFrame->hide();
}

void RecordList::connectCommands() {
    // Every click on a choice runs its query, also on the one already chosen; a choice made with the arrow keys
    // is a click too.
    connect(m_showAll, &QRadioButton::clicked, this, &RecordList::showAllRows);
    connect(m_showFiltered, &QRadioButton::clicked, this, &RecordList::showFilteredRows);
    connect(m_filterButton, &QPushButton::clicked, this, &RecordList::filter);
    connect(m_commands[0], &QPushButton::clicked, this, &RecordList::newRecord);
    connect(m_commands[1], &QPushButton::clicked, this, &RecordList::editChosen);
    connect(m_commands[2], &QPushButton::clicked, this, &RecordList::deleteChosen);
    connect(m_commands[3], &QPushButton::clicked, this, &RecordList::runCurrentQuery);
    if (m_description.headerSorts)
        connect(m_grid, &RecordGrid::headerClicked, this, &RecordList::sortByHeader);
    // The hidden box works as a trigger: a change of its text runs the query, which is how
    // onRecordsChanged() refreshes a list that has one.
    if (m_refreshBox)
        connect(m_refreshBox, &QLineEdit::textChanged, this, &RecordList::runCurrentQuery);
    connect(&RecordChanges::instance(), &RecordChanges::changed, this, &RecordList::onRecordsChanged);
    ListCommands::reportFillFailures(this, m_grid);
}

// The settings must be there before the first query, as runQuery() passes them to the fill.
// Checking the option from code emits no clicked signal, so the query is started by hand.
void RecordList::load() {
    m_connection.setUp(Session::instance().connectionSettings());
    show();
    m_showAll->setChecked(true);
    showAllRows();
    applyFontSize();
}

ListMode RecordList::currentMode() const {
    return m_showAll->isChecked() ? ListMode::All : ListMode::Filtered;
}

// One text per filter box, empty ones included, so a text's position tells which box it came from.
QStringList RecordList::filterTexts() const {
    QStringList texts;
    for (const QLineEdit* box : m_filterBoxes)
        texts.append(box->text());
    return texts;
}

// The single way to a fill. The mode comes from the caller and decides the statement, the sort
// key, the widened column and whether the filter frame shows. Both statements are given the filter
// texts.
void RecordList::runQuery(ListMode mode, int sortInt) {
    if (m_description.resize.runsOnEveryQuery)
        applyResizeRule();
    const bool all = mode == ListMode::All;
    m_filterFrame->setVisible(!all);
    Statement statement = all ? m_description.allRows(filterTexts()) : m_description.filteredRows(filterTexts());
    const ListQuery& query = all ? m_description.allQuery : m_description.filteredQuery;
    // The sort state is looked up by the query's own key, and the order goes on the end of the
    // finished statement.
    statement.append(Session::instance().sortToggle(query.key()).orderBy(sortInt));
    // Returns before the rows are there: they arrive in batches from a worker thread, and a fill
    // still running is cancelled.
    m_grid->fill(m_connection.settings(), statement, query.wide());
}

void RecordList::showAllRows() {
    runQuery(ListMode::All, 1);
}

void RecordList::showFilteredRows() {
    runQuery(ListMode::Filtered, 1);
}

// Does nothing while all rows are shown, so the button cannot switch the mode.
void RecordList::filter() {
    if (currentMode() == ListMode::Filtered)
        showFilteredRows();
}

// Keeps the mode but passes sort position 1, whichever header was clicked last.
void RecordList::runCurrentQuery() {
    runQuery(currentMode(), 1);
}

// Positions count from 1 and include the hidden key column: a click on the header of column 2
// arrives as 3.
void RecordList::sortByHeader(int position) {
    runQuery(currentMode(), position);
}

void RecordList::newRecord() {
    WindowRegistry::instance().show(m_description.window.kind, WindowRole::Editor);
}

void RecordList::editChosen() {
    const int row = ListCommands::chosenRow(this, m_grid, m_description.selectToEditMessage);
    // Without a selection the row is -1 and chosenRow() has already told the user.
    if (row >= 0)
        handOver(row);
}

void RecordList::handOver(int row) {
    // Read before the editor opens: its first opening runs its load steps.
    const QString key = m_grid->key(row);
    QStringList texts;
    // Column 0 is the key and travels separately. With handedColumns 3 the texts are those of
    // columns 1, 2 and 3, so texts[0] is column 1.
    for (int column = 1; column <= m_description.handedColumns; ++column)
        texts.append(m_grid->text(row, column));
    // Touching the editor opens it when it is closed; an open editor stays where it is, behind or not.
    FormWindow* editor = WindowRegistry::instance().window(m_description.window.kind, WindowRole::Editor);
    // The cast gives null for a missing editor and for one that takes no records; then nothing is
    // handed over.
    if (auto* receiver = dynamic_cast<RecordHandOver*>(editor))
        receiver->takeRecord(key, texts);
}

// Passes the Delete button along so that it is disabled while the statement runs.
void RecordList::deleteChosen() {
    ListCommands::deleteChosen(this, m_commands[2], m_grid, m_connection.settings(), m_description.deleteRecord);
}

void RecordList::onRecordsChanged(RecordKind kind) {
    if (kind != m_description.window.kind)
        return;
    // With a refresh box the query runs through the box's textChanged signal; running it here as
    // well would fill the grid twice.
    if (m_refreshBox)
        writeRefreshBox(DateText::nowGeneral());
    else
        runCurrentQuery();
}

// Setting a text equal to the present one emits no textChanged, so two changes announced within
// the same displayed time would refresh the list once. The box is therefore emptied first, with
// its signals blocked so that the emptying runs no query. The blocker ends with its block, before
// setText(), which then emits the signal once.
void RecordList::writeRefreshBox(const QString& text) {
    if (m_refreshBox->text() == text) {
        const QSignalBlocker quiet(m_refreshBox);
        m_refreshBox->clear();
    }
    m_refreshBox->setText(text);
}

void RecordList::resizeEvent(QResizeEvent* event) {
    FormWindow::resizeEvent(event);
    applyResizeRule();
}

// Fits the grid, filter frame and button frame to the window's present size, measured in twips.
// Margins that depend on the mode are held in pairs, index 0 for all rows and 1 for filtered.
void RecordList::applyResizeRule() {
    const ListResizeRule& rule = m_description.resize;
    const size_t mode = currentMode() == ListMode::All ? 0 : 1;
    // A window 9000 twips wide with a margin of 300 gives a grid of 8700. A negative result leaves
    // the grid's width as it was, and the height below is treated the same way.
    const int width = widthTwips() - rule.gridWidthMargin;
    if (width >= 0)
        m_grid->resize(twips(width), m_grid->height());
    const int height = heightTwips() - rule.gridHeightMargin[mode];
    if (height >= 0)
        m_grid->resize(m_grid->width(), twips(height));
    if (rule.setsFontSize)
        applyFontSize();
    // WhileShown asks whether the frame is really on screen, which is false as long as the window
    // itself is hidden; InFilterMode asks only which option is checked.
    const bool frameMoves = rule.frameFollows == FrameFollows::Always ||
                            (rule.frameFollows == FrameFollows::WhileShown && m_filterFrame->isVisible()) ||
                            (rule.frameFollows == FrameFollows::InFilterMode && mode == 1);
    // The margin is measured up from the window's bottom edge, so the frame keeps its distance to
    // that edge.
    if (frameMoves)
        m_filterFrame->move(m_filterFrame->x(), twips(heightTwips() - rule.frameTopMargin));
    // Only a button frame follows the window's height; buttons placed directly on the window stay
    // where they were built.
    if (m_buttonFrame)
        m_buttonFrame->move(m_buttonFrame->x(), twips(heightTwips() - rule.buttonsTopMargin[mode]));
}

// Reads the session's setting anew at each call, so a changed size shows the next time this runs.
void RecordList::applyFontSize() {
    m_grid->setFontSize(Session::instance().fontSizeSetting);
}

} // namespace bv
