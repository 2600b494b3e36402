// The Find window driven as the user drives it: typing into its box, the grouped results, the arrow keys and
// Enter or a double click opening the record in its editor, Ctrl+F from another window, and the index built in
// the background with its progress shown.
#include "app/FindWindow.h"
#include "app/MainMenu.h"
#include "customers/CustomerEditor.h"
#include "find/FindIndex.h"
#include "find/FindIndexBuild.h"
#include "kit/WindowRegistry.h"
#include "leads/LeadEditor.h"
#include "leads/LeadList.h"
#include "notes/CustomerPicker.h"
#include "notes/NoteEditor.h"
#include "settings/Session.h"
#include "settings/SettingsStore.h"
#include "support/TestEnvironment.h"
#include "support/WindowDriving.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

using namespace bv;
using namespace bv::test;

// Every test starts from the records that init() writes and ends with cleanup(). The window
// belongs to the registry and m_find merely points at it, so a test must set m_find, through
// openFind() or a registry lookup, before it calls type(), lines(), box() or results().
class TestFindWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void resultsAreGroupedAndMarked_data();
    void resultsAreGroupedAndMarked();
    void spelledOutLettersAreMarked_data();
    void spelledOutLettersAreMarked();
    void keysAndDoubleClickOpenTheRecord_data();
    void keysAndDoubleClickOpenTheRecord();
    void customerEditorOpenOnAnotherCustomerSwitches();
    void ctrlFFromAnotherWindowOpensFind();
    void fileMenuOpensFind();
    void recordAddedElsewhereIsFoundAtNextKeystroke();
    void sameWordsAgainSearchNothingNew_data();
    void sameWordsAgainSearchNothingNew();
    void failedSearchShowsItsCause();
    void indexIsBuiltInTheBackgroundWithProgress();
    void startUpBuildsTheIndex();
    void manyChangedRecordsAreTakenInAfterASearch();

private:
    FindWindow* openFind();
    // Types into the box and waits until the search of the whole text has shown its results or failed.
    void type(const QString& text);
    QStringList lines() const;
    QLineEdit* box() const { return child<QLineEdit>(m_find, QStringLiteral("FindBox")); }
    QTreeView* results() const { return child<QTreeView>(m_find, QStringLiteral("FindResults")); }
    void dropIndex() const;

    std::unique_ptr<TestEnvironment> m_env;
    FindWindow* m_find = nullptr;
    qint64 m_ana = 0, m_anaNote = 0, m_nuria = 0;
};

// Qt Test runs this before every test and every data row. Ana Núñez is the customer the searches
// should find; Anna Nunes is a near miss in name, phone and town, so a match that is too loose
// raises the count in "Customers (1)".
void TestFindWindow::init() {
    m_env = std::make_unique<TestEnvironment>();
    m_ana = m_env->addCustomer("Ana", "Núñez", "(0349) 551-2", "ana@example.com", "Kraków");
    m_env->addCustomer("Anna", "Nunes", "0349 77", {}, "Lisboa");
    // The note holds Núñez but no Kraków, which lets a search for both words leave it out. Its
    // last argument is the customer text that the note editor's picker is later expected to show.
    m_anaNote = m_env->addNote(m_ana, "Send brochure", "wants the spring prices", "call at 9", "Ana, Núñez,");
    // The lead carries Kraków and Núñez in one of its texts and not in its name, so finding it by
    // these words shows that more than the name is searched.
    m_nuria = m_env->addLead("Núria Puig", "022 13-45", "nuria@example.com", "Kraków fair, met Núñez", "Hot");
}

void TestFindWindow::cleanup() {
    // init() does not set this pointer, so it is emptied here; otherwise the next test would begin
    // with the window of the one before.
    m_find = nullptr;
    m_env.reset();
}

FindWindow* TestFindWindow::openFind() {
    m_find = WindowRegistry::instance().show<FindWindow>();
    return m_find;
}

// Adds to what the box already holds: "zielin" followed by "s" searches for "zielins". A test that
// wants a fresh text clears the box first. The search runs on after the last key, so the results
// may be read only once isSearching() is false.
void TestFindWindow::type(const QString& text) {
    typeText(box(), text);
    QTRY_VERIFY_WITH_TIMEOUT(!m_find->isSearching(), 20000);
}

// The rows as shown: the groups' captions and the results' lines.
QStringList TestFindWindow::lines() const {
    QStringList out;
    const QAbstractItemModel* model = results()->model();
    // Captions and results are rows of one flat model. With a single hit, row 0 is the caption
    // "Customers (1)" and row 1 the customer, which is why the tests look at row 1 for the first
    // result.
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->index(r, 0).data().toString();
    return out;
}

// Takes the index out of the database so that the next build has to start from nothing. It reads
// sqlite_master, which a server does not have, so callers use it on a database file alone.
void TestFindWindow::dropIndex() const {
    // Each row comes back as type and name, such as "table FindNotes", which the loop below turns
    // into the statement "drop table FindNotes". The whole list is read before the first drop
    // changes the schema.
    const QStringList objects = m_env->rows(
        Statement("select type || ' ' || name from sqlite_master where (type = 'trigger' and name like 'Find%') "
                  "or name in ('FindContacts', 'FindNotes', 'FindLeads', 'FindIndexReady', 'FindPending')"));
    for (const QString& object : objects)
        m_env->execute(Statement(QStringLiteral("drop %1").arg(object)));
}

void TestFindWindow::resultsAreGroupedAndMarked_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("lines");
    // The text of row 1, the first result, with its hits in bold. It stays empty where nothing is
    // found, since there is no such row then.
    QTest::addColumn<QString>("marked");
    QTest::addColumn<QString>("status");

    const QString ana = QStringLiteral("Ana  ·  Núñez  ·  (0349) 551-2  ·  ana@example.com  ·  Kraków");
    const QString note =
        QStringLiteral("Send brochure  ·  wants the spring prices  ·  call at 9  ·  Ana, Núñez,  ·  for Ana Núñez");
    const QString nuria =
        QStringLiteral("Núria Puig  ·  022 13-45  ·  nuria@example.com  ·  Kraków fair, met Núñez  ·  Hot");
    // A record must hold every word typed, though the words may stand in different fields: Ana has
    // one in her name and the other in her town. The note lacks Kraków, so its group is missing
    // altogether and the status says "no notes".
    QTest::newRow("every word, without accents")
        << "nunez krakow" << QStringList{"Customers (1)", ana, "Quick Leads (1)", nuria}
        << "Ana  ·  <b>Núñez</b>  ·  (0349) 551-2  ·  ana@example.com  ·  <b>Kraków</b>"
        << "1 customer, no notes, 1 quick lead";
    QTest::newRow("one word in all three kinds")
        << "NÚÑEZ" << QStringList{"Customers (1)", ana, "Notes (1)", note, "Quick Leads (1)", nuria}
        << "Ana  ·  <b>Núñez</b>  ·  (0349) 551-2  ·  ana@example.com  ·  Kraków"
        << "1 customer, 1 note, 1 quick lead";
    // The digits typed run across the bracket, blank and dash of "(0349) 551-2". The mark reaches
    // from the first matching digit to the last and takes in the signs between them, while the
    // opening bracket before the 0 stays outside.
    QTest::newRow("phone by its digits") << "03495512" << QStringList{"Customers (1)", ana}
                                         << "Ana  ·  Núñez  ·  (<b>0349) 551-2</b>  ·  ana@example.com  ·  Kraków"
                                         << "1 customer, no notes, no quick leads";
    QTest::newRow("nothing found") << "qzxqj" << QStringList() << ""
                                   << "no customers, no notes, no quick leads";
}

void TestFindWindow::resultsAreGroupedAndMarked() {
    QFETCH(QString, typed);
    QFETCH(QStringList, lines);
    QFETCH(QString, marked);
    QFETCH(QString, status);

    openFind();
    type(typed);
    // The fetched column hides the method of the same name, hence the explicit this.
    QCOMPARE(this->lines(), lines);
    if (!marked.isEmpty())
        QCOMPARE(results()->model()->index(1, 0).data(FindWindow::MarkedRole).toString(), marked);
    QCOMPARE(child<QLabel>(m_find, "FindStatus")->text(), status);
    // Searching must leave the user's text as typed, capitals and accents included.
    QCOMPARE(box()->text(), typed);
}

void TestFindWindow::spelledOutLettersAreMarked_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("marked");
    QTest::newRow("two words") << "weiss lodz"
                               << "Jan  ·  <b>Weiß</b>  ·  <b>Łódź</b>";
    // The search reads Weiß as "weiss", and "eis" ends at the first of the two s. Half a letter
    // cannot be marked, so the mark grows to cover the whole ß.
    QTest::newRow("a word ending inside a letter's two") << "eis"
                                                         << "Jan  ·  W<b>eiß</b>  ·  Łódź";
    QTest::newRow("both letters of one") << "ss"
                                         << "Jan  ·  Wei<b>ß</b>  ·  Łódź";
    // The ó and ź are plain letters with an accent, but Unicode does not break Ł into L and a
    // mark, so dropping accents alone would not make it match "LODZ".
    QTest::newRow("accents and a stroke") << "LODZ"
                                          << "Jan  ·  Weiß  ·  <b>Łódź</b>";
}

// A letter that the search spells out with two ("ß" as "ss") is marked whole, wherever a word starts or ends
// in it.
void TestFindWindow::spelledOutLettersAreMarked() {
    QFETCH(QString, typed);
    QFETCH(QString, marked);
    // Phone and e-mail are left empty on purpose: the expected line "Jan  ·  Weiß  ·  Łódź" shows
    // that empty fields leave no separator behind.
    m_env->addCustomer(QStringLiteral("Jan"), QStringLiteral("Weiß"), {}, {}, QStringLiteral("Łódź"));
    openFind();
    type(typed);
    QCOMPARE(lines(), (QStringList{"Customers (1)", "Jan  ·  Weiß  ·  Łódź"}));
    QCOMPARE(results()->model()->index(1, 0).data(FindWindow::MarkedRole).toString(), marked);
}

void TestFindWindow::keysAndDoubleClickOpenTheRecord_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<QString>("editor");

    // Enter alone opens the customer, so the first result must already be chosen when the results
    // appear, without an arrow key.
    QTest::newRow("customer, Enter on the first result")
        << "nunez" << QList<int>{Qt::Key_Return} << false << "customer";
    // The rows are caption, Ana, caption, note, caption, lead. One Down has to go from row 1 to
    // row 3, as row 2 is the caption "Notes (1)", which opens nothing.
    QTest::newRow("note, down over the group caption")
        << "nunez" << QList<int>{Qt::Key_Down, Qt::Key_Enter} << false << "note";
    // Here Ana is row 1 and the lead row 3. Down goes to 3, the second Down stays there, Up
    // returns to 1 and the last Down reaches 3 again. If the keys wrapped round at the ends, the
    // walk would finish on Ana and open the customer editor.
    QTest::newRow("lead, down past the last and up again")
        << "krakow" << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Down, Qt::Key_Return} << false
        << "lead";
    // This word is in the note alone, so the note is row 1, the row that the test double-clicks.
    // The same holds for "puig" and the lead.
    QTest::newRow("note, double click") << "brochure" << QList<int>{} << true << "note";
    QTest::newRow("lead, double click") << "puig" << QList<int>{} << true << "lead";
}

void TestFindWindow::keysAndDoubleClickOpenTheRecord() {
    QFETCH(QString, typed);
    QFETCH(QList<int>, keys);
    QFETCH(bool, doubleClick);
    QFETCH(QString, editor);

    openFind();
    type(typed);
    // The keys go to the search box and not to the list, because the user moves through the
    // results while the cursor stays in the text.
    for (int key : keys)
        QTest::keyClick(box(), Qt::Key(key));
    if (doubleClick) {
        const QRect row = results()->visualRect(results()->model()->index(1, 0));
        // The first click of a double click chooses the row, as a user's does.
        QTest::mouseClick(results()->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(results()->viewport(), Qt::LeftButton, {}, row.center());
    }

    auto& windows = WindowRegistry::instance();
    if (editor == QLatin1String("customer")) {
        auto* customer = windows.find<CustomerEditor>();
        QVERIFY(customer && customer->isVisible());
        // Opening a customer also makes it the session's selected one; the editor's tag must name
        // the same record, as text.
        QCOMPARE(Session::instance().selectedCustomerID, m_ana);
        QCOMPARE(customer->tag(), QString::number(m_ana));
        QCOMPARE(customer->box(0)->text(), QStringLiteral("Ana"));
        QCOMPARE(customer->box(1)->text(), QStringLiteral("Núñez"));
    } else if (editor == QLatin1String("note")) {
        auto* note = windows.find<NoteEditor>();
        QVERIFY(note && note->isVisible());
        // The note's picker loads its customers in the background, so its text can be compared
        // only after that has ended.
        QVERIFY(QTest::qWaitFor([note] { return !note->picker()->isLoading(); }, 30000));
        QCOMPARE(note->tag(), QString::number(m_anaNote));
        QCOMPARE(note->noteText(0), QStringLiteral("Send brochure"));
        QCOMPARE(note->noteText(1), QStringLiteral("wants the spring prices"));
        QCOMPARE(note->noteText(2), QStringLiteral("call at 9"));
        QCOMPARE(note->picker()->itemText(1), QStringLiteral("Ana, Núñez,"));
    } else {
        auto* lead = windows.find<LeadEditor>();
        QVERIFY(lead && lead->isVisible());
        QCOMPARE(lead->tag(), QString::number(m_nuria));
        const LeadQueries::LeadTexts fields = lead->fields();
        QCOMPARE(QStringList(fields.begin(), fields.end()),
                 (QStringList{"Núria Puig", "022 13-45", "nuria@example.com", "Kraków fair, met Núñez", "Hot"}));
    }
    // Only the one editor opened.
    const int open = (windows.find<CustomerEditor>() != nullptr) + (windows.find<NoteEditor>() != nullptr) +
                     (windows.find<LeadEditor>() != nullptr);
    QCOMPARE(open, 1);
}

// An editor that is already up must load the chosen customer and not merely come to the front with
// the old one.
void TestFindWindow::customerEditorOpenOnAnotherCustomerSwitches() {
    const qint64 anna =
        m_env->rows(Statement("select ID from ContactInfo where FirstName = 'Anna'")).first().toLongLong();
    // The editor takes its customer from the session when it is shown, so the selection has to be
    // set first. The check on "Anna" below makes sure the test really starts from another
    // customer.
    Session::instance().selectedCustomerID = anna;
    WindowRegistry::instance().show<CustomerEditor>();
    QCOMPARE(WindowRegistry::instance().find<CustomerEditor>()->box(0)->text(), QStringLiteral("Anna"));

    openFind();
    // Both Ana and the lead hold this word, but customers are listed first, so Enter opens Ana.
    type(QStringLiteral("kraków"));
    QTest::keyClick(box(), Qt::Key_Return);
    auto* customer = WindowRegistry::instance().find<CustomerEditor>();
    QVERIFY(customer && customer->isVisible());
    QCOMPARE(customer->tag(), QString::number(m_ana));
    QCOMPARE(customer->box(0)->text(), QStringLiteral("Ana"));
}

void TestFindWindow::ctrlFFromAnotherWindowOpensFind() {
    MainMenu menu;
    auto* leads = WindowRegistry::instance().show<LeadList>();
    // No Find window may exist yet, or finding one after the key press would prove nothing.
    QVERIFY(!WindowRegistry::instance().find<FindWindow>());
    QTest::keyClick(leads, Qt::Key_F, Qt::ControlModifier);
    m_find = WindowRegistry::instance().find<FindWindow>();
    QVERIFY(m_find);
    QVERIFY(m_find->isVisible());
    type(QStringLiteral("puig"));
    // One caption and one lead.
    QCOMPARE(lines().size(), 2);

    // Again from the Find window itself: the same window, its text chosen for the next words.
    QTest::keyClick(box(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(WindowRegistry::instance().find<FindWindow>(), m_find);
    QCOMPARE(box()->selectedText(), QStringLiteral("puig"));
}

void TestFindWindow::fileMenuOpensFind() {
    MainMenu menu;
    auto* item = menu.findChild<QAction*>(QStringLiteral("FindM"));
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("Find..."));
    // Compared with the platform's standard key for finding, so the test does not tie the menu to
    // one spelling of the shortcut.
    QCOMPARE(item->shortcut(), QKeySequence(QKeySequence::Find));
    item->trigger();
    m_find = WindowRegistry::instance().find<FindWindow>();
    QVERIFY(m_find && m_find->isVisible());
}

void TestFindWindow::recordAddedElsewhereIsFoundAtNextKeystroke() {
    openFind();
    type(QStringLiteral("zielin"));
    // The empty result comes first, so that the records found later can only be the ones added
    // after this search.
    QCOMPARE(lines(), QStringList());
    // Another desktop adds a customer, a note and a lead through its own connection.
    const qint64 ola = m_env->addCustomer("Ola", "Zielińska", {}, {}, "Gdańsk");
    m_env->addNote(ola, "Zielinski order");
    m_env->addLead("Piotr Zieliński");
    // The box now reads "zielins", which meets Zielińska, Zielinski and Zieliński alike. The six
    // lines are three captions with one record under each.
    type(QStringLiteral("s"));
    QCOMPARE(lines().size(), 6);
    QCOMPARE(lines().at(0), QStringLiteral("Customers (1)"));
    QCOMPARE(lines().at(2), QStringLiteral("Notes (1)"));
    QCOMPARE(lines().at(4), QStringLiteral("Quick Leads (1)"));
}

// In each row the second text differs from the first as a string but gives the same words once
// blanks, capitals and accents are disregarded.
void TestFindWindow::sameWordsAgainSearchNothingNew_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("then");
    QTest::newRow("a blank after the words") << "nunez krakow"
                                             << "nunez krakow ";
    QTest::newRow("a second blank between the words") << "nunez krakow"
                                                      << "nunez  krakow";
    QTest::newRow("other capitals and accents") << "nunez krakow"
                                                << "NÚÑEZ Kraków";
}

// A text whose words read as those of the results shown keeps those results: the window says they are shown
// within the keystroke, with no search of its own.
void TestFindWindow::sameWordsAgainSearchNothingNew() {
    QFETCH(QString, first);
    QFETCH(QString, then);
    openFind();
    type(first);
    const QStringList shown = lines();
    QCOMPARE(shown.size(), 4);
    QSignalSpy done(m_find, &FindWindow::resultsShown);
    // The text is set in one step and not typed, so there is one change and exactly one signal to
    // expect. The count is read without returning to the event loop, where a background search
    // would not have reported yet.
    box()->setText(then);
    QCOMPARE(done.size(), 1);
    QVERIFY(!m_find->isSearching());
    QCOMPARE(lines(), shown);
    // Other words search again.
    type(QStringLiteral("qz"));
    QCOMPARE(lines(), QStringList());
}

void TestFindWindow::failedSearchShowsItsCause() {
    openFind();
    // The window's opening has the index take in the records written above; the table goes once it has.
    QTRY_VERIFY(!FindIndexBuild::instance().isRunning());
    // Without this table the part of the search that reads leads has to fail, while customers and
    // notes are still there.
    m_env->execute(Statement("alter table QuickLead rename to QuickLeadGone"));
    QSignalSpy failed(m_find, &FindWindow::searchFailed);
    type(QStringLiteral("nunez"));
    // Typing five letters may start more than one search, so the test asks for at least one
    // failure and not for an exact number.
    QVERIFY(!failed.isEmpty());
    const QString status = child<QLabel>(m_find, "FindStatus")->text();
    QVERIFY2(status.startsWith(QLatin1String("The search failed: ")), qPrintable(status));
    // The cause: the table the statement missed or, where the search had to open a new server connection, whose
    // first look finds the program's tables incomplete, that the database does not hold them.
    QVERIFY2(status.contains(QLatin1String("quicklead"), Qt::CaseInsensitive) ||
                 status.contains(QLatin1String("but not Brelvane's")),
             qPrintable(status));
    QCOMPARE(box()->text(), QStringLiteral("nunez"));

    // The table is back: the next keystroke finds again.
    m_env->execute(Statement("alter table QuickLeadGone rename to QuickLead"));
    // A blank leaves the words as they were, and after a successful search that would merely keep
    // the results. After a failed one there are none to keep, so the same words must be searched
    // again.
    type(QStringLiteral(" "));
    QCOMPARE(lines().size(), 6);
    QCOMPARE(child<QLabel>(m_find, "FindStatus")->text(), QStringLiteral("1 customer, 1 note, 1 quick lead"));
}

void TestFindWindow::indexIsBuiltInTheBackgroundWithProgress() {
    if (TestEnvironment::isServer())
        QSKIP("the index of the database file");
    for (int i = 0; i < 40; ++i)
        m_env->addCustomer(QStringLiteral("Ola %1").arg(i), QStringLiteral("Zielińska"));
    // Dropped after the customers are written, so that they reach the new index through the build,
    // and before the window opens, as opening it starts that build.
    dropIndex();

    // What the window shows each time the build reports.
    QList<int> percents;
    QList<bool> shown;
    // The spy must be listening before the window opens, or an early end of the build could be
    // missed.
    QSignalSpy finished(&FindIndexBuild::instance(), &FindIndexBuild::finished);
    // Connected after the window's own connections, which it makes when it opens; the build's reports arrive
    // later, through the event loop.
    openFind();
    const auto report = connect(&FindIndexBuild::instance(), &FindIndexBuild::progressed, this, [&](int percent) {
        percents << percent;
        auto* bar = child<QProgressBar>(m_find, QStringLiteral("FindProgress"));
        // Notes for every report whether the bar was up and already at that very value; a single
        // false among these fails the test.
        shown << (bar->isVisible() && bar->value() == percent);
    });
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    // The lambda holds references to the local lists, so it is cut off before they go out of
    // scope; the build object lives on after this test.
    disconnect(report);
    QVERIFY(!percents.isEmpty());
    QCOMPARE(percents.last(), 100);
    QVERIFY(!shown.contains(false));
    QVERIFY(!child<QProgressBar>(m_find, QStringLiteral("FindProgress"))->isVisible());
    Connection c = m_env->connection();
    Connection::Scope open(c);
    QVERIFY(FindIndex::isReady(c));
    // All forty new customers share the surname, and the number alone picks out "Ola 39". The
    // search therefore has to join both words over the freshly built index.
    type(QStringLiteral("zielinska 39"));
    QCOMPARE(lines(), (QStringList{"Customers (1)", "Ola 39  ·  Zielińska"}));
}

// Starting the program must see to the index without the Find window being opened. On a server
// nothing is dropped, and the test checks only that no build is outstanding afterwards.
void TestFindWindow::startUpBuildsTheIndex() {
    if (!TestEnvironment::isServer())
        dropIndex();
    // Points the program's settings at the test's database before start() looks for one.
    SettingsStore::instance().setOption(QStringLiteral("DBPath"), m_env->databaseFolder());
    MainMenu menu;
    QVERIFY(menu.start());
    Connection c = m_env->connection();
    QTRY_VERIFY_WITH_TIMEOUT(!FindIndexBuild::instance().isRunning(), 20000);
    Connection::Scope open(c);
    QVERIFY(!FindIndex::needsBuilding(c));
}

// Records written since the index last caught up are found at once; once a search has met 200 of them, the
// index takes them in, so that later searches do not check each of them again.
void TestFindWindow::manyChangedRecordsAreTakenInAfterASearch() {
    if (TestEnvironment::isServer())
        QSKIP("the index of the database file");
    openFind();
    // The build started by opening the window must be over, or its own catching up would blur the
    // counts of pending records that follow.
    QTRY_VERIFY(!FindIndexBuild::instance().isRunning());
    Connection c = m_env->connection();
    Connection::Scope open(c);
    QCOMPARE(FindIndex::pendingCount(c), 0);
    // Another desktop adds them.
    {
        // One transaction makes the 200 records appear together, so no search or build can meet
        // only some of them. Each insert must then count as one pending record.
        Connection::Transaction t(c);
        for (int i = 0; i < 200; ++i)
            c.execute(Statement("insert into ContactInfo (FirstName, LastName) values (?, 'Wójcik')")
                          .bind(QStringLiteral("Ola%1").arg(i)));
        t.commit();
    }
    QCOMPARE(FindIndex::pendingCount(c), 200);
    // The name is the last of the 200, from "Ola0" to "Ola199", and it has to be found while the
    // index has not yet taken it in.
    type(QStringLiteral("wojcik ola199"));
    QCOMPARE(lines(), (QStringList{"Customers (1)", QStringLiteral("Ola199  ·  Wójcik")}));
    // The taking in follows the search in the background, so the count is waited for. After that
    // the index's own check must report no differences.
    QTRY_VERIFY(FindIndex::pendingCount(c) == 0);
    QTRY_VERIFY(!FindIndexBuild::instance().isRunning());
    QCOMPARE(FindIndex::check(c), QStringList());
    // Clearing the box makes the same words count as new ones. This second search has no pending
    // records left to look through, so the customer must now come out of the index itself.
    box()->clear();
    type(QStringLiteral("wojcik ola199"));
    QCOMPARE(lines(), (QStringList{"Customers (1)", QStringLiteral("Ola199  ·  Wójcik")}));
}

QTEST_MAIN(TestFindWindow)
#include "tst_findwindow.moc"
