// Another desktop saves, waiting no more than a second for a busy file, all the while this desktop's own
// background work writes many records: an import, the quick find's index filled and caught up, a backup. None
// of the other desktop's saves may fail.
#include "data/Connection.h"
#include "exchange/ImportPlan.h"
#include "exchange/Importer.h"
#include "find/FindIndex.h"
#include "safety/Backups.h"
#include "support/LoadRun.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QTest>

#include <atomic>
#include <functional>

using namespace bv;
using namespace bv::test;

namespace {

// Sizes both the CSV and the SQL filler, and is also the exact number of added records the import
// must report.
constexpr int kCustomers = 20000;

} // namespace

class TestBackgroundHolds : public QObject {
    Q_OBJECT
private slots:
    void savesGetInDuringBackgroundWork_data();
    void savesGetInDuringBackgroundWork();
};

void TestBackgroundHolds::savesGetInDuringBackgroundWork_data() {
    QTest::addColumn<QString>("work");
    QTest::newRow("import") << "import";
    QTest::newRow("quick find index filled") << "find index";
    QTest::newRow("backup") << "backup";
}

void TestBackgroundHolds::savesGetInDuringBackgroundWork() {
    QFETCH(QString, work);
    // Skips before the environment is made, so on the server only the import row goes on to do any
    // work.
    if (TestEnvironment::isServer() && work != QLatin1String("import"))
        QSKIP("the server's index and backups are the server's own work");
    TestEnvironment env;
    const QString file = env.scratchFolder() + QStringLiteral("/customers.csv");
    if (work == QLatin1String("import")) {
        QByteArray rows("First Name,Last Name,Phone,City\r\n");
        // Row 0 reads "Given0,Family,555-100000,Springfield", in the order of the four header
        // names, so the preview can propose the mapping.
        for (int i = 0; i < kCustomers; ++i)
            rows +=
                "Given" + QByteArray::number(i) + ",Family,555-" + QByteArray::number(100000 + i) + ",Springfield\r\n";
        // Closed by its destructor at the end of this block, so the rows are on disk before the
        // preview reads the file.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(rows);
    } else {
        // The index and the backup need records that are there already. The recursive query counts
        // from 1 to kCustomers and inserts them all in one statement.
        env.execute(
            Statement(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                     "INSERT INTO ContactInfo (FirstName, LastName, Phone1, Email1f, City) SELECT "
                                     "'Given' || i, 'Family', '555-' || i, '', 'Springfield' FROM n")
                          .arg(kCustomers)));
    }

    // The other desktop: two writers whose saves give up after one second.
    LoadRun others(env);
    others.start(2, 0, 6.0, 1000);
    // The work below must not begin before the writers do, or it could be over before their first
    // save.
    QVERIFY2(others.waitUntilStarted(120000), qPrintable(others.notStarted()));
    if (work == QLatin1String("import")) {
        exchange::ImportRequest request;
        request.path = file;
        exchange::ImportPreview preview;
        QString error;
        QVERIFY2(exchange::previewFile(file, {}, 5, preview, error), qPrintable(error));
        // The import runs with the columns the preview matched, so a header it fails to match
        // shows up as a wrong count.
        request.mapping = preview.mapping;
        QCOMPARE(exchange::Importer::run(env.connectionSettings(), request).added, qint64(kCustomers));
    } else if (work == QLatin1String("find index")) {
        Connection c = env.connection();
        Connection::Scope scope(c);
        // Never set to true here, so the build is not cancelled and runs to its end.
        std::atomic<bool> cancel{false};
        FindIndex::build(
            c, [](int) {}, cancel);
    } else {
        for (int i = 0; i < 5; ++i)
            QVERIFY(Backups::take(env.databasePath(), TestEnvironment::password()).good);
    }
    // The figures are read only after the writers have ended.
    QVERIFY(others.wait(120000));
    const LoadRun::Figures f = others.check();
    qInfo().noquote() << work << "beside the other desktop:" << f.summary();
    // Without this a run in which nobody saved would pass, since it has neither failures nor lost
    // records.
    QVERIFY(f.acknowledgedAdds > 0);
    QCOMPARE(f.lost, 0);
    QVERIFY2(f.failures.isEmpty(), qPrintable(f.failures.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestBackgroundHolds)
#include "tst_backgroundholds.moc"
