/*
 * Drives the lead list window as a user would, by clicks and typed text, and checks what its grid,
 * frames and prompts then show. Every test gets a fresh environment from init, adds the leads it
 * needs and calls openList, which shows the window and waits for the first fill. A fill ends later
 * than the click that starts it, so the tests wait with waitForFill before they read new contents.
 * The sort order is state kept in the Session: asking for the same column twice in a row turns it
 * round, so expected lists depend on the requests made before.
 */
#include "kit/Prompt.h"
#include "kit/RecordGrid.h"
#include "kit/Twips.h"
#include "kit/WindowRegistry.h"
#include "leads/LeadEditor.h"
#include "leads/LeadList.h"
#include "settings/Session.h"
#include "support/OuterSize.h"
#include "support/TestEnvironment.h"
#include "support/WindowDriving.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace bv;
using namespace bv::test;

// Qt Test runs the private slots as tests, with init and cleanup around each run. A slot ending in
// _data fills the table for the test of the same name, which then runs once per row.
class TestLeadList : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opensAsDesigned();
    void loadShowsAllLeads();
    void refreshAfterAHeaderSortsByTheKey();
    void searchByEachBox_data();
    void searchByEachBox();
    void typingDoesNotSearch();
    void searchThatFindsNothing();
    void layoutRules_data();
    void layoutRules();
    void hiddenBoxRefreshes();
    void editFillsEditor();
    void newLeavesEditorAsItIs();
    void unreachableDatabaseIsReported();

private:
    LeadList* openList();

    // The leads added through it are the ones the list loads. It is replaced for every run, so no
    // test sees another's leads, not even between two rows of one table.
    std::unique_ptr<TestEnvironment> m_env;
};

void TestLeadList::init() {
    m_env = std::make_unique<TestEnvironment>();
}

void TestLeadList::cleanup() {
    // Without this, the assignment in init would build the next environment before the old one is
    // destroyed, and the two would overlap.
    m_env.reset();
}

// Call this after the leads and session settings are in place, because the first fill happens
// inside. A timeout gives just a warning, since QVERIFY expands to a plain return, which does not
// compile in a function that returns a value; the caller's own checks then judge the grid as it
// stands.
LeadList* TestLeadList::openList() {
    LeadList* list = WindowRegistry::instance().show<LeadList>();
    if (!waitForFill(list->grid()))
        qWarning("fill did not end");
    return list;
}

void TestLeadList::loadShowsAllLeads() {
    // Must be set before the window opens; the grid's font is checked against it below.
    Session::instance().fontSizeSetting = 13;
    const qint64 a = m_env->addLead("Ann", "555", "ann@x.org", "first\nsecond", "hot");
    const qint64 b = m_env->addLead("Bob");
    LeadList* list = openList();
    QVERIFY(list->isVisible());
    QVERIFY(child<QRadioButton>(list, "Option1")->isChecked());
    QVERIFY(!child(list, "Frame2")->isVisible());
    QVERIFY(!child(list, "Text1")->isVisible());
    RecordGrid* grid = list->grid();
    QCOMPARE(grid->objectName(), QStringLiteral("ListView1"));
    QCOMPARE(column(grid, 0), (QStringList{QString::number(a), QString::number(b)}));
    QCOMPARE(headers(grid), (QStringList{"ID", "Name", "Phone", "Email", "Lead", "Status", "Modified"}));
    QCOMPARE(grid->text(0, 4), QStringLiteral("first\nsecond"));
    QCOMPARE(grid->text(0, 5), QStringLiteral("hot"));
    // The ID column is squeezed to one twip, a fifteenth of a pixel at 96 DPI, rather than left
    // out, so the key can still be read from column 0.
    QCOMPARE(grid->horizontalHeader()->sectionSize(0), twips(1));
    QCOMPARE(grid->horizontalHeader()->sectionSize(6), twips(2100));
    // -1 means that no row is selected: loading does not pick the first lead.
    QCOMPARE(grid->firstSelectedRow(), -1);
    QCOMPARE(grid->font().pointSize(), 13);
    QVERIFY(Prompt::shown().isEmpty());
}

// A header click sorts by its column; Refresh afterwards asks for the first column, the hidden ID, ascending.
void TestLeadList::refreshAfterAHeaderSortsByTheKey() {
    // The emails do not follow the ID order, so the two sorts differ: by email n3, n1, n2 and by
    // ID n1, n2, n3.
    m_env->addLead("n1", "p", "b@x");
    m_env->addLead("n2", "p", "c@x");
    m_env->addLead("n3", "p", "a@x");
    LeadList* list = openList();
    RecordGrid* grid = list->grid();
    QHeaderView* header = grid->horizontalHeader();
    // Aims at the middle of the section, because a press near its edge could take hold of the
    // resize handle instead of sorting.
    const int x = header->sectionViewportPosition(3) + header->sectionSize(3) / 2; // Email
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    QVERIFY(waitForFill(grid));
    QCOMPARE(column(grid, 3), (QStringList{"a@x", "b@x", "c@x"}));
    // The header's request for another column came in between, so the first column is not asked
    // for twice in a row and comes ascending.
    click(list, "Command4");
    QVERIFY(waitForFill(grid));
    QCOMPARE(column(grid, 1), (QStringList{"n1", "n2", "n3"}));
    // Sort columns count from 1, as in SQL's "order by 1", while grid columns count from 0: the 1
    // here is grid column 0.
    QCOMPARE(Session::instance().sortToggle(LeadQueries::kLeadsQuery.key()).lastSortColumn(), 1);
}

void TestLeadList::searchByEachBox_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    // An empty box name tells the test to stop after choosing the filter, without typing or
    // searching.
    QTest::newRow("all empty shows every lead") << ""
                                                << "" << QStringList{"O'Brien", "Zoë", "Pct", "Under"};
    QTest::newRow("name with quote") << "Text2"
                                     << "O'Br" << QStringList{"O'Brien"};
    QTest::newRow("name with accent, any case") << "Text2"
                                                << "ZOË" << QStringList{"Zoë"};
    QTest::newRow("phone of a blank") << "Text4"
                                      << " " << QStringList{"O'Brien"};
    // The word "shared" stands in Zoë's email, Pct's description and Under's status, so this row
    // and the next two would find a different lead if their boxes were mixed up.
    QTest::newRow("email only in email") << "Text3"
                                         << "shared" << QStringList{"Zoë"};
    QTest::newRow("description only in description") << "Text5"
                                                     << "shared" << QStringList{"Pct"};
    QTest::newRow("status only in status") << "Text7"
                                           << "shared" << QStringList{"Under"};
    // The percent sign stands for any run of characters: "50%off" fits "50 off", "50% off" and the
    // end of "shared 50 - off", so a match may also begin inside the text.
    QTest::newRow("percent is the wildcard") << "Text7"
                                             << "50%off" << QStringList{"Zoë", "Pct", "Under"};
    // The underscore stands for exactly one character, so "a_b" fits both "a_b@x" and "a-b@x".
    QTest::newRow("underscore is the wildcard") << "Text3"
                                                << "a_b" << QStringList{"O'Brien", "Pct"};
    QTest::newRow("typed percent finds itself too") << "Text5"
                                                    << "50% off" << QStringList{"Pct"};
}

void TestLeadList::searchByEachBox() {
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    m_env->addLead("O'Brien", "555 01", "a_b@x", "plain", "new");
    m_env->addLead("Zoë", "55502", "shared@x", "x", "50 off");
    m_env->addLead("Pct", "55503", "a-b@x", "shared; 50% off", "50% off");
    m_env->addLead("Under", "55504", "u@x", "y", "shared 50 - off");
    LeadList* list = openList();
    click(list, "Option2");
    QVERIFY(waitForFill(list->grid()));
    QVERIFY(child(list, "Frame2")->isVisible());
    if (!box.isEmpty()) {
        typeText(child(list, qPrintable(box)), text);
        QCOMPARE(child<QLineEdit>(list, qPrintable(box))->text(), text);
        // This search follows the load and the filter and comes ascending again, so the expected
        // names stand in the order in which the leads were added.
        click(list, "Command5");
        QVERIFY(waitForFill(list->grid()));
    }
    // Choosing "Filter" asks for column 1 a second time since the load, so that list comes descending.
    QStringList shown = column(list->grid(), 1);
    if (box.isEmpty())
        std::reverse(shown.begin(), shown.end());
    QCOMPARE(shown, names);
    QVERIFY(Prompt::shown().isEmpty());
}

void TestLeadList::typingDoesNotSearch() {
    m_env->addLead("Ann");
    m_env->addLead("Bob");
    LeadList* list = openList();
    click(list, "Option2");
    QVERIFY(waitForFill(list->grid()));
    typeText(child(list, "Text2"), "Bob");
    // Asked without waiting, while a fill started by the typing would still be running. The
    // unchanged list on the next line catches one that had already ended.
    QVERIFY(!list->grid()->isFilling());
    QCOMPARE(column(list->grid(), 1), (QStringList{"Bob", "Ann"})); // "Filter" was the second request for column 1
    click(list, "Command5");
    QVERIFY(waitForFill(list->grid()));
    QCOMPARE(column(list->grid(), 1), QStringList{"Bob"});
}

void TestLeadList::searchThatFindsNothing() {
    m_env->addLead("Ann");
    LeadList* list = openList();
    click(list, "Option2");
    // There is no wait after Option2, so the search may be requested while the filter's own fill
    // is still running; the result must be the search's.
    typeText(child(list, "Text7"), "zzz");
    click(list, "Command5");
    QVERIFY(waitForFill(list->grid()));
    QCOMPARE(list->grid()->rowCount(), 0);
    // An empty result takes the headers away too, not just the rows.
    QCOMPARE(list->grid()->columnCount(), 0);
}

// The layout rules' expected places, in twips, for each window size (sizes in whole pixels at 96 DPI, so that no
// rounding comes between). -1: the search frame is hidden.
void TestLeadList::layoutRules_data() {
    // The window's outer size (frame included) and where the rules put the grid's bottom and the frames, in
    // twips; frame2Top -1 where the search frame is hidden.
    QTest::addColumn<bool>("filter");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("gridSize");
    QTest::addColumn<int>("frame1Top");
    QTest::addColumn<int>("frame2Top");
    // With the search frame hidden, the grid is 350 narrower and 1790 lower than the window, and
    // Frame1 starts 1100 above its bottom: 6780 - 350 = 6430, 6465 - 1790 = 4675, 6465 - 1100 =
    // 5365.
    QTest::newRow("show all, design size") << false << QSize(6780, 6465) << QSize(6430, 4675) << 5365 << -1;
    QTest::newRow("show all, larger") << false << QSize(9000, 8100) << QSize(8650, 6310) << 7000 << -1;
    // With the search frame shown, the grid gives up 3770 of the height, Frame1 starts 3000 above
    // the bottom and Frame2 2400 above it: 6465 - 3770 = 2695, 6465 - 3000 = 3465, 6465 - 2400 =
    // 4065.
    QTest::newRow("filter, design size") << true << QSize(6780, 6465) << QSize(6430, 2695) << 3465 << 4065;
    QTest::newRow("filter, larger") << true << QSize(9000, 8100) << QSize(8650, 4330) << 5100 << 5700;
}

void TestLeadList::layoutRules() {
    QFETCH(bool, filter);
    QFETCH(QSize, size);
    QFETCH(QSize, gridSize);
    QFETCH(int, frame1Top);
    QFETCH(int, frame2Top);
    LeadList* list = openList();
    if (filter) {
        click(list, "Option2");
        QVERIFY(waitForFill(list->grid()));
    }
    QVERIFY2(resizeOuter(list, size.width(), size.height()), "the platform reports no window frame");
    QWidget* grid = child(list, "ListView1");
    QWidget* frame1 = child(list, "Frame1");
    QWidget* frame2 = child(list, "Frame2");
    QCOMPARE(grid->geometry(), designedRect(QRect(0, 600, gridSize.width(), gridSize.height())));
    QCOMPARE(frame1->geometry(), designedRect(QRect(120, frame1Top, 5415, 615)));
    QCOMPARE(frame2->isVisible(), filter);
    if (filter)
        QCOMPARE(frame2->geometry(), designedRect(QRect(120, frame2Top, 5415, 1815)));
    // A window squeezed below the controls keeps the last good sizes and does not fail.
    const QSize before = grid->size();
    // By the width rule the grid would get 300 - 350 = -50 twips here, so the size set before has
    // to stay.
    QVERIFY(resizeOuter(list, 300, 300));
    QCOMPARE(grid->size(), before);
    QCOMPARE(child(list, "Option1")->pos(), QPoint(twips(360), twips(120)));
}

void TestLeadList::hiddenBoxRefreshes() {
    m_env->addLead("Ann");
    LeadList* list = openList();
    m_env->addLead("Bob");
    child<QLineEdit>(list, "Text1")->setText("any new text");
    // Bob was added after the load, so only a new fill can show him. It must have started by the
    // time setText returns.
    QVERIFY(list->grid()->isFilling());
    QVERIFY(waitForFill(list->grid()));
    QCOMPARE(list->grid()->rowCount(), 2);
    // The same text written again (two submits within one second) refreshes all the same.
    m_env->addLead("Cy");
    // QLineEdit emits no textChanged when setText brings the text it already holds, so this goes
    // through writeRefreshBox.
    list->writeRefreshBox("any new text");
    QVERIFY(waitForFill(list->grid()));
    QCOMPARE(list->grid()->rowCount(), 3);
}

void TestLeadList::editFillsEditor() {
    m_env->addLead("Ann");
    const qint64 id = m_env->addLead("O'Brien", "555 01", "ob@x.ie", "line one\nline two", "warm, 50%");
    LeadList* list = openList();
    QVERIFY(!WindowRegistry::instance().find<LeadEditor>());
    // The first load is ascending by ID, so row 1 is the lead added second, whose key is in id.
    list->grid()->selectRow(1);
    click(list, "Command2");
    LeadEditor* editor = WindowRegistry::instance().find<LeadEditor>();
    QVERIFY(editor);
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->tag(), QString::number(id));
    QCOMPARE(editor->fields(),
             (LeadQueries::LeadTexts{"O'Brien", "555 01", "ob@x.ie", "line one\nline two", "warm, 50%"}));
    QVERIFY(child<QRadioButton>(editor, "Option1")->isChecked());

    // An open editor keeps its choice and gets the next lead's texts.
    QTest::mouseClick(child(editor, "Option2"), Qt::LeftButton);
    list->grid()->selectRow(0);
    click(list, "Command2");
    QCOMPARE(WindowRegistry::instance().find<LeadEditor>(), editor);
    QVERIFY(child<QRadioButton>(editor, "Option2")->isChecked());
    QCOMPARE(editor->field(0), QStringLiteral("Ann"));
    // Ann has no description, so the empty text must replace the two lines left from O'Brien.
    QCOMPARE(editor->field(3), QString());
    QVERIFY(Prompt::shown().isEmpty());
}

void TestLeadList::newLeavesEditorAsItIs() {
    LeadList* list = openList();
    click(list, "Command3");
    LeadEditor* editor = WindowRegistry::instance().find<LeadEditor>();
    QVERIFY(editor);
    QVERIFY(editor->isVisible());
    editor->setTag("42");
    editor->setField(1, "555");
    QTest::mouseClick(child(editor, "Option2"), Qt::LeftButton);
    // Command3 on an open editor shows the same one and leaves tag, texts and choice alone,
    // whereas Command2 overwrites the texts.
    click(list, "Command3");
    QCOMPARE(WindowRegistry::instance().find<LeadEditor>(), editor);
    QCOMPARE(editor->tag(), QStringLiteral("42"));
    QCOMPARE(editor->field(1), QStringLiteral("555"));
    QVERIFY(child<QRadioButton>(editor, "Option2")->isChecked());
}

void TestLeadList::unreachableDatabaseIsReported() {
    QTemporaryDir elsewhere;
    // Points to a folder that is never created inside the temporary one. It must be set before
    // openList, whose first fill is the one that fails.
    Session::instance().databaseFolder = elsewhere.path() + QStringLiteral("/gone");
    LeadList* list = openList();
    QCOMPARE(Prompt::shown().size(), 1);
    QVERIFY2(Prompt::lastShown().contains("gone"), qPrintable(Prompt::lastShown()));
    QCOMPARE(list->grid()->rowCount(), 0);
    // The window stays usable: Refresh reports again instead of failing silently.
    click(list, "Command4");
    QVERIFY(waitForFill(list->grid()));
    QCOMPARE(Prompt::shown().size(), 2);
    QVERIFY(list->isVisible());
}

// The window's title and its state before any click: the four commands lie in the button frame, the search boxes
// in the search frame.
void TestLeadList::opensAsDesigned() {
    LeadList* list = openList();
    QCOMPARE(list->windowTitle(), QStringLiteral("Short Lead List - https://www.example.com"));
    QCOMPARE(child<QGroupBox>(list, "Frame2")->title(), QStringLiteral("Search By:"));
    for (const char* name : {"Command1", "Command2", "Command3", "Command4"})
        QVERIFY2(child(list, name)->parentWidget()->objectName() == QLatin1String("Frame1"), name);
    // The name is passed as the failure message too, so that a failing pass of the loop tells
    // which control is misplaced.
    for (const char* name : {"Command5", "Text2", "Text3", "Text4", "Text5", "Text7", "Label1"})
        QVERIFY2(child(list, name)->parentWidget()->objectName() == QLatin1String("Frame2"), name);
    QCOMPARE(child(list, "Text1")->parentWidget(), list);
}

// Widgets need the QApplication that this main creates. The moc file is included below because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestLeadList)
#include "tst_leadlist.moc"
