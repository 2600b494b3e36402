#include "FormNotes.h"

#include "FormNoteInfo.h"
#include "NoteQueries.h"
#include "data/RecordGrid.h"
#include "data/Twips.h"
#include "kit/CaptionFit.h"
#include "kit/Controls.h"
#include "kit/ListCommands.h"
#include "kit/Session.h"
#include "kit/WindowRegistry.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>

namespace bv {
namespace {

constexpr int kDesignWidth = 7665;
constexpr int kDesignHeight = 4155;
constexpr int kGridLeft = 120;
constexpr int kGridTop = 480;
// The grid follows the window at these distances; a visible filter frame keeps this distance to the bottom.
constexpr int kGridWidthMargin = 300;
constexpr int kGridHeightMargin = 1000;
constexpr int kFrameBottomMargin = 2000;

constexpr int kFrameLeft = 120;
constexpr int kFrameTop = 2760;
constexpr int kFrameWidth = 4455;
constexpr int kFrameHeight = 1335;

// The sort toggles of the two queries, kept for the whole run.
const QString kShowAllSort = QStringLiteral("FormNotes.SearchData");
const QString kFilterSort = QStringLiteral("FormNotes.SearchData2");

// The filter boxes in the frame, in the order of their conditions, with their labels.
struct FilterBox {
    const char* label;
    const char* caption;
    int labelLeft, labelTop, labelWidth, labelHeight;
    const char* box;
    int left, top, width, height;
};

constexpr FilterBox kFilterBoxes[] = {
    {"Label1", "Name:", 360, 240, 495, 255, "Text2", 960, 240, 1215, 285},
    {"Label2", "Desc:", 360, 600, 1215, 255, "Text3", 960, 600, 1215, 285},
    {"Label3", "Misc:", 2400, 240, 1215, 255, "Text4", 3120, 240, 1215, 285},
    {"Label4", "Source:", 2400, 600, 1215, 255, "Text5", 3120, 600, 1215, 285},
};

struct CommandButton {
    const char* name;
    const char* caption;
    int left;
};

constexpr CommandButton kButtons[] = {
    {"Command2", "New", 3480},
    {"Command4", "Edit", 4440},
    {"Command3", "Delete", 5400},
    {"Command5", "Refresh", 6360},
};

} // namespace

FormNotes::FormNotes(QWidget* parent)
    : FormWindow(parent) {
    setObjectName(QStringLiteral("FormNotes"));
    setWindowTitle(QStringLiteral("Notes List"));

    m_showAll = makeOption(this, "Option1", QStringLiteral("Show All Notes"), 120, 120, 1815, 195);
    m_showFiltered = makeOption(this, "Option2", QStringLiteral("Filter Notes"), 2040, 120, 1455, 195);
    m_showAll->setChecked(true);

    QPushButton* buttons[std::size(kButtons)];
    for (size_t i = 0; i < std::size(kButtons); ++i)
        buttons[i] = makeButton(this, kButtons[i].name, QString::fromLatin1(kButtons[i].caption), kButtons[i].left, 120,
                                855, 255);

    m_grid = new RecordGrid(this);
    ListCommands::attachExport(m_grid, RecordKind::Note);
    m_grid->setObjectName(QStringLiteral("ListView1"));
    place(m_grid, kGridLeft, kGridTop, kDesignWidth - kGridWidthMargin, kDesignHeight - kGridHeightMargin);
    // The notes are always sorted by their ID: a header that looked clickable would promise another order.
    m_grid->horizontalHeader()->setSectionsClickable(false);

    m_filterFrame =
        makeFrame(this, "FrameQQQQ", QStringLiteral("Filtering"), kFrameLeft, kFrameTop, kFrameWidth, kFrameHeight);
    for (size_t i = 0; i < m_filterBoxes.size(); ++i) {
        const FilterBox& b = kFilterBoxes[i];
        // A caption may reach as far as its box.
        widenLabel(makeLabel(m_filterFrame, b.label, QString::fromLatin1(b.caption), b.labelLeft, b.labelTop,
                             b.labelWidth, b.labelHeight),
                   b.left - b.labelLeft);
        m_filterBoxes[i] = makeTextBox(m_filterFrame, b.box, b.left, b.top, b.width, b.height);
    }
    auto* filter = makeButton(m_filterFrame, "Command1", QStringLiteral("Filter"), 960, 960, 3375, 255);
    // The frame lies over the lower part of the grid.
    m_filterFrame->setAutoFillBackground(true);
    m_filterFrame->raise();
    m_filterFrame->hide();

    // Every click on a choice runs its query, also on the one already chosen; a choice made with the arrow
    // keys is a click too.
    connect(m_showAll, &QRadioButton::clicked, this, &FormNotes::showAll);
    connect(m_showFiltered, &QRadioButton::clicked, this, &FormNotes::showFiltered);
    connect(filter, &QPushButton::clicked, this, &FormNotes::onFilter);
    connect(buttons[0], &QPushButton::clicked, this, &FormNotes::onNew);
    connect(buttons[1], &QPushButton::clicked, this, &FormNotes::onEdit);
    connect(buttons[2], &QPushButton::clicked, this, &FormNotes::onDelete);
    connect(buttons[3], &QPushButton::clicked, this, &FormNotes::onRefresh);
    ListCommands::reportFillFailures(this, m_grid);

    resize(twips(kDesignWidth), twips(kDesignHeight));
}

FormNotes::~FormNotes() = default;

void FormNotes::load() {
    m_connection.setUp(Session::instance().connectionSettings());
    show();
    m_showAll->setChecked(true);
    SearchData(1);
    applyFontSize();
}

void FormNotes::SearchData(int sortInt) {
    m_filterFrame->hide();
    m_grid->fill(m_connection.settings(),
                 NoteQueries::allNotes(Session::instance().lastSortColumn(kShowAllSort).orderBy(sortInt)));
}

void FormNotes::SearchData2(int sortInt) {
    m_filterFrame->show();
    const NoteQueries::NoteFilter filter{m_filterBoxes[0]->text(), m_filterBoxes[1]->text(), m_filterBoxes[2]->text(),
                                         m_filterBoxes[3]->text()};
    m_grid->fill(m_connection.settings(),
                 NoteQueries::filteredNotes(filter, Session::instance().lastSortColumn(kFilterSort).orderBy(sortInt)));
}

void FormNotes::showAll() {
    SearchData(1);
}

void FormNotes::showFiltered() {
    SearchData2(1);
}

void FormNotes::onFilter() {
    if (m_showFiltered->isChecked())
        showFiltered();
}

void FormNotes::onRefresh() {
    if (m_showAll->isChecked())
        showAll();
    else
        showFiltered();
}

void FormNotes::onNew() {
    WindowRegistry::instance().show<FormNoteInfo>();
}

void FormNotes::onEdit() {
    const int row = ListCommands::chosenRow(this, m_grid, selectToEditMessage());
    if (row < 0)
        return;
    // Read before the editor opens: its first opening runs its load steps.
    const QString id = m_grid->key(row);
    const QString texts[] = {m_grid->text(row, 1), m_grid->text(row, 2), m_grid->text(row, 3)};
    const QString source = m_grid->text(row, 4);

    // The editor is opened when it is not, but an open editor is not brought to the front.
    FormNoteInfo* editor = WindowRegistry::instance().window<FormNoteInfo>();
    editor->setTag(id);
    for (int i = 0; i < FormNoteInfo::kBoxCount; ++i)
        editor->setNoteText(i, texts[i]);
    editor->insertSourceEntry(source);
}

void FormNotes::onDelete() {
    ListCommands::deleteChosen(this, findChild<QWidget*>(QStringLiteral("Command3")), m_grid, m_connection.settings(),
                               NoteQueries::deleteNote());
}

void FormNotes::resizeEvent(QResizeEvent* event) {
    FormWindow::resizeEvent(event);
    applyResizeRule();
}

void FormNotes::applyResizeRule() {
    const int width = widthTwips() - kGridWidthMargin;
    const int height = heightTwips() - kGridHeightMargin;
    // A size the window is too small for leaves that side of the grid as it was.
    const int gridWidth = width >= 0 ? width : toTwips(m_grid->width());
    const int gridHeight = height >= 0 ? height : toTwips(m_grid->height());
    place(m_grid, kGridLeft, kGridTop, gridWidth, gridHeight);
    applyFontSize();
    if (m_filterFrame->isVisible())
        place(m_filterFrame, kFrameLeft, heightTwips() - kFrameBottomMargin, kFrameWidth, kFrameHeight);
}

void FormNotes::applyFontSize() {
    m_grid->setFontSize(Session::instance().fontSizeSetting);
}

} // namespace bv
