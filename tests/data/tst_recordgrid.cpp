#include "data/BackgroundRead.h"
#include "data/RecordGrid.h"
#include "data/RecordListModel.h"
#include "data/SortToggle.h"
#include "data/SqliteEngine.h"
#include "data/Twips.h"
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

// Leads named n0, n1, ... in one transaction.
void addNamedLeads(const TestEnvironment& env, int count) {
    Connection c = env.connection();
    c.open();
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
    void headerClickReportsPosition();
    void largeFillStaysConsistentForModelTester();
    void secondFillReplacesFirst();
    void removeItemDuringFill();
    void failedQueryIsReported();
    void paintingGoesOnWhileAReadWaits();
};

void TestRecordGrid::initTestCase() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestRecordGrid::sortToggle_data() {
    QTest::addColumn<QList<int>>("requests");
    QTest::addColumn<QStringList>("clauses");
    QTest::newRow("same column alternates")
        << QList<int>{1, 1, 1} << QStringList{" order by 1", " order by 1 Desc ", " order by 1"};
    QTest::newRow("other column ascends")
        << QList<int>{2, 3, 3} << QStringList{" order by 2", " order by 3", " order by 3 Desc "};
    QTest::newRow("back to earlier column")
        << QList<int>{3, 3, 2, 3} << QStringList{" order by 3", " order by 3 Desc ", " order by 2", " order by 3"};
}

void TestRecordGrid::sortToggle() {
    QFETCH(QList<int>, requests);
    QFETCH(QStringList, clauses);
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
    QCOMPARE(grid.key(0), QString::number(a));
    QCOMPARE(grid.key(1), QString::number(b));
    QCOMPARE(grid.text(0, 1), QStringLiteral("Anna"));
    QCOMPARE(grid.text(1, 2), QStringLiteral("Ek"));
    QCOMPARE(grid.columnCount(), 4);
    QCOMPARE(grid.headerText(0).toLower(), QStringLiteral("id"));
    QCOMPARE(grid.headerText(1), QStringLiteral("First Name"));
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
    grid.fill(env.connectionSettings(), Statement("select * from ContactInfo where 1 = 0"));
    QVERIFY(waitForFill(&grid));
    QCOMPARE(grid.rowCount(), 0);
    QCOMPARE(grid.columnCount(), 0);
    QCOMPARE(grid.model()->headerData(0, Qt::Horizontal).toString(), QString());
}

void TestRecordGrid::nullsAndDates() {
    TestEnvironment env;
    env.execute(Statement("insert into QuickLead (Name, Modified) values ('x', '2026-12-01T09:30:00')"));
    RecordGrid grid;
    grid.fill(env.connectionSettings(), Statement("select * from QuickLead"));
    QVERIFY(waitForFill(&grid));
    QCOMPARE(grid.text(0, 2), QString()); // Phone is null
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
    grid.selectRow(1);
    QCOMPARE(grid.firstSelectedRow(), 1);
    grid.fill(env.connectionSettings(), Statement("select * from ContactInfo"));
    QVERIFY(waitForFill(&grid));
    QCOMPARE(grid.firstSelectedRow(), -1);
}

void TestRecordGrid::headerClickReportsPosition() {
    TestEnvironment env;
    env.addCustomer(QStringLiteral("A"), QStringLiteral("B"));
    RecordGrid grid;
    grid.resize(800, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.fill(env.connectionSettings(), Statement("select ID, FirstName, LastName from ContactInfo"));
    QVERIFY(waitForFill(&grid));
    QSignalSpy clicked(&grid, &RecordGrid::headerClicked);
    QHeaderView* header = grid.horizontalHeader();
    const int x = header->sectionViewportPosition(2) + header->sectionSize(2) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toInt(), 3);
}

void TestRecordGrid::largeFillStaysConsistentForModelTester() {
    TestEnvironment env;
    {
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
    QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy finished(&grid, &RecordGrid::fillFinished);
    grid.fill(env.connectionSettings(), Statement("select * from QuickLead order by 1"));
    QVERIFY(waitForFill(&grid));
    QCOMPARE(finished.count(), 1);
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
        if (secondStarted || grid.rowCount() == 0)
            return;
        secondStarted = true;
        grid.fill(env.connectionSettings(), Statement("select * from QuickLead where Name like 'n1%' order by 1 desc"));
    };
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
    QCoreApplication::sendPostedEvents();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(grid.rowCount(), 11111);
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
    const QString removed = grid.key(0);
    grid.removeItem(0);
    QVERIFY(waitForFill(&grid));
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
    QVERIFY(failed.at(0).at(0).value<DatabaseError>().description().contains(QLatin1String("NoSuchTable")));
    QCOMPARE(grid.rowCount(), 0);
}

// A list read waiting for a desktop that holds the table must not hold up the window's painting, which Qt
// spreads over its global thread pool for large areas. With that pool of one thread, as on a machine of one
// core, a read on it would stop the paint until the read ended: here the read would give up first, since the
// table is only let go after the paint.
void TestRecordGrid::paintingGoesOnWhileAReadWaits() {
    SqliteEngine::setBusyTimeout(8000);
    TestEnvironment env;
    addNamedLeads(env, 3);
    const int globalThreads = QThreadPool::globalInstance()->maxThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    Connection holder = env.connection();
    holder.open();
    if (TestEnvironment::isServer()) {
        holder.execute(Statement("BEGIN"));
        holder.execute(Statement("LOCK TABLE [QuickLead] IN ACCESS EXCLUSIVE MODE"));
    } else {
        holder.execute(Statement("BEGIN EXCLUSIVE"));
    }

    RecordGrid grid;
    QSignalSpy failed(&grid, &RecordGrid::fillFailed);
    grid.fill(env.connectionSettings(), Statement("select * from QuickLead order by 1"));
    QImage canvas(1600, 1200, QImage::Format_ARGB32_Premultiplied);
    {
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
    SqliteEngine::setBusyTimeout(10000);
    QVERIFY2(failed.isEmpty(),
             failed.isEmpty() ? "" : qPrintable(failed.at(0).at(0).value<DatabaseError>().description()));
    QCOMPARE(grid.rowCount(), 3);
}

QTEST_MAIN(TestRecordGrid)
#include "tst_recordgrid.moc"
