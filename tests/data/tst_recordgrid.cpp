/*
 * Drives a RecordGrid against a real database and checks what it shows while and after a fill
 * reads rows in the background. A typical test puts rows into its own TestEnvironment, calls fill,
 * lets waitForFill run until the fill has ended, and then reads rows, keys, headers and widths.
 * Tests of what happens during a fill use thousands of rows, so that they can act between the
 * first rows and the last. The sort tests use SortToggle, which makes the order clause for a
 * clicked column.
 */
#include "data/BackgroundRead.h"
#include "data/SqliteEngine.h"
#include "kit/RecordGrid.h"
#include "kit/RecordListModel.h"
#include "kit/Twips.h"
#include "settings/SortToggle.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QImage>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

using namespace bv;
using bv::test::TestEnvironment;
using bv::test::waitForFill;

namespace {

// Shows the grid at a size, exposed on the screen so that it paints.
bool showOnScreen(RecordGrid& grid, int width, int height) {
    grid.resize(width, height);
    grid.show();
    // The result is false if the window is not exposed in time. Tests that click or drag need the
    // exposed window, since they take their positions from the laid-out header and viewport.
    return QTest::qWaitForWindowExposed(&grid);
}

// Leads named n0, n1, ... in one transaction.
void addNamedLeads(const TestEnvironment& env, int count) {
    Connection c = env.connection();
    c.open();
    // One transaction around all the inserts spares a commit per row, which matters with the 50000
    // rows some tests ask for.
    Connection::Transaction t(c);
    for (int i = 0; i < count; ++i)
        c.execute(Statement("insert into QuickLead (Name) values (?)").bind(QStringLiteral("n%1").arg(i)));
    t.commit();
}

} // namespace

class TestRecordGrid : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sortToggle_data();
    void sortToggle();
    void fillShowsRowsKeysAndHeaders();
    void emptyResultHasNoHeaders();
    void nullsAndDates();
    void noSelectionAfterFill();
    void rowChosenDuringFillStaysChosen();
    void userColumnWidthSurvivesRefills_data();
    void userColumnWidthSurvivesRefills();
    void headerClickKeepsRowsUntilNewOrderArrives();
    void refillThatFindsNothingOrFailsEndsEmpty_data();
    void refillThatFindsNothingOrFailsEndsEmpty();
    void headerClickReportsPosition();
    void largeFillStaysConsistentForModelTester();
    void secondFillReplacesFirst();
    void removeItemDuringFill();
    void failedQueryIsReported();
    void paintingGoesOnWhileAReadWaits();
};

void TestRecordGrid::initTestCase() {
    // The expected date texts, such as 12/1/2026 9:30:00 AM, are in the United States form, so the
    // default locale is fixed before the first test.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestRecordGrid::sortToggle_data() {
    QTest::addColumn<QList<int>>("requests");
    QTest::addColumn<QStringList>("clauses");
    // A repeated request for one column flips its direction: 1, 1, 1 gives ascending, descending,
    // ascending. The clauses are compared whole, with the blank after Desc.
    QTest::newRow("same column alternates")
        << QList<int>{1, 1, 1} << QStringList{" order by 1", " order by 1 Desc ", " order by 1"};
    QTest::newRow("other column ascends")
        << QList<int>{2, 3, 3} << QStringList{" order by 2", " order by 3", " order by 3 Desc "};
    // Only the latest column is remembered. Column 3 was last descending, but after a request for
    // column 2 it starts ascending again.
    QTest::newRow("back to earlier column")
        << QList<int>{3, 3, 2, 3} << QStringList{" order by 3", " order by 3 Desc ", " order by 2", " order by 3"};
}

void TestRecordGrid::sortToggle() {
    QFETCH(QList<int>, requests);
    QFETCH(QStringList, clauses);
    // One toggle serves the whole row of requests, because each clause depends on the request
    // before it.
    SortToggle toggle;
    QStringList got;
    for (int r : requests)
        got.append(toggle.orderBy(r));
    QCOMPARE(got, clauses);
}

void TestRecordGrid::fillShowsRowsKeysAndHeaders() {
    TestEnvironment env;
    const qint64 a = env.addCustomer(QStringLiteral("Anna"), QStringLiteral("Lind"));
    const qint64 b = env.addCustomer(QStringLiteral("Bo"), QStringLiteral("Ek"));
    RecordGrid grid;
    grid.resize(600, 300);
    grid.show();
    grid.fill(env.connectionSettings(),
              Statement("select id, FirstName as 'First Name', LastName as 'Last Name', Modified as 'Date' "
                        "from ContactInfo order by 1"),
              QStringLiteral("Date"));
    QVERIFY(waitForFill(&grid));
    QCOMPARE(grid.rowCount(), 2);
    // The key of a row is the value of its first column, here the id, as text.
    QCOMPARE(grid.key(0), QString::number(a));
    QCOMPARE(grid.key(1), QString::number(b));
    QCOMPARE(grid.text(0, 1), QStringLiteral("Anna"));
    QCOMPARE(grid.text(1, 2), QStringLiteral("Ek"));
    QCOMPARE(grid.columnCount(), 4);
    // Compared without case, because the caption of a column without an alias may come back in the
    // table's spelling, ID, instead of the query's id.
    QCOMPARE(grid.headerText(0).toLower(), QStringLiteral("id"));
    QCOMPARE(grid.headerText(1), QStringLiteral("First Name"));
    // Three widths are given by a fill: the key column shrinks to one twip, the column whose
    // caption equals fill's third argument gets 2100, and the others get 1440.
    QCOMPARE(grid.horizontalHeader()->sectionSize(0), twips(1));
    QCOMPARE(grid.horizontalHeader()->sectionSize(3), twips(2100));
    QCOMPARE(grid.horizontalHeader()->sectionSize(1), twips(1440));
}

void TestRecordGrid::emptyResultHasNoHeaders() {
    TestEnvironment env;
    env.addCustomer(QStringLiteral("Anna"), QStringLiteral("Lind"));
    RecordGrid grid;
    grid.fill(env.connectionSettings(), Statement("select * from ContactInfo"));
    QVERIFY(waitForFill(&grid));
    QCOMPARE(grid.rowCount(), 1);
    // The condition 1 = 0 yields no rows from a table that has one. The fill before it put headers
    // into the grid, so this proves that they are taken away, not merely that none were made.
    grid.fill(env.connectionSettings(), Statement("select * from ContactInfo where 1 = 0"));
    QVERIFY(waitForFill(&grid));
    QCOMPARE(grid.rowCount(), 0);
    QCOMPARE(grid.columnCount(), 0);
    QCOMPARE(grid.model()->headerData(0, Qt::Horizontal).toString(), QString());
}

void TestRecordGrid::nullsAndDates() {
    TestEnvironment env;
    // Phone is left out and so stays null. Modified goes in as ISO text and must come out in the
    // locale's form.
    env.execute(Statement("insert into QuickLead (Name, Modified) values ('x', '2026-12-01T09:30:00')"));
    RecordGrid grid;
    grid.fill(env.connectionSettings(), Statement("select * from QuickLead"));
    QVERIFY(waitForFill(&grid));
    QCOMPARE(grid.text(0, 2), QString()); // Phone is null
    // Columns count from 0, so 6 is Modified, the last of the seven in QuickLead.
    QCOMPARE(grid.text(0, 6), QStringLiteral("12/1/2026 9:30:00 AM"));
}

void TestRecordGrid::noSelectionAfterFill() {
    TestEnvironment env;
    env.addCustomer(QStringLiteral("A"), QStringLiteral("B"));
    env.addCustomer(QStringLiteral("C"), QStringLiteral("D"));
    RecordGrid grid;
    grid.fill(env.connectionSettings(), Statement("select * from ContactInfo"));
    QVERIFY(waitForFill(&grid));
    QCOMPARE(grid.firstSelectedRow(), -1);
    // A row is chosen on purpose, so that the second fill has a selection to clear.
    grid.selectRow(1);
    QCOMPARE(grid.firstSelectedRow(), 1);
    grid.fill(env.connectionSettings(), Statement("select * from ContactInfo"));
    // The choice goes as soon as a fill starts, not only when it ends.
    QCOMPARE(grid.firstSelectedRow(), -1);
    QVERIFY(waitForFill(&grid));
    QCOMPARE(grid.firstSelectedRow(), -1);
}

// A row the user clicks while later rows still arrive stays chosen when the fill ends, so that Edit finds it.
void TestRecordGrid::rowChosenDuringFillStaysChosen() {
    TestEnvironment env;
    // The number of rows has to be large enough for the fill to be still running when the click
    // comes.
    addNamedLeads(env, 50000);
    RecordGrid grid;
    QVERIFY(showOnScreen(grid, 600, 300));
    grid.fill(env.connectionSettings(), Statement("select * from QuickLead order by 1"));
    // More than two rows guarantees that row 1, which is clicked below, exists.
    QVERIFY(QTest::qWaitFor([&] { return grid.rowCount() > 2; }));
    // On a machine that reads everything at once the test would prove nothing, so it fails here
    // with that reason.
    QVERIFY2(grid.isFilling(), "the fill ended before a row could be chosen during it");
    // The click goes to column 1 because column 0 holds the key and is only about a twip wide.
    // visualRect answers in viewport coordinates, which is what mouseClick needs for the viewport.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(1, 1)).center());
    QCOMPARE(grid.firstSelectedRow(), 1);
    QVERIFY(waitForFill(&grid));
    QCOMPARE(grid.rowCount(), 50000);
    QCOMPARE(grid.firstSelectedRow(), 1);
}

// All three refills return the same three captions and differ in order or filter alone. The filter
// '%o' leaves one row, Bo.
void TestRecordGrid::userColumnWidthSurvivesRefills_data() {
    QTest::addColumn<QString>("refill");
    QTest::newRow("same query again") << "select ID, FirstName as 'First Name', Modified as 'Date' from ContactInfo";
    QTest::newRow("other order") << "select ID, FirstName as 'First Name', Modified as 'Date' from ContactInfo "
                                    "order by 2 Desc ";
    QTest::newRow("filtered") << "select ID, FirstName as 'First Name', Modified as 'Date' from ContactInfo "
                                 "where FirstName like '%o'";
}

// Widths dragged by the user stay through every later fill with the same columns; the others keep the widths
// the fill gives them.
void TestRecordGrid::userColumnWidthSurvivesRefills() {
    QFETCH(QString, refill);
    TestEnvironment env;
    env.addCustomer(QStringLiteral("Anna"), QStringLiteral("Lind"));
    env.addCustomer(QStringLiteral("Bo"), QStringLiteral("Ek"));
    RecordGrid grid;
    QVERIFY(showOnScreen(grid, 800, 300));
    grid.fill(env.connectionSettings(),
              Statement("select ID, FirstName as 'First Name', Modified as 'Date' from ContactInfo"),
              QStringLiteral("Date"));
    QVERIFY(waitForFill(&grid));
    QHeaderView* header = grid.horizontalHeader();
    QCOMPARE(header->sectionSize(1), twips(1440));
    QCOMPARE(header->sectionSize(2), twips(2100));

    // Drag the right edge of "First Name" 40 pixels to the right, and that of "Date" 30 to the left.
    auto drag = [header](int section, int by) {
        // The last pixel inside a section lies within the zone where the header takes a press as
        // the start of a resize. The position is read anew at each call, because the first drag
        // moves the edge used by the second by 40 pixels.
        const int edge = header->sectionViewportPosition(section) + header->sectionSize(section) - 1;
        const int y = header->height() / 2;
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
        // The pointer travels in two steps, as a real drag does: for by = 40 it goes to edge + 20
        // and then to edge + 40. The width changes by the whole distance from the press, so 40
        // pixels are added.
        QTest::mouseMove(header->viewport(), QPoint(edge + by / 2, y));
        QTest::mouseMove(header->viewport(), QPoint(edge + by, y));
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + by, y));
    };
    drag(1, 40);
    drag(2, -30);
    const int firstNameWidth = twips(1440) + 40;
    const int dateWidth = twips(2100) - 30;
    QCOMPARE(header->sectionSize(1), firstNameWidth);
    QCOMPARE(header->sectionSize(2), dateWidth);

    grid.fill(env.connectionSettings(), Statement(refill), QStringLiteral("Date"));
    QVERIFY(waitForFill(&grid));
    // Guards the width checks below: a fill without rows drops its columns, and there would be no
    // sections to measure.
    QVERIFY(grid.rowCount() > 0);
    // The key column was not dragged, so it has the width the fill gives.
    QCOMPARE(header->sectionSize(0), twips(1));
    QCOMPARE(header->sectionSize(1), firstNameWidth);
    QCOMPARE(header->sectionSize(2), dateWidth);

    // Other columns are other columns: they start from the widths a fill gives.
    grid.fill(env.connectionSettings(),
              Statement("select ID, LastName as 'Last Name', Modified as 'Date' from ContactInfo"),
              QStringLiteral("Date"));
    QVERIFY(waitForFill(&grid));
    QCOMPARE(header->sectionSize(1), twips(1440));
}

// A new order replaces the rows shown only when its first rows are there: until then the grid keeps the rows and
// headers it had, and the new rows never mix with the old ones.
void TestRecordGrid::headerClickKeepsRowsUntilNewOrderArrives() {
    TestEnvironment env;
    addNamedLeads(env, 3000);
    RecordGrid grid;
    QVERIFY(showOnScreen(grid, 800, 300));
    SortToggle toggle;
    // Each call asks the same toggle, so calling it twice for column 1 gives the ascending order
    // first and the descending order second.
    auto fillSorted = [&](int column) {
        grid.fill(env.connectionSettings(), Statement("select * from QuickLead").append(toggle.orderBy(column)));
    };
    fillSorted(1);
    QVERIFY(waitForFill(&grid));
    // The keys at both ends of the ascending list tell the two orders apart later: the descending
    // list must start with the last of them and end with the first.
    const QString firstAscending = grid.key(0);
    const QString lastAscending = grid.key(2999);
    // Connected after the first fill has ended, so a click starts the second, descending one. The
    // reported position is ignored because the test clicks only column 1.
    connect(&grid, &RecordGrid::headerClicked, &grid, [&](int) { fillSorted(1); });

    // Every state the grid shows is the old list whole, or a start of the new one.
    QStringList seen;
    // An old list counts as old only with all its 3000 rows. New rows appended to it would make
    // more than 3000, and a partly removed list fewer, and both are noted as mixed. The new list
    // is known by its first key, whatever its length so far.
    auto look = [&] {
        if (grid.rowCount() == 0)
            seen.append(QStringLiteral("empty"));
        else if (grid.key(0) == firstAscending && grid.rowCount() == 3000)
            seen.append(QStringLiteral("old"));
        else if (grid.key(0) == lastAscending)
            seen.append(QStringLiteral("new"));
        else
            seen.append(QStringLiteral("mixed"));
    };
    // Rows can reach the view by a reset or by an insertion, so both signals record the state.
    connect(grid.model(), &QAbstractItemModel::modelReset, &grid, look);
    connect(grid.model(), &QAbstractItemModel::rowsInserted, &grid, look);

    QHeaderView* header = grid.horizontalHeader();
    const int x = header->sectionViewportPosition(1) + header->sectionSize(1) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    // mouseClick delivers its events before it returns, so the new fill has already been started
    // here.
    QVERIFY(grid.isFilling());
    // Noted before the event loop runs again, so this entry shows the grid as it stands between
    // the click and the first new rows. The check of seen.first() relies on it.
    look();
    // The seven headers of the old list are still there, although a new fill is running.
    QCOMPARE(grid.columnCount(), 7);
    QVERIFY(waitForFill(&grid));
    QCOMPARE(grid.rowCount(), 3000);
    QCOMPARE(grid.key(0), lastAscending);
    QCOMPARE(grid.key(2999), firstAscending);
    QCOMPARE(seen.first(), QStringLiteral("old"));
    // On failure the message lists every recorded state in order, which shows when the grid went
    // wrong.
    QVERIFY2(!seen.contains(QStringLiteral("empty")) && !seen.contains(QStringLiteral("mixed")),
             qPrintable(seen.join(QLatin1Char(' '))));
}

void TestRecordGrid::refillThatFindsNothingOrFailsEndsEmpty_data() {
    QTest::addColumn<QString>("refill");
    QTest::addColumn<bool>("fails");
    // Both rows must leave the grid empty, but only the second may emit fillFailed.
    QTest::newRow("no rows") << "select * from QuickLead where 1 = 0" << false;
    QTest::newRow("failed query") << "select * from NoSuchTable" << true;
}

void TestRecordGrid::refillThatFindsNothingOrFailsEndsEmpty() {
    QFETCH(QString, refill);
    QFETCH(bool, fails);
    TestEnvironment env;
    addNamedLeads(env, 5);
    RecordGrid grid;
    QSignalSpy failed(&grid, &RecordGrid::fillFailed);
    grid.fill(env.connectionSettings(), Statement("select * from QuickLead"));
    QVERIFY(waitForFill(&grid));
    // Rows have to be shown first, otherwise the empty grid at the end would prove nothing about
    // clearing them.
    QCOMPARE(grid.rowCount(), 5);
    grid.fill(env.connectionSettings(), Statement(refill));
    QVERIFY(waitForFill(&grid));
    QCOMPARE(failed.count(), fails ? 1 : 0);
    QCOMPARE(grid.rowCount(), 0);
    QCOMPARE(grid.columnCount(), 0);
}

void TestRecordGrid::headerClickReportsPosition() {
    TestEnvironment env;
    env.addCustomer(QStringLiteral("A"), QStringLiteral("B"));
    RecordGrid grid;
    QVERIFY(showOnScreen(grid, 800, 300));
    grid.fill(env.connectionSettings(), Statement("select ID, FirstName, LastName from ContactInfo"));
    QVERIFY(waitForFill(&grid));
    QSignalSpy clicked(&grid, &RecordGrid::headerClicked);
    QHeaderView* header = grid.horizontalHeader();
    const int x = header->sectionViewportPosition(2) + header->sectionSize(2) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    QCOMPARE(clicked.count(), 1);
    // Section 2, counted from 0, is reported as 3. The signal counts from 1, as the column numbers
    // in "order by 3" do, so the value can go straight to SortToggle.
    QCOMPARE(clicked.at(0).at(0).toInt(), 3);
}

void TestRecordGrid::largeFillStaysConsistentForModelTester() {
    TestEnvironment env;
    {
        // The inner block ends the transaction and the connection before the grid starts reading.
        Connection c = env.connection();
        c.open();
        Connection::Transaction t(c);
        for (int i = 0; i < 5000; ++i)
            c.execute(Statement("insert into QuickLead (Name, Phone) values (?, ?)")
                          .bind(QStringLiteral("Lead %1").arg(i))
                          .bind(QString::number(i)));
        t.commit();
    }
    RecordGrid grid;
    // The tester is attached before the fill, so it checks the model's signals and indexes while
    // the rows arrive, and a broken rule fails the test.
    QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy finished(&grid, &RecordGrid::fillFinished);
    grid.fill(env.connectionSettings(), Statement("select * from QuickLead order by 1"));
    QVERIFY(waitForFill(&grid));
    QCOMPARE(finished.count(), 1);
    // The signal carries the total number of rows, and it comes once for the whole fill.
    QCOMPARE(finished.at(0).at(0).toInt(), 5000);
    QCOMPARE(grid.rowCount(), 5000);
    QCOMPARE(grid.text(4999, 1), QStringLiteral("Lead 4999"));
}

void TestRecordGrid::secondFillReplacesFirst() {
    TestEnvironment env;
    addNamedLeads(env, 20000);
    RecordGrid grid;
    QSignalSpy finished(&grid, &RecordGrid::fillFinished);
    // The second fill starts the moment the first rows of the first one are shown: the first fill's other
    // rows are then still being read or already on their way to the grid.
    bool secondStarted = false;
    const auto startSecond = [&] {
        // Later rows call this again, and so may the second fill itself if it changes the model at
        // once. The flag is therefore set before fill is called, and a repeated call returns here.
        if (secondStarted || grid.rowCount() == 0)
            return;
        secondStarted = true;
        grid.fill(env.connectionSettings(), Statement("select * from QuickLead where Name like 'n1%' order by 1 desc"));
    };
    // Which signal brings the first rows is left open: the slot listens to both, and the first one
    // that finds rows starts the second fill.
    const auto onReset = connect(grid.records(), &QAbstractItemModel::modelReset, &grid, startSecond);
    const auto onInsert = connect(grid.records(), &QAbstractItemModel::rowsInserted, &grid, startSecond);
    grid.fill(env.connectionSettings(), Statement("select * from QuickLead order by 1"));
    QVERIFY(QTest::qWaitFor([&] { return secondStarted; }));
    disconnect(onReset);
    disconnect(onInsert);
    QVERIFY(waitForFill(&grid));
    // Everything the first fill's worker read has been handed over once the read threads are idle; it
    // arrives now and must be dropped.
    QVERIFY(BackgroundRead::threads().waitForDone(20000));
    // Delivers what the read threads have queued for this thread, so that leftovers of the first
    // fill have had their chance to do harm before the checks.
    QCoreApplication::sendPostedEvents();
    // The replaced fill must not report an end of its own, so one signal is expected from two
    // fills.
    QCOMPARE(finished.count(), 1);
    // Names from n0 to n19999 that begin with n1: 1 of one digit, 10 of two, 100 of three, 1000 of
    // four and 10000 of five, together 11111.
    QCOMPARE(grid.rowCount(), 11111);
    // A sample of every 997th row is enough to find rows of the first fill among the others.
    for (int r = 0; r < grid.rowCount(); r += 997)
        QVERIFY(grid.text(r, 1).startsWith(QLatin1String("n1")));
    QCOMPARE(grid.text(0, 1), QStringLiteral("n19999"));
}

void TestRecordGrid::removeItemDuringFill() {
    TestEnvironment env;
    addNamedLeads(env, 20000);
    RecordGrid grid;
    grid.fill(env.connectionSettings(), Statement("select * from QuickLead order by 1"));
    QVERIFY(QTest::qWaitFor([&] { return grid.rowCount() > 0; }));
    // The key is kept because row numbers shift by the removal: afterwards row 0 is another
    // record.
    const QString removed = grid.key(0);
    grid.removeItem(0);
    QVERIFY(waitForFill(&grid));
    // Rows that arrive after the removal must neither bring the record back nor overwrite another:
    // 20000 less one remain.
    QCOMPARE(grid.rowCount(), 19999);
    QVERIFY(grid.key(0) != removed);
}

void TestRecordGrid::failedQueryIsReported() {
    TestEnvironment env;
    RecordGrid grid;
    QSignalSpy failed(&grid, &RecordGrid::fillFailed);
    grid.fill(env.connectionSettings(), Statement("select * from NoSuchTable"));
    QVERIFY(waitForFill(&grid));
    QCOMPARE(failed.count(), 1);
    // The signal carries the DatabaseError itself, and its description must name the table that
    // was not found.
    QVERIFY(failed.at(0).at(0).value<DatabaseError>().description().contains(QLatin1String("NoSuchTable")));
    QCOMPARE(grid.rowCount(), 0);
}

// A list read waiting for a desktop that holds the table must not hold up the window's painting, which Qt
// spreads over its global thread pool for large areas. With that pool of one thread, as on a machine of one
// core, a read on it would stop the paint until the read ended: here the read would give up first, since the
// table is only let go after the paint.
void TestRecordGrid::paintingGoesOnWhileAReadWaits() {
    ConnectionSettings::setBusyTimeout(8000);
    TestEnvironment env;
    addNamedLeads(env, 3);
    // The pool's size holds for the whole process, so it is kept here and put back at the end.
    const int globalThreads = QThreadPool::globalInstance()->maxThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    Connection holder = env.connection();
    holder.open();
    // A plain select on the server is held up only by the ACCESS EXCLUSIVE mode; weaker table
    // locks would let the read through. SQLite has no lock for a single table, so there the holder
    // takes the whole database.
    if (TestEnvironment::isServer()) {
        holder.execute(Statement("BEGIN"));
        holder.execute(Statement("LOCK TABLE [QuickLead] IN ACCESS EXCLUSIVE MODE"));
    } else {
        holder.execute(Statement("BEGIN EXCLUSIVE"));
    }

    RecordGrid grid;
    QSignalSpy failed(&grid, &RecordGrid::fillFailed);
    grid.fill(env.connectionSettings(), Statement("select * from QuickLead order by 1"));
    // The area is large and filled with a gradient, the kind of work that Qt splits over its
    // global pool.
    QImage canvas(1600, 1200, QImage::Format_ARGB32_Premultiplied);
    {
        // The block ends the painter, and with it the painting, before the lock is released below.
        QPainter painter(&canvas);
        QLinearGradient gradient(0, 0, 1600, 1200);
        gradient.setColorAt(0, Qt::white);
        gradient.setColorAt(1, Qt::darkBlue);
        painter.fillRect(canvas.rect(), gradient);
    }
    holder.execute(Statement("ROLLBACK"));
    holder.close();

    QVERIFY(waitForFill(&grid));
    QThreadPool::globalInstance()->setMaxThreadCount(globalThreads);
    ConnectionSettings::setBusyTimeout(10000);
    // The description is read only if there is a failure, because failed.at(0) needs an entry.
    QVERIFY2(failed.isEmpty(),
             failed.isEmpty() ? "" : qPrintable(failed.at(0).at(0).value<DatabaseError>().description()));
    QCOMPARE(grid.rowCount(), 3);
}

QTEST_MAIN(TestRecordGrid)
#include "tst_recordgrid.moc"
