#include "support/LoadRun.h"
#include "support/TestEnvironment.h"

#include <QTest>

using namespace bv;
using namespace bv::test;

// Several desktops on one database: writers add, update and delete customers with their notes and quick
// leads while readers list and filter, all at once, each in a process of its own.
class TestSharedDatabase : public QObject {
    Q_OBJECT
private slots:
    void concurrentDesktopsLoseNothing();
};

void TestSharedDatabase::concurrentDesktopsLoseNothing() {
    TestEnvironment env;
    LoadRun run(env);
    // A server takes more clients than a file on a shared folder.
    const int writers = TestEnvironment::isServer() ? 8 : 4;
    run.start(writers, 2, 6.0);
    QVERIFY(run.wait(120000));
    const LoadRun::Figures f = run.check();
    qInfo().noquote() << "shared database:" << f.summary();
    for (const QString& failure : f.failures)
        qWarning().noquote() << failure;
    QVERIFY(f.acknowledgedAdds > 0);
    QVERIFY(f.reads > 0);
    QCOMPARE(f.lost, 0);
    QCOMPARE(f.duplicates, 0);
    QCOMPARE(f.resurrected, 0);
    QVERIFY2(f.failures.isEmpty(), qPrintable(f.failures.join(QLatin1Char('\n'))));
    QVERIFY(f.integrity.startsWith(QLatin1String("ok")));
}

QTEST_GUILESS_MAIN(TestSharedDatabase)
#include "tst_shareddatabase.moc"
