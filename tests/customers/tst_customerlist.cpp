/*
 * Drives the customer list window through its real widgets and checks what the grid, the message
 * prompts and the database hold afterwards. A test stores its customers and notes through the
 * environment first, opens the window with openList, works the controls by mouse and keyboard, and
 * waits for the grid to fill before reading it. Functions ending in _data supply the rows for the
 * test of the same name. The window registry, the session and the prompt log are reached as shared
 * state, so a test sets a session value or queues an answer before the action that needs it.
 */
#include "CustomerFixtures.h"
#include "customers/CustomerEditor.h"
#include "customers/CustomerList.h"
#include "data/DatabaseError.h"
#include "kit/ListCommands.h"
#include "kit/Prompt.h"
#include "kit/RecordGrid.h"
#include "kit/Twips.h"
#include "kit/WindowRegistry.h"
#include "settings/Session.h"
#include "support/FoldingPairs.h"
#include "support/OuterSize.h"
#include "support/TestEnvironment.h"
#include "support/WindowDriving.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace bv;
using namespace bv::test;

namespace {

// The first names of the listed customers, in grid order.
QStringList firstNames(const RecordGrid* grid) {
    // Column 0 is the id, so the first name is column 1, both when everyone is listed and when the
    // filter runs.
    return gridColumn(grid, 1);
}

} // namespace

class TestCustomerList : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds its work by looking through the private slots: these three names are hooks, a
    // name ending in _data feeds its partner, and the others run as tests. Helpers such as
    // openList therefore stay in the plain private section.
    void initTestCase();
    void init();
    void cleanup();
    void opensAsDesigned();

    void opensWithAllCustomers();
    void showNotesListsOneRowPerNote();
    void filter_data();
    void filter();
    void filterEachBox_data();
    void filterEachBox();
    void filterSpellsOutLetters_data();
    void filterSpellsOutLetters();
    void filterWithNotes();
    void filterSortIsIndependent();
    void filterPanelTabOrder();
    void failedQueryIsShown();
    void editWithoutSelectionKeepsTheHandedCustomer();
    void editHandsCustomerToEditor();
    void editWhileEditorOpenKeepsItsCustomer();
    void newOpensEditorToAdd();
    void deleteRemovesCustomerButNotNotes();
    void deleteRemovesOnlyTheChosenRow();
    void signalBoxRunsRefresh();
    void resizeRule_data();
    void resizeRule();
    void fontSize_data();
    void fontSize();
    void hundredThousandCustomers();

private:
    CustomerList* openList();
    // Holds a value only between init and cleanup, so test bodies may use it without a check, but
    // _data functions must not.
    std::unique_ptr<TestEnvironment> m_env;
};

void TestCustomerList::initTestCase() {
    // Fixes the default locale, so that text formatted through it does not vary with the machine
    // running the tests.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Runs before each test and again before each data row, so no row builds on customers added by the
// one before.
void TestCustomerList::init() {
    m_env = std::make_unique<TestEnvironment>();
}

// Qt Test calls this even when a check has failed and left the test early, so the environment is
// gone before the next init.
void TestCustomerList::cleanup() {
    m_env.reset();
}

// Returns the window after its opening fill has ended. Customers meant to be in that first fill
// must be stored before the call.
CustomerList* TestCustomerList::openList() {
    auto* list = WindowRegistry::instance().show<CustomerList>();
    // A failed wait only warns, because QVERIFY contains a bare return and cannot be used in a
    // function that returns a pointer. The checks in the calling test then decide the outcome.
    if (!waitForFill(list->grid()))
        qWarning("the list did not finish filling");
    return list;
}

void TestCustomerList::opensWithAllCustomers() {
    const qint64 a = m_env->addCustomer("Anna", "Lind");
    const qint64 b = m_env->addCustomer("Bo", "Ek");
    CustomerList* list = openList();
    RecordGrid* grid = list->grid();
    QCOMPARE(gridKeys(grid), keysOf({a, b}));
    // The key column is named as the engine spells the column.
    QStringList headers = gridHeaders(grid);
    // Taking the id header off here leaves the 19 visible names for the next comparison, 20
    // columns in all.
    QCOMPARE(headers.takeFirst().toLower(), QStringLiteral("id"));
    QCOMPARE(headers, (QStringList{"First Name", "Last Name", "Phone 1", "Phone 2", "Fax Line", "Mobile #", "Company",
                                   "Web Site", "Email 1", "Email 2", "Address1", "Address2", "City", "State",
                                   "Zip Code", "Country", "Note", "Memo", "Date"}));
    // The id column stays in the grid, because rows are identified by it, but is only one twip
    // wide. Column 19 is the last one, Date.
    QCOMPARE(grid->horizontalHeader()->sectionSize(0), twips(1));
    QCOMPARE(grid->horizontalHeader()->sectionSize(19), twips(2100));
}

void TestCustomerList::showNotesListsOneRowPerNote() {
    const qint64 a = m_env->addCustomer("Anna", "Lind");
    const qint64 b = m_env->addCustomer("Bo", "Ek");
    m_env->addNote(a, "call", "about prices", "misc 1");
    m_env->addNote(a, "visit");
    m_env->addNote(a, "mail");
    CustomerList* list = openList();
    RecordGrid* grid = list->grid();
    QTest::mouseClick(child<QCheckBox>(list, "Check1"), Qt::LeftButton);
    QCOMPARE(grid->rowCount(), 2); // the box alone runs nothing
    QCOMPARE(grid->columnCount(), 20);

    QTest::mouseClick(child<QPushButton>(list, "Command1"), Qt::LeftButton);
    QVERIFY(waitForFill(grid));
    // The 20 customer columns are followed by three from the notes. The comparison below starts at
    // index 19, so it also shows that Date still comes just before them.
    QCOMPARE(grid->columnCount(), 23);
    QCOMPARE(gridHeaders(grid).mid(19), (QStringList{"Date", "Note Name", "Note Description", "Misc Information"}));
    // Re Fresh after the opening asked for column 1 again: descending, so Bo comes first.
    QCOMPARE(gridKeys(grid), keysOf({b, a, a, a}));
    // Bo has no notes but still gets one row, with the note columns empty. Anna gets one row for
    // each of her three notes, which makes four rows.
    QCOMPARE(grid->text(0, 20), QString());
    QCOMPARE(grid->text(0, 21), QString());
    QStringList names = gridColumn(grid, 20).mid(1);
    // The order of the notes within one customer is not fixed, so the names are sorted before
    // comparing, and the row of "call" is looked up instead of assumed.
    names.sort();
    QCOMPARE(names, (QStringList{"call", "mail", "visit"}));
    const int call = int(gridColumn(grid, 20).indexOf("call"));
    QCOMPARE(grid->text(call, 21), QStringLiteral("about prices"));
    QCOMPARE(grid->text(call, 22), QStringLiteral("misc 1"));
}

void TestCustomerList::filter_data() {
    // The index is the number at the end of the box's object name: "11=York" types York into
    // Text1_11. Expected names stand in the order in which filter() adds the customers.
    QTest::addColumn<QStringList>("typed"); // "box index=text"
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("nothing typed lists everyone")
        << QStringList{} << QStringList{"Anna", "Dan", "Joanne", "Bob", "Cecilia"};
    QTest::newRow("an in First Name") << QStringList{"0=an"} << QStringList{"Anna", "Dan", "Joanne"};
    // Filled boxes must all match. Joanne contains "an" but lives in Boston, and Bob's Yorkton
    // contains "York" but his name has no "an", so Anna and Dan remain.
    QTest::newRow("an and York") << QStringList{"0=an", "11=York"} << QStringList{"Anna", "Dan"};
    // Dan's 12345 and Joanne's 01234 both contain 1234, so a search for part of the value would
    // list three people here.
    QTest::newRow("zip code must be equal") << QStringList{"13=1234"} << QStringList{"Anna"};
    // A single blank counts as text to look for and is not trimmed away. Only "Van Dyke" has a
    // blank in the last name.
    QTest::newRow("lone blank in Last Name") << QStringList{"1= "} << QStringList{"Joanne"};
    QTest::newRow("quote in Last Name") << QStringList{"1=O'Brien"} << QStringList{"Dan"};
    // Ignoring case has to reach beyond ASCII here: the typed Ü must find the stored ü.
    QTest::newRow("capitals and umlaut") << QStringList{"1=MÜLLER"} << QStringList{"Bob"};
    QTest::newRow("Company") << QStringList{"19=acme"} << QStringList{"Anna", "Bob"};
    QTest::newRow("Web Site") << QStringList{"6=example.org"} << QStringList{"Anna"};
    // Anna is the only first name with two letters a, so "a%a" can match nobody else.
    QTest::newRow("typed percent is a wildcard") << QStringList{"0=a%a"} << QStringList{"Anna"};
    QTest::newRow("semicolon and quotes stay text") << QStringList{"0=';drop table ContactInfo;--"} << QStringList{};
    QTest::newRow("nobody") << QStringList{"0=zzz"} << QStringList{};
}

void TestCustomerList::filter() {
    QFETCH(QStringList, typed);
    QFETCH(QStringList, expected);
    m_env->addCustomer({{"FirstName", "Anna"},
                        {"LastName", "Lind"},
                        {"City", "New York"},
                        {"ZipCodesF", "1234"},
                        {"Company", "Acme Tools"},
                        {"SiteF", "anna.example.org"}});
    m_env->addCustomer({{"FirstName", "Dan"}, {"LastName", "O'Brien"}, {"City", "York"}, {"ZipCodesF", "12345"}});
    m_env->addCustomer({{"FirstName", "Joanne"}, {"LastName", "Van Dyke"}, {"City", "Boston"}, {"ZipCodesF", "01234"}});
    m_env->addCustomer({{"FirstName", "Bob"}, {"LastName", "Müller"}, {"City", "Yorkton"}, {"Company", "acme"}});
    m_env->addCustomer({{"FirstName", "Cecilia"}, {"LastName", "Smith"}, {"City", "Paris"}});

    CustomerList* list = openList();
    for (const QString& pair : typed) {
        // The split is at the first equals sign and the rest is taken untrimmed, so "1= " yields
        // box 1 and one blank.
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        typeText(child<QLineEdit>(list, QStringLiteral("Text1_") + pair.left(eq)), pair.mid(eq + 1));
    }
    // The boxes are filled while the filter frame is still hidden. Choosing Option2 shows the
    // frame and runs the filter at once with what the boxes hold, so the typing has to come first.
    QTest::mouseClick(child<QRadioButton>(list, "Option2"), Qt::LeftButton);
    QVERIFY(waitForFill(list->grid()));
    QVERIFY(!child<QWidget>(list, "Frameqqqq")->isHidden());
    QCOMPARE(firstNames(list->grid()), expected);
    QVERIFY(Prompt::shown().isEmpty());
    // All five customers must still be stored, which for the row with "drop table" shows that the
    // typed text was never run as a statement.
    QCOMPARE(m_env->scalar(Statement("select count(*) from ContactInfo")), QStringLiteral("5"));
}

void TestCustomerList::filterSpellsOutLetters_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("found");
    for (const FoldingPair& p : kFoldingPairs)
        QTest::newRow(p.name) << QString::fromUtf8(p.typed) << QString::fromUtf8(p.stored) << p.found;
}

// The Last Name and City boxes find a customer by any run of the value typed as the quick find takes it.
void TestCustomerList::filterSpellsOutLetters() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(bool, found);
    // The stored spelling is Pat's last name but part of Kim's city, so the two searches below
    // must find different people. A box that searched the wrong column would list the wrong one.
    m_env->addCustomer({{"FirstName", "Pat"}, {"LastName", stored}, {"City", "Oslo"}});
    m_env->addCustomer({{"FirstName", "Kim"}, {"LastName", "Other"}, {"City", QStringLiteral("Mid ") + stored}});
    m_env->addCustomer({{"FirstName", "Lee"}, {"LastName", "Third"}, {"City", "Bergen"}});

    CustomerList* list = openList();
    typeText(child<QLineEdit>(list, "Text1_1"), typed);
    QTest::mouseClick(child<QRadioButton>(list, "Option2"), Qt::LeftButton);
    QVERIFY(waitForFill(list->grid()));
    QCOMPARE(firstNames(list->grid()), found ? QStringList{"Pat"} : QStringList{});

    // Box 1 must be emptied first: filled boxes all have to match, and Pat's last name together
    // with Kim's city would find nobody.
    child<QLineEdit>(list, "Text1_1")->clear();
    typeText(child<QLineEdit>(list, "Text1_11"), typed);
    QTest::mouseClick(child<QPushButton>(list, "Command2"), Qt::LeftButton);
    QVERIFY(waitForFill(list->grid()));
    QCOMPARE(firstNames(list->grid()), found ? QStringList{"Kim"} : QStringList{});
}

void TestCustomerList::filterEachBox_data() {
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("column");
    // The box numbers do not follow the order of the columns: Phone3 is box 18 and Company is box
    // 19, while 4 and 17 do not occur.
    const std::pair<int, const char*> boxes[] = {
        {0, "FirstName"}, {1, "LastName"}, {2, "Phone1"},     {3, "Phone2"},   {18, "Phone3"},  {5, "Phone4"},
        {19, "Company"},  {6, "SiteF"},    {7, "Email1f"},    {8, "Email2f"},  {9, "Address1"}, {10, "Address2"},
        {11, "City"},     {12, "State"},   {13, "ZipCodesF"}, {14, "Country"}, {15, "NoteF"},   {16, "Memof"},
    };
    for (const auto& [box, column] : boxes)
        QTest::newRow(column) << box << QString::fromLatin1(column);
}

void TestCustomerList::filterEachBox() {
    QFETCH(int, box);
    QFETCH(QString, column);
    std::map<QString, QString> target;
    std::map<QString, QString> other;
    // Each value contains the name of its own column, such as "Tgt City x". Typing "gt city" into
    // a box that searched any other column would therefore find nothing.
    for (const QString& c : customerColumns()) {
        target[c] = QStringLiteral("Tgt ") + c + QStringLiteral(" x");
        other[c] = QStringLiteral("Oth ") + c + QStringLiteral(" x");
    }
    std::map<QString, QString> third = other;
    third[QStringLiteral("FirstName")] = QStringLiteral("Third");
    m_env->addCustomer(other);
    // The wanted customer is added between two others, so listing just the first or the last row
    // would not pass.
    const qint64 wanted = m_env->addCustomer(target);
    m_env->addCustomer(third);

    CustomerList* list = openList();
    // The zip code box needs the whole value; every other box finds a part of it, without regard to case.
    const QString typed = column == QLatin1String("ZipCodesF") ? QStringLiteral("tgt zipcodesf x")
                                                               : QStringLiteral("gt ") + column.toLower();
    typeText(child<QLineEdit>(list, QStringLiteral("Text1_") + QString::number(box)), typed);
    QTest::mouseClick(child<QRadioButton>(list, "Option2"), Qt::LeftButton);
    QVERIFY(waitForFill(list->grid()));
    QCOMPARE(gridKeys(list->grid()), keysOf({wanted}));
}

void TestCustomerList::filterWithNotes() {
    const qint64 smith = m_env->addCustomer("Sam", "Smith");
    m_env->addCustomer("Ann", "Smithers");
    m_env->addCustomer("Bo", "Ek");
    m_env->addNote(smith, "first note");
    m_env->addNote(smith, "second note");
    CustomerList* list = openList();
    QTest::mouseClick(child<QCheckBox>(list, "Check1"), Qt::LeftButton);
    typeText(child<QLineEdit>(list, "Text1_1"), "Smith");
    QTest::mouseClick(child<QRadioButton>(list, "Option2"), Qt::LeftButton);
    RecordGrid* grid = list->grid();
    QVERIFY(waitForFill(grid));
    // Every column of both tables under the database's own names, customers' first.
    const QStringList headers = gridHeaders(grid);
    // Here all seven columns of the notes table follow the 20 customer columns, so the note's name
    // is at index 21, not at 20 as in the unfiltered list.
    QCOMPARE(headers.size(), 20 + 7);
    QCOMPARE(headers.first().toLower(), QStringLiteral("id"));
    QCOMPARE(headers.at(1), QStringLiteral("FirstName"));
    QCOMPARE(headers.at(21), QStringLiteral("LeadName2"));
    // Smith matches with two notes and gives two rows. Smithers contains "Smith", has no notes and
    // gives one row with an empty note name.
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(gridColumn(grid, 2), (QStringList{"Smith", "Smith", "Smithers"}));
    QStringList notes = gridColumn(grid, 21).mid(0, 2);
    notes.sort();
    QCOMPARE(notes, (QStringList{"first note", "second note"}));
    QCOMPARE(gridKeys(grid).mid(0, 2), keysOf({smith, smith}));
    QCOMPARE(grid->text(2, 21), QString());
    // No column is widened in this mode.
    QCOMPARE(grid->horizontalHeader()->sectionSize(19), grid->horizontalHeader()->defaultSectionSize());
}

// Each query remembers its own last sort request: asking for the same column again turns the order
// round, and a new column starts ascending. Customer A comes before B by id, first name and last
// name alike, so the order of the keys shows only the direction.
void TestCustomerList::filterSortIsIndependent() {
    const qint64 a = m_env->addCustomer("A", "A");
    const qint64 b = m_env->addCustomer("B", "B");
    CustomerList* list = openList(); // all customers, ascending
    RecordGrid* grid = list->grid();
    auto* option1 = child<QRadioButton>(list, "Option1");
    auto* option2 = child<QRadioButton>(list, "Option2");
    auto* refresh = child<QPushButton>(list, "Command1");

    // This is the filter's first request, so it is ascending although the show-all query has
    // already run once.
    QTest::mouseClick(option2, Qt::LeftButton);
    QVERIFY(waitForFill(grid));
    QCOMPARE(gridKeys(grid), keysOf({a, b}));
    // Re Fresh repeats whichever query is in use. With the filter on, this is the filter's second
    // request, and the frame stays visible.
    QTest::mouseClick(refresh, Qt::LeftButton);
    QVERIFY(waitForFill(grid));
    QCOMPARE(gridKeys(grid), keysOf({b, a}));
    QVERIFY(!child<QWidget>(list, "Frameqqqq")->isHidden());
    // The show-all query goes on from its own last request (column 1 once): descending now.
    QTest::mouseClick(option1, Qt::LeftButton);
    QVERIFY(waitForFill(grid));
    QCOMPARE(gridKeys(grid), keysOf({b, a}));
    QVERIFY(child<QWidget>(list, "Frameqqqq")->isHidden());
    // The Filter button runs the filter; the third header is the last name.
    QTest::mouseClick(option2, Qt::LeftButton);
    QVERIFY(waitForFill(grid));
    // Header positions count from 0, so 2 is the last name. The "column 1" of the sort requests
    // counts from 1 and is the id.
    clickHeader(grid, 2);
    QVERIFY(waitForFill(grid));
    QCOMPARE(gridKeys(grid), keysOf({a, b}));
    clickHeader(grid, 2);
    QVERIFY(waitForFill(grid));
    QCOMPARE(gridKeys(grid), keysOf({b, a}));
    QTest::mouseClick(child<QPushButton>(list, "Command2"), Qt::LeftButton);
    QVERIFY(waitForFill(grid));
    QCOMPARE(gridKeys(grid), keysOf({a, b}));
}

void TestCustomerList::filterPanelTabOrder() {
    CustomerList* list = openList();
    QTest::mouseClick(child<QRadioButton>(list, "Option2"), Qt::LeftButton);
    QVERIFY(waitForFill(list->grid()));
    QWidget* at = child<QLineEdit>(list, "Text1_0");
    QStringList visited;
    // Nineteen stops are the 18 text boxes and the Filter button.
    for (int i = 0; i < 19; ++i) {
        visited.append(at->objectName());
        at = at->nextInFocusChain();
        // The focus chain also runs through widgets that cannot take the focus or are not shown,
        // so those are skipped. The chain is a ring, and the loop ends because the boxes
        // themselves qualify.
        while (at->focusPolicy() == Qt::NoFocus || !at->isVisibleTo(list))
            at = at->nextInFocusChain();
    }
    QCOMPARE(visited, (QStringList{"Text1_0", "Text1_1", "Text1_18", "Text1_5", "Text1_16", "Text1_9", "Text1_10",
                                   "Text1_13", "Text1_14", "Text1_19", "Text1_2", "Text1_3", "Text1_6", "Text1_7",
                                   "Text1_11", "Text1_12", "Text1_15", "Text1_8", "Command2"}));
}

void TestCustomerList::failedQueryIsShown() {
    m_env->addCustomer("Anna", "Lind");
    // Has to be a named object: it must last until the end of the test, so that both the trial
    // query and the window meet the missing table.
    const TableAway away(*m_env, "ContactInfo");
    QString expected;
    // Runs the same kind of query by hand to learn the engine's own message, so the test need not
    // fix its wording. Only the first line is kept, as the prompt may go on after it.
    try {
        Connection c = m_env->connection();
        c.open();
        c.query(Statement("select * from ContactInfo"));
    } catch (const DatabaseError& error) {
        expected = error.description().section('\n', 0, 0);
    }
    // Without this check a query that did not fail would go unnoticed, because every text starts
    // with an empty one.
    QVERIFY(!expected.isEmpty());
    CustomerList* list = openList();
    QCOMPARE(Prompt::shown().size(), 1);
    QVERIFY2(Prompt::lastShown().startsWith(expected), qPrintable(Prompt::lastShown()));
    QCOMPARE(list->grid()->rowCount(), 0);
    // The window stays usable.
    QTest::mouseClick(child<QPushButton>(list, "Command3"), Qt::LeftButton);
    QCOMPARE(Prompt::lastShown(),
             QStringLiteral("You should select the recored you want to modify before clicking edit"));
}

// The customer handed to the editor before stays handed when Edit finds no chosen row.
void TestCustomerList::editWithoutSelectionKeepsTheHandedCustomer() {
    m_env->addCustomer("Anna", "Lind");
    // Set before the window opens, so neither the opening nor the Edit click may change it.
    Session::instance().selectedCustomerID = 7;
    CustomerList* list = openList();
    QTest::mouseClick(child<QPushButton>(list, "Command3"), Qt::LeftButton);
    QCOMPARE(Session::instance().selectedCustomerID, qint64(7));
}

void TestCustomerList::editHandsCustomerToEditor() {
    m_env->addCustomer("Anna", "Lind");
    // Beyond what a 16-bit key could hold.
    const qint64 big = m_env->addCustomer({{"FirstName", "Zed"}, {"LastName", "Far"}}, 40000);
    CustomerList* list = openList();
    // The list opens in ascending order of id, so row 1 is Zed with key 40000.
    clickRow(list->grid(), 1);
    QTest::mouseClick(child<QPushButton>(list, "Command3"), Qt::LeftButton);
    QCOMPARE(Session::instance().selectedCustomerID, big);
    auto* editor = WindowRegistry::instance().find<CustomerEditor>();
    QVERIFY(editor);
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->tag(), QStringLiteral("40000"));
    QCOMPARE(editor->box(0)->text(), QStringLiteral("Zed"));
    // Option4 is the checked choice when the editor opens on an existing customer. Option3 is
    // checked when it opens to add one, as newOpensEditorToAdd shows.
    QVERIFY(child<QRadioButton>(editor, "Option4")->isChecked());
    QVERIFY(Prompt::shown().isEmpty());

    // Nothing resets the hand-over: New with the editor closed in between opens the same customer again.
    editor->close();
    // An object given to deleteLater lives on until its event is handled. Sending those events now
    // keeps find from returning the closed editor below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::mouseClick(child<QPushButton>(list, "Command4"), Qt::LeftButton);
    editor = WindowRegistry::instance().find<CustomerEditor>();
    QVERIFY(editor);
    QCOMPARE(editor->box(1)->text(), QStringLiteral("Far"));
    QVERIFY(child<QRadioButton>(editor, "Option4")->isChecked());
}

void TestCustomerList::editWhileEditorOpenKeepsItsCustomer() {
    const qint64 a = m_env->addCustomer("Anna", "Lind");
    const qint64 b = m_env->addCustomer("Bo", "Ek");
    CustomerList* list = openList();
    auto* edit = child<QPushButton>(list, "Command3");
    clickRow(list->grid(), 0);
    QTest::mouseClick(edit, Qt::LeftButton);
    auto* editor = WindowRegistry::instance().find<CustomerEditor>();
    QVERIFY(editor);
    clickRow(list->grid(), 1);
    QTest::mouseClick(edit, Qt::LeftButton);
    // The second click does hand over Bo, but the editor already open is the same window as before
    // and goes on showing Anna.
    QCOMPARE(Session::instance().selectedCustomerID, b);
    QCOMPARE(WindowRegistry::instance().find<CustomerEditor>(), editor);
    QCOMPARE(editor->tag(), QString::number(a));
    QCOMPARE(editor->box(0)->text(), QStringLiteral("Anna"));
}

// Relies on no customer being handed over when the test starts. With one in the session, New would
// open that customer, as editHandsCustomerToEditor shows.
void TestCustomerList::newOpensEditorToAdd() {
    CustomerList* list = openList();
    QTest::mouseClick(child<QPushButton>(list, "Command4"), Qt::LeftButton);
    auto* editor = WindowRegistry::instance().find<CustomerEditor>();
    QVERIFY(editor);
    QVERIFY(child<QRadioButton>(editor, "Option3")->isChecked());
}

void TestCustomerList::deleteRemovesCustomerButNotNotes() {
    const qint64 a = m_env->addCustomer("Anna", "Lind");
    const qint64 b = m_env->addCustomer("Bo", "Ek");
    m_env->addNote(a, "kept");
    CustomerList* list = openList();
    clickRow(list->grid(), 0);
    // The answer must be queued before the click, because the question is asked while the click is
    // being handled.
    Prompt::queueAnswer(Prompt::Answer::Yes);
    QTest::mouseClick(child<QPushButton>(list, "Command5"), Qt::LeftButton);
    QCOMPARE(gridKeys(list->grid()), keysOf({b}));
    QVERIFY(!list->grid()->isFilling()); // the list is not filled again
    QCOMPARE(m_env->rows(Statement("select id from ContactInfo")), keysOf({b}));
    // The note is looked up by the deleted customer's id, which it still carries.
    QCOMPARE(m_env->rows(Statement("select LeadName2 from LeadInfo where ContactID = ?").bind(a)), QStringList{"kept"});
}

// One customer with three notes fills three rows that share a key. Deleting from the middle row
// takes the customer out of the database but only that row out of the grid, leaving two.
void TestCustomerList::deleteRemovesOnlyTheChosenRow() {
    const qint64 a = m_env->addCustomer("Anna", "Lind");
    for (const char* note : {"one", "two", "three"})
        m_env->addNote(a, note);
    CustomerList* list = openList();
    QTest::mouseClick(child<QCheckBox>(list, "Check1"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(list, "Command1"), Qt::LeftButton);
    QVERIFY(waitForFill(list->grid()));
    QCOMPARE(list->grid()->rowCount(), 3);
    clickRow(list->grid(), 1);
    Prompt::queueAnswer(Prompt::Answer::Yes);
    QTest::mouseClick(child<QPushButton>(list, "Command5"), Qt::LeftButton);
    QCOMPARE(list->grid()->rowCount(), 2);
    QCOMPARE(m_env->scalar(Statement("select count(*) from ContactInfo")), QStringLiteral("0"));
}

void TestCustomerList::signalBoxRunsRefresh() {
    const qint64 a = m_env->addCustomer("Anna", "Lind");
    CustomerList* list = openList();
    QLineEdit* signal = list->refreshBox();
    QCOMPARE(signal->objectName(), QStringLiteral("Textqqqq"));
    QVERIFY(signal->isHidden());
    QCOMPARE(signal->text(), QStringLiteral("Text2"));
    const qint64 b = m_env->addCustomer("Bo", "Ek");
    // Setting the text from code is enough to start a refresh. QLineEdit reports a change only
    // when the new text differs, so it must not be "Text2" again.
    signal->setText("3/4/2026 2:05:09 PM");
    // Checked before any waiting: the fill must already be under way when setText returns.
    QVERIFY(list->grid()->isFilling());
    QVERIFY(waitForFill(list->grid()));
    // The refresh is column 1 asked a second time: descending.
    QCOMPARE(gridKeys(list->grid()), keysOf({b, a}));
}

// The resize rule's expected places, in twips, for each window size (sizes in whole pixels at 96 DPI, so that
// no rounding comes between). -1: the grid keeps the size it had.
void TestCustomerList::resizeRule_data() {
    // The window's outer size (frame included) and what the rule makes of it, all in twips; -1: as it was.
    // Sizes are whole pixels at 96 DPI (15 twips each).
    QTest::addColumn<QSize>("windowSize");
    // The grid is 350 twips narrower and 1500 lower than the window, and the frame's top is the
    // window's height less 2755. For 9990 x 6000 this gives 9640 x 4500 and 3245.
    QTest::addColumn<QSize>("gridSize");
    QTest::addColumn<int>("frameTop");
    QTest::newRow("designed size") << QSize(12165, 4935) << QSize(11815, 3435) << 2180;
    QTest::newRow("9990 x 6000") << QSize(9990, 6000) << QSize(9640, 4500) << 3245;
    // 1395 less 1500 would be a negative height, so the grid keeps its height while its width
    // still follows. The frame moves all the same, to 1395 - 2755 = -1360.
    QTest::newRow("1395 high") << QSize(9990, 1395) << QSize(9640, -1) << -1360;
    // 300 less 350 is negative, so here the width is kept and the height follows.
    QTest::newRow("narrower than the margin") << QSize(300, 6000) << QSize(-1, 4500) << 3245;
}

// The rule measures from the window's outer edges: the grid and the filter frame end as far above the
// window's bottom edge after every resize.
void TestCustomerList::resizeRule() {
    QFETCH(QSize, windowSize);
    QFETCH(QSize, gridSize);
    QFETCH(int, frameTop);
    CustomerList* list = openList();
    RecordGrid* grid = list->grid();
    QWidget* frame = child<QWidget>(list, "Frameqqqq");
    // Taken before the resize, as the expected value for a side marked -1.
    const QSize before = grid->size();
    QVERIFY2(resizeOuter(list, windowSize.width(), windowSize.height()), "the platform reports no window frame");
    QCOMPARE(grid->pos(), QPoint(twips(120), twips(600)));
    // Width and height are decided separately, so one may keep its old value while the other
    // changes.
    QCOMPARE(grid->width(), gridSize.width() < 0 ? before.width() : twips(gridSize.width()));
    QCOMPARE(grid->height(), gridSize.height() < 0 ? before.height() : twips(gridSize.height()));
    QCOMPARE(frame->pos(), QPoint(twips(120), twips(frameTop)));
}

void TestCustomerList::fontSize_data() {
    QTest::addColumn<int>("setting");
    QTest::addColumn<bool>("applied");
    QTest::newRow("14") << 14 << true;
    QTest::newRow("0 keeps the design") << 0 << false;
    QTest::newRow("negative keeps the design") << -3 << false;
}

void TestCustomerList::fontSize() {
    QFETCH(int, setting);
    QFETCH(bool, applied);
    // Must be set before openList, since the grid's font is checked right after the window opens.
    Session::instance().fontSizeSetting = qint16(setting);
    // One customer is needed so that row 0 exists when its height is measured.
    m_env->addCustomer("Anna", "Lind");
    CustomerList* list = openList();
    if (applied) {
        QCOMPARE(list->grid()->font().pointSize(), setting);
        QVERIFY(list->grid()->rowHeight(0) >= QFontMetrics(list->grid()->font()).height());
    } else {
        // The grid keeps the window's designed font.
        QCOMPARE(list->grid()->font(), list->font());
    }
}

void TestCustomerList::hundredThousandCustomers() {
    constexpr int count = 100000;
    // The recursive query counts i from 1 to 100000 inside the database. As 7919 shares no factor
    // with 100000, the last names take each number from 0 to 99999 exactly once, in scattered
    // order: i = 1 gives Last7919, i = 2 gives Last15838 and i = 100000 gives Last0.
    m_env->execute(Statement(
        QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                       "insert into ContactInfo (FirstName, LastName, Phone1, Email1f, City, ZipCodesF, Modified) "
                       "select 'First' || i, 'Last' || ((i * 7919) % %1), '555-' || i, 'c' || i || '@example.com', "
                       "'City ' || (i % 97), i % 1000, '2026-03-04T14:05:09' from n")
            .arg(count)));
    CustomerList* list = openList();
    RecordGrid* grid = list->grid();
    QCOMPARE(grid->rowCount(), count);
    QCOMPARE(grid->key(0), QStringLiteral("1"));
    // Shows that the opening order is by id as a number. Sorted by first name as text, First99999
    // would be last instead of First100000.
    QCOMPARE(grid->key(count - 1), QString::number(count));

    clickHeader(grid, 2); // Last Name, ascending as text
    QVERIFY(waitForFill(grid));
    QCOMPARE(grid->rowCount(), count);
    QCOMPARE(grid->text(0, 2), QStringLiteral("Last0"));
    clickHeader(grid, 2);
    QVERIFY(waitForFill(grid));
    QCOMPARE(grid->text(0, 2), QStringLiteral("Last99999"));

    typeText(child<QLineEdit>(list, "Text1_0"), "first1234");
    QTest::mouseClick(child<QRadioButton>(list, "Option2"), Qt::LeftButton);
    QVERIFY(waitForFill(grid));
    // First1234 and First12340 to First12349.
    QCOMPARE(grid->rowCount(), 11);
    QCOMPARE(grid->text(0, 1), QStringLiteral("First1234"));
}

// The window's title and its state before any click.
void TestCustomerList::opensAsDesigned() {
    CustomerList* list = openList();
    QCOMPARE(list->windowTitle(), QStringLiteral("Customer List"));
    QVERIFY(child<QRadioButton>(list, "Option1")->isChecked());
    QVERIFY(!child<QCheckBox>(list, "Check1")->isChecked());
    QVERIFY(list->filterFrame()->isHidden());
    QCOMPARE(list->refreshBox()->parentWidget(), list);
    // The boxes and the Filter button belong to the frame, so hiding it hides them too. The
    // refresh box hangs directly on the window and is hidden on its own.
    QCOMPARE(child(list, "Text1_0")->parentWidget(), list->filterFrame());
    QCOMPARE(child(list, "Command2")->parentWidget(), list->filterFrame());
}

// A Q_OBJECT class defined in a .cpp file needs its generated moc code included in that same file,
// after the class.
QTEST_MAIN(TestCustomerList)
#include "tst_customerlist.moc"
