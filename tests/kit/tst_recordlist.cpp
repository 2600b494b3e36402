/*
 * Runs one set of tests against the list windows of customers, notes and leads. Each test has a
 * data function that calls kinds(), and init() turns the row's name into the Kind whose control
 * names, table and messages the test then uses. A test adds its records first, then calls
 * openList(), which shows the window through the registry and waits for the grid to fill; click(),
 * names() and keys() work on that window and need it open. Answers to a question are queued before
 * the click that asks it. Results are checked twice where it matters, in the grid and in the
 * database.
 */
#include "kit/FormWindow.h"
#include "kit/Prompt.h"
#include "kit/RecordGrid.h"
#include "kit/RecordList.h"
#include "kit/WindowRegistry.h"
#include "support/TestEnvironment.h"
#include "support/WindowDriving.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace bv;
using namespace bv::test;

namespace {

// What the test needs to know of one kind's list window: the names of its controls, its messages, its table
// and its editor. Everything else of the protocol is the same for the three kinds.
struct Kind {
    RecordKind kind;
    // Put into the tests' own SQL, to look at the database behind the grid's back.
    const char* table;
    const char* newButton;
    const char* editButton;
    const char* deleteButton;
    const char* refreshButton;
    const char* nameFilterBox; // the filter box of the name column (grid column 1)
    // Compared letter for letter with the prompt the window shows.
    const char* selectToEdit;
    // Whether a click on a column header runs a sorted query. When false, the header test expects
    // the click to change nothing.
    bool headerSorts;
    // The objectName under which openWindow() looks for the editor.
    const char* editor;
};

// The same control name does different work in each window: Command4 is New here, Edit for notes
// and Refresh for leads. Tests therefore go through these fields instead of writing a button's
// name themselves.
const Kind kCustomers{RecordKind::Customer,
                      "ContactInfo",
                      "Command4",
                      "Command3",
                      "Command5",
                      "Command1",
                      "Text1_0",
                      "You should select the recored you want to modify before clicking edit",
                      true,
                      "FormCustomerInfo"};
const Kind kNotes{RecordKind::Note,
                  "LeadInfo",
                  "Command2",
                  "Command4",
                  "Command3",
                  "Command5",
                  "Text2",
                  "Could you please select a note before clicking Edit",
                  false,
                  "FormNoteInfo"};
const Kind kLeads{RecordKind::Lead,
                  "QuickLead",
                  "Command3",
                  "Command2",
                  "Command1",
                  "Command4",
                  "Text2",
                  "You should select the recored you want to modify before clicking edit",
                  true,
                  "FormQuickLead"};

// A name other than the first two gives the leads. A row added to kinds() needs its branch here,
// or it would quietly test the leads a second time.
const Kind& kindNamed(const QString& name) {
    if (name == QLatin1String("customers"))
        return kCustomers;
    if (name == QLatin1String("notes"))
        return kNotes;
    return kLeads;
}

// The open top-level window of that objectName, or nullptr.
QWidget* openWindow(const char* name) {
    // A window that exists but is hidden does not count, so the tests can use a null result to say
    // that no editor has come up.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            return w;
    return nullptr;
}

} // namespace

class TestRecordList : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void opensWithAllRecordsAndRefreshAlternates_data() { kinds(); }
    void opensWithAllRecordsAndRefreshAlternates();
    void reopenedListContinuesTheOrder_data() { kinds(); }
    void reopenedListContinuesTheOrder();
    void editWithoutSelectionShowsTheKindsMessage_data() { kinds(); }
    void editWithoutSelectionShowsTheKindsMessage();
    void deleteWithoutSelectionOrAnsweredNoKeepsEverything_data() { kinds(); }
    void deleteWithoutSelectionOrAnsweredNoKeepsEverything();
    void deleteRemovesOnlyTheChosenRow_data() { kinds(); }
    void deleteRemovesOnlyTheChosenRow();
    void failedDeleteKeepsRowAndReports_data() { kinds(); }
    void failedDeleteKeepsRowAndReports();
    void headerClickSortsByTheDatabase_data() { kinds(); }
    void headerClickSortsByTheDatabase();
    void newOpensTheKindsEditor_data() { kinds(); }
    void newOpensTheKindsEditor();
    void showAllAndFilterModes_data() { kinds(); }
    void showAllAndFilterModes();

private:
    static void kinds();
    // Adds a record of the test's kind whose grid column 1 shows the name; returns its ID.
    qint64 add(const QString& name) const;
    qint64 count() const;
    RecordList* openList();
    void click(const char* name);
    QStringList names() const { return column(m_list->grid(), 1); }
    QStringList keys() const { return column(m_list->grid(), 0); }

    // Owned for one data row: init() makes it and cleanup() destroys it, so no record or refusal
    // carries over to the next row.
    std::unique_ptr<TestEnvironment> m_env;
    const Kind* m_kind = nullptr;
    // Not owned here. It is null until openList() has run, and a test that closes the window must
    // call openList() again before using it.
    RecordList* m_list = nullptr;
};

// The row names do the work: init() reads the current data tag. The column repeats the name
// because Qt Test takes no rows without a column.
void TestRecordList::kinds() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("customers") << "customers";
    QTest::newRow("notes") << "notes";
    QTest::newRow("leads") << "leads";
}

void TestRecordList::init() {
    m_env = std::make_unique<TestEnvironment>();
    // Qt Test sets the data tag before it calls init(), so the kind is known before the test body
    // adds its first record.
    m_kind = &kindNamed(QTest::currentDataTag());
    m_list = nullptr;
}

void TestRecordList::cleanup() {
    // Without this the assignment in init() would build the new environment while the old one
    // still stood, since the right-hand side is made first.
    m_env.reset();
}

// Only the name differs between records of a test; the other values are fixed, so a check on
// column 1 is enough to tell rows apart. Needs m_kind, which init() has set.
qint64 TestRecordList::add(const QString& name) const {
    switch (m_kind->kind) {
    case RecordKind::Customer:
        return m_env->addCustomer(name, QStringLiteral("Lind"));
    case RecordKind::Note:
        return m_env->addNote(0, name);
    case RecordKind::Lead:
        return m_env->addLead(name);
    }
    return 0;
}

qint64 TestRecordList::count() const {
    // SQL cannot bind a table name as a value, so it is joined into the text. It comes from the
    // constants above.
    return m_env->scalar(Statement(QStringLiteral("select count(*) from ") + QLatin1String(m_kind->table)))
        .toLongLong();
}

// Gives nullptr when the registry shows no RecordList for the kind, which is why the tests wrap
// the call in QVERIFY. A fill that does not finish only warns here; the test's next comparison
// then fails on the grid's contents.
RecordList* TestRecordList::openList() {
    m_list = qobject_cast<RecordList*>(WindowRegistry::instance().show(m_kind->kind, WindowRole::List));
    if (!m_list)
        qWarning("no list window for the kind");
    else if (!waitForFill(m_list->grid()))
        qWarning("the list did not finish filling");
    return m_list;
}

void TestRecordList::click(const char* name) {
    // Qualified because this member hides the free function of the same name. The wait that
    // follows lets a test read the grid right after the click.
    bv::test::click(m_list, name);
    if (!waitForFill(m_list->grid()))
        qWarning("the list did not finish filling");
}

void TestRecordList::opensWithAllRecordsAndRefreshAlternates() {
    const qint64 a = add("Alpha");
    const qint64 b = add("Bravo");
    const qint64 c = add("Charlie");
    // IDs are expected to grow in the order of adding, so the lists can be written down before the
    // window opens.
    const QStringList ascending{QString::number(a), QString::number(b), QString::number(c)};
    const QStringList descending{QString::number(c), QString::number(b), QString::number(a)};
    QVERIFY(openList());
    QVERIFY(m_list->isVisible());
    QVERIFY(child<QRadioButton>(m_list, "Option1")->isChecked());
    QVERIFY(!child<QRadioButton>(m_list, "Option2")->isChecked());
    QVERIFY(m_list->filterFrame()->isHidden());
    // -1 stands for no selected row: opening must not choose a record that Edit or Delete would
    // then act on.
    QCOMPARE(m_list->grid()->firstSelectedRow(), -1);
    QCOMPARE(keys(), ascending);
    // Refresh asks for the first column again: each run of the same query turns the order round.
    click(m_kind->refreshButton);
    QCOMPARE(keys(), descending);
    click(m_kind->refreshButton);
    QCOMPARE(keys(), ascending);
    QVERIFY(Prompt::shown().isEmpty());
}

void TestRecordList::reopenedListContinuesTheOrder() {
    const qint64 a = add("Alpha");
    const qint64 b = add("Bravo");
    QVERIFY(openList());
    QCOMPARE(keys(), (QStringList{QString::number(a), QString::number(b)}));
    // The text is typed but not searched for. It is there so that the second opening has something
    // to have forgotten.
    typeText(child<QLineEdit>(m_list, m_kind->nameFilterBox), "Alpha");
    closeWindow(m_list);
    QVERIFY(openList());
    // The remembered column outlives the window: the second opening is the second run of the query.
    QCOMPARE(keys(), (QStringList{QString::number(b), QString::number(a)}));
    // A new opening starts in Show All with empty filter boxes.
    QVERIFY(child<QRadioButton>(m_list, "Option1")->isChecked());
    QCOMPARE(child<QLineEdit>(m_list, m_kind->nameFilterBox)->text(), QString());
}

void TestRecordList::editWithoutSelectionShowsTheKindsMessage() {
    add("Alpha");
    QVERIFY(openList());
    click(m_kind->editButton);
    // Exactly one prompt. The comparison is with the whole list, so a second message would fail it
    // too.
    QCOMPARE(Prompt::shown(), QStringList{QString::fromUtf8(m_kind->selectToEdit)});
    QVERIFY(!openWindow(m_kind->editor));
}

void TestRecordList::deleteWithoutSelectionOrAnsweredNoKeepsEverything() {
    add("Alpha");
    add("Bravo");
    QVERIFY(openList());
    // No answer is queued, since with nothing selected the window only tells and does not ask. The
    // text speaks of a lead for all three kinds, so it is no field of Kind.
    click(m_kind->deleteButton);
    QCOMPARE(Prompt::shown(), QStringList{"Please select the lead you would like to delete?"});

    // Empties the record of prompts, so that the next comparison sees the question alone.
    Prompt::clearShown();
    m_list->grid()->selectRow(1);
    // Must come before the click: the question is asked while the click is being handled.
    Prompt::queueAnswer(Prompt::Answer::No);
    click(m_kind->deleteButton);
    QCOMPARE(Prompt::shown(), QStringList{"Are you sure you want to Delete this Lead?"});
    QCOMPARE(names(), (QStringList{"Alpha", "Bravo"}));
    // The grid alone could still show a row the database has lost, so the table is counted as
    // well.
    QCOMPARE(count(), 2);
}

void TestRecordList::deleteRemovesOnlyTheChosenRow() {
    const qint64 a = add("Alpha");
    const qint64 b = add("Bravo");
    const qint64 c = add("Charlie");
    QVERIFY(openList());
    // Rows count from 0 and the first fill is ascending, so row 1 is Bravo, with a neighbour on
    // each side that must survive.
    m_list->grid()->selectRow(1);
    Prompt::queueAnswer(Prompt::Answer::Yes);
    click(m_kind->deleteButton);
    QCOMPARE(Prompt::shown(), QStringList{"Are you sure you want to Delete this Lead?"});
    // The row leaves the grid without a new fill.
    QVERIFY(!m_list->grid()->isFilling());
    // The order is evidence too: another run of the query would have turned it round to Charlie,
    // Alpha.
    QCOMPARE(keys(), (QStringList{QString::number(a), QString::number(c)}));
    QCOMPARE(m_env->rows(Statement(QStringLiteral("select ID from ") + QLatin1String(m_kind->table) +
                                   QStringLiteral(" order by ID"))),
             (QStringList{QString::number(a), QString::number(c)}));
    Q_UNUSED(b);
}

void TestRecordList::failedDeleteKeepsRowAndReports() {
    add("Alpha");
    add("Bravo");
    QVERIFY(openList());
    // Comes after the records are added, because the refusal would hit those writes as well.
    m_env->refuseWrites(QLatin1String(m_kind->table), QStringLiteral("records are kept for the audit"));
    m_list->grid()->selectRow(0);
    Prompt::queueAnswer(Prompt::Answer::Yes);
    click(m_kind->deleteButton);
    // The question first, then the report of the failure, which must carry the database's own
    // words.
    QCOMPARE(Prompt::shown().size(), 2);
    QCOMPARE(Prompt::shown().first(), QStringLiteral("Are you sure you want to Delete this Lead?"));
    QVERIFY2(Prompt::lastShown().contains("records are kept for the audit"), qPrintable(Prompt::lastShown()));
    QCOMPARE(names(), (QStringList{"Alpha", "Bravo"}));
    QCOMPARE(count(), 2);
    // The window stays usable.
    m_env->allowWrites(QLatin1String(m_kind->table));
    Prompt::clearShown();
    // The order is still ascending, so row 0 is Alpha and Bravo is what remains.
    m_list->grid()->selectRow(0);
    Prompt::queueAnswer(Prompt::Answer::Yes);
    click(m_kind->deleteButton);
    QCOMPARE(names(), QStringList{"Bravo"});
    QCOMPARE(count(), 1);
}

// The records are added out of alphabetical order, so the order of adding, the ascending order and
// the descending order all differ and no check can pass by chance.
void TestRecordList::headerClickSortsByTheDatabase() {
    add("Bravo");
    add("Charlie");
    add("Alpha");
    QVERIFY(openList());
    RecordGrid* grid = m_list->grid();
    // Clicks the middle of the header over column 1, away from the edges where a press would start
    // resizing. The position is worked out anew at each click, because a fill may change the
    // column widths. The event goes to the viewport, which is the part of a header view that
    // receives the mouse.
    const auto clickHeader = [grid] {
        QHeaderView* header = grid->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    clickHeader();
    if (!m_kind->headerSorts) {
        // A list kept in the order of its key runs nothing on a header click.
        QVERIFY(!grid->isFilling());
        QCOMPARE(names(), (QStringList{"Bravo", "Charlie", "Alpha"}));
        return;
    }
    QVERIFY(waitForFill(grid));
    // The window opened sorted by the first column. Asking for another column starts ascending;
    // asking for the same one again turns the order round.
    QCOMPARE(names(), (QStringList{"Alpha", "Bravo", "Charlie"}));
    clickHeader();
    QVERIFY(waitForFill(grid));
    QCOMPARE(names(), (QStringList{"Charlie", "Bravo", "Alpha"}));
    // The sort is the database's: a name the grid has not shown yet takes its place by the database's order.
    add("Beta");
    // The third request for the column, so the order is ascending again and Beta falls between
    // Alpha and Bravo.
    clickHeader();
    QVERIFY(waitForFill(grid));
    QCOMPARE(names(), (QStringList{"Alpha", "Beta", "Bravo", "Charlie"}));
}

void TestRecordList::newOpensTheKindsEditor() {
    add("Alpha");
    QVERIFY(openList());
    QVERIFY(!openWindow(m_kind->editor));
    click(m_kind->newButton);
    auto* editor = qobject_cast<FormWindow*>(openWindow(m_kind->editor));
    QVERIFY(editor);
    // An empty tag means that no record was handed over, although the list holds one.
    QCOMPARE(editor->tag(), QString());
    QVERIFY(Prompt::shown().isEmpty());
}

void TestRecordList::showAllAndFilterModes() {
    add("Alpha");
    add("Bravo");
    add("Charlie");
    QVERIFY(openList());
    auto* box = child<QLineEdit>(m_list, m_kind->nameFilterBox);
    QVERIFY(box);
    // The box belongs to the frame that is hidden in Show All, so its visibility follows the mode.
    QCOMPARE(box->parentWidget(), m_list->filterFrame());
    typeText(box, "Bravo");
    // Typing alone runs nothing.
    QVERIFY(!m_list->grid()->isFilling());
    QCOMPARE(m_list->grid()->rowCount(), 3);

    click("Option2");
    QCOMPARE(m_list->currentMode(), ListMode::Filtered);
    QVERIFY(m_list->filterFrame()->isVisible());
    QCOMPARE(names(), QStringList{"Bravo"});

    click("Option1");
    QCOMPARE(m_list->currentMode(), ListMode::All);
    QVERIFY(m_list->filterFrame()->isHidden());
    // Sorted before comparing, since the direction depends on how often the query has run and this
    // test is about which rows appear.
    QStringList all = names();
    all.sort();
    QCOMPARE(all, (QStringList{"Alpha", "Bravo", "Charlie"}));
    // The filter boxes keep their texts between the modes; Refresh in Show All does not read them.
    QCOMPARE(box->text(), QStringLiteral("Bravo"));
    click(m_kind->refreshButton);
    QCOMPARE(m_list->grid()->rowCount(), 3);
    click("Option2");
    // The text kept in the box is used again without being retyped.
    QCOMPARE(names(), QStringList{"Bravo"});
    QVERIFY(Prompt::shown().isEmpty());
}

QTEST_MAIN(TestRecordList)
#include "tst_recordlist.moc"
