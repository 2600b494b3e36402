/*
 * Shows customers in a grid and runs one of two queries, one for all customers and one narrowed by
 * the texts in the filter panel. The checked radio button decides which query a refresh or a
 * header click runs. Running a query also shows or hides the panel, so the visible panel and the
 * grid's contents change together. Both queries end in the same grid fill, using the connection
 * settings that load() sets up first. New and Edit open the customer editor, and Edit passes its
 * customer through the session.
 */
#include "FormCustomers.h"

#include "FormCustomerInfo.h"
#include "data/RecordGrid.h"
#include "data/Twips.h"
#include "kit/CaptionFit.h"
#include "kit/Controls.h"
#include "kit/ListCommands.h"
#include "kit/Session.h"
#include "kit/WindowRegistry.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace bv {
namespace {

// Positions and sizes are in twips. kFrameHeight serves twice: it sizes the filter frame and, in
// resizeEvent, places it.
constexpr int kDesignWidth = 12165;
constexpr int kDesignHeight = 4935;
constexpr int kGridLeft = 120;
constexpr int kGridTop = 600;
constexpr int kFrameLeft = 120;
constexpr int kFrameTop = 2760;
constexpr int kFrameWidth = 10215;
constexpr int kFrameHeight = 2055;

// Each query looks up its remembered sort column under its own key. With a shared key, sorting the
// filtered list would also change the order of the full one.
const QString kShowAllSort = QStringLiteral("FormCustomers.SearchData");
const QString kFilterSort = QStringLiteral("FormCustomers.SearchData2");

} // namespace

FormCustomers::FormCustomers(QWidget* parent)
    : FormWindow(parent) {
    setObjectName(QStringLiteral("FormCustomers"));
    setWindowTitle(QStringLiteral("Customer List"));
    // The widgets must exist before the window is resized, because resizeEvent uses the grid and
    // the filter frame without a null check.
    buildWindow();
    resize(twips(kDesignWidth), twips(kDesignHeight));
}

void FormCustomers::buildWindow() {
    m_option1 = makeOption(this, "Option1", QStringLiteral("Show All Customers"), 120, 240, 1815, 195);
    m_option2 = makeOption(this, "Option2", QStringLiteral("Filter Customers"), 1920, 240, 1455, 195);
    m_showNotes = makeCheck(this, "Check1", QStringLiteral("Show Notes"), 3480, 240, 1335, 195);
    auto* newButton = makeButton(this, "Command4", QStringLiteral("New"), 5040, 120, 1095, 375);
    auto* editButton = makeButton(this, "Command3", QStringLiteral("Edit"), 6240, 120, 1095, 375);
    auto* deleteButton = makeButton(this, "Command5", QStringLiteral("Delete"), 7440, 120, 1095, 375);
    auto* refreshButton = makeButton(this, "Command1", QStringLiteral("Re Fresh"), 8640, 120, 1095, 375);

    m_grid = new RecordGrid(this);
    ListCommands::attachExport(m_grid, RecordKind::Customer);
    m_grid->setObjectName(QStringLiteral("ListView1"));
    // The margins 350 and 1500 recur in resizeEvent and have to match there, or the grid jumps at
    // the first resize. At the design size they give a grid of 11815 by 3435 twips.
    place(m_grid, kGridLeft, kGridTop, kDesignWidth - 350, kDesignHeight - 1500);

    m_signalBox = makeTextBox(this, "Textqqqq", 1080, 1320, 2535, 495, QStringLiteral("Text2"));
    m_signalBox->hide();

    // Made after the grid, so that it lies in front of the grid's lower part.
    buildFilterPanel();

    connect(m_option1, &QRadioButton::clicked, this, &FormCustomers::showAll);
    connect(m_option2, &QRadioButton::clicked, this, &FormCustomers::filter);
    connect(refreshButton, &QPushButton::clicked, this, &FormCustomers::refresh);
    connect(newButton, &QPushButton::clicked, this, &FormCustomers::newCustomer);
    connect(editButton, &QPushButton::clicked, this, &FormCustomers::editCustomer);
    connect(deleteButton, &QPushButton::clicked, this, &FormCustomers::deleteCustomer);
    connect(m_grid, &RecordGrid::headerClicked, this, &FormCustomers::onHeaderClicked);
    // textChanged also fires when code sets the text, which textEdited would not do. Setting the
    // text that the box already holds emits nothing, so a writer has to change it to get a
    // refresh.
    connect(m_signalBox, &QLineEdit::textChanged, this, &FormCustomers::refresh);
    ListCommands::reportFillFailures(this, m_grid);
}

void FormCustomers::buildFilterPanel() {
    m_filterFrame =
        makeFrame(this, "Frameqqqq", QStringLiteral("Filtering"), kFrameLeft, kFrameTop, kFrameWidth, kFrameHeight);
    // It lies over the grid's lower part: the grid must not show through.
    m_filterFrame->setAutoFillBackground(true);
    // The label may grow up to the left edge of its box, that is by the distance from its own left
    // edge to the box's. A longer caption would run under the box.
    for (const customers::FilterBox& box : customers::kFilterBoxes) {
        // A caption may reach as far as its box.
        widenLabel(makeLabel(m_filterFrame, box.labelName, QLatin1String(box.caption), box.labelLeft, box.labelTop,
                             box.labelWidth, customers::kFilterLabelHeight),
                   box.left - box.labelLeft);
        const QByteArray name = "Text1_" + QByteArray::number(box.index);
        // The box is stored at its index, not at its place in the table, so that filterTexts can
        // hand each text over under the same number.
        m_filterBoxes[size_t(box.index)] =
            makeTextBox(m_filterFrame, name.constData(), box.left, box.top, box.width, customers::kFilterBoxHeight);
    }
    auto* filterButton = makeButton(m_filterFrame, "Command2", QStringLiteral("Filter"), 6240, 1680, 3735, 255);
    connect(filterButton, &QPushButton::clicked, this, &FormCustomers::filter);

    // The boxes are made in the order of their conditions; Tab goes down each column of the panel instead.
    QList<QWidget*> order;
    // Indices without a box hold null and must be left out, since the sort below reads each
    // widget's position.
    for (QLineEdit* box : m_filterBoxes)
        if (box)
            order.append(box);
    // Sorts by x first and by y within equal x. Boxes at (300, 10), (100, 50) and (100, 20) come
    // out as (100, 20), (100, 50), (300, 10). Boxes of one column therefore need exactly the same
    // left edge.
    std::sort(order.begin(), order.end(),
              [](const QWidget* a, const QWidget* b) { return std::pair(a->x(), a->y()) < std::pair(b->x(), b->y()); });
    order.append(filterButton);
    // Links each widget to the one before it, hence the start at 1. The Filter button was appended
    // after the sort, so it comes last whatever its position.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    m_filterFrame->hide();
    m_filterFrame->raise();
}

// The connection is set up first because showAll reads its settings. Checking the radio button
// from code does not emit clicked, so the first query has to be started explicitly.
void FormCustomers::load() {
    m_connection.setUp(Session::instance().connectionSettings());
    show();
    m_option1->setChecked(true);
    showAll();
    applyFontSize();
}

void FormCustomers::applyFontSize() {
    m_grid->setFontSize(Session::instance().fontSizeSetting);
}

void FormCustomers::SearchData(int SortInt) {
    m_filterFrame->hide();
    // The check box is read anew at each run, so the statement follows its state at that moment.
    Statement statement = customers::allCustomers(m_showNotes->isChecked());
    statement.append(Session::instance().lastSortColumn(kShowAllSort).orderBy(SortInt));
    m_grid->fill(m_connection.settings(), statement, QStringLiteral("Date"));
}

void FormCustomers::SearchData2(int SortInt) {
    m_filterFrame->show();
    Statement statement = customers::filteredCustomers(m_showNotes->isChecked(), filterTexts());
    // The sort clause goes on last, after the conditions built from the panel's texts.
    statement.append(Session::instance().lastSortColumn(kFilterSort).orderBy(SortInt));
    m_grid->fill(m_connection.settings(), statement);
}

customers::BoxTexts FormCustomers::filterTexts() const {
    customers::BoxTexts texts;
    // Text i comes from box i. An index without a box keeps the default entry.
    for (size_t i = 0; i < m_filterBoxes.size(); ++i)
        if (m_filterBoxes[i])
            texts[i] = m_filterBoxes[i]->text();
    return texts;
}

void FormCustomers::showAll() {
    SearchData(1);
}

void FormCustomers::filter() {
    SearchData2(1);
}

void FormCustomers::refresh() {
    if (m_option1->isChecked())
        showAll();
    else
        filter();
}

// The position is passed on as SortInt, so it counts from 1: a click on the third header asks for
// column 3 of whichever query is current.
void FormCustomers::onHeaderClicked(int position) {
    if (m_option1->isChecked())
        SearchData(position);
    else
        SearchData2(position);
}

void FormCustomers::newCustomer() {
    WindowRegistry::instance().show<FormCustomerInfo>();
}

void FormCustomers::editCustomer() {
    // A negative row means there is nothing to edit, and the session's selected customer then
    // stays as it was.
    const int row = ListCommands::chosenRow(this, m_grid, Messages::selectToEdit());
    if (row < 0)
        return;
    // The ID must be in the session before the editor is shown, because a newly opened editor
    // loads its customer from there.
    Session::instance().selectedCustomerID = ListCommands::keyToId(m_grid->key(row));
    // An editor already open keeps the customer it shows; only a new opening loads the one handed over.
    WindowRegistry::instance().show<FormCustomerInfo>();
}

// The Delete button is looked up by its object name, so that name has to stay the one given in
// buildWindow.
void FormCustomers::deleteCustomer() {
    // Only the customer's row goes; its notes stay (the editor's Delete removes both).
    ListCommands::deleteChosen(this, findChild<QWidget*>(QStringLiteral("Command5")), m_grid, m_connection.settings(),
                               QStringLiteral("delete from ContactInfo where id = ?"));
}

void FormCustomers::resizeEvent(QResizeEvent* event) {
    FormWindow::resizeEvent(event);
    // Each step stands alone: a size that would be negative is skipped and the others still apply.
    const int width = widthTwips() - 350;
    if (width >= 0)
        m_grid->resize(twips(width), m_grid->height());
    // Width and height are applied separately, each keeping the grid's other dimension. A window
    // 1400 twips high gives -100, so the grid keeps its height but still follows the width.
    const int height = heightTwips() - 1500;
    if (height >= 0)
        m_grid->resize(m_grid->width(), twips(height));
    // Keeps 700 twips free below the frame. At the design height its top is 4935 - 2055 - 700 =
    // 2180, above the grid's lower edge at 600 + 3435 = 4035, so the two overlap.
    m_filterFrame->move(m_filterFrame->x(), twips(heightTwips() - kFrameHeight - 700));
}

} // namespace bv
