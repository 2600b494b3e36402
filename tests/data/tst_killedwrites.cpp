#include "support/LoadRun.h"
#include "support/TestEnvironment.h"

#include <QRandomGenerator>
#include <QTest>

using namespace bv;
using namespace bv::test;

// Desktops killed in the middle of their writes, again and again: the database must never be damaged and
// must keep every write it acknowledged before the kill.
class TestKilledWrites : public QObject {
    Q_OBJECT
private slots:
    void killedWritersLoseNothingAcknowledged();
};

void TestKilledWrites::killedWritersLoseNothingAcknowledged() {
    TestEnvironment env;
    QRandomGenerator random(20261215);
    int acknowledged = 0;
    for (int round = 0; round < 12; ++round) {
        LoadRun run(env);
        run.start(4, 0, 30.0);
        QVERIFY(run.waitUntilStarted(60000));
        QTest::qWait(100 + int(random.bounded(900)));
        run.killWriters();
        QVERIFY(run.wait(30000));
        const LoadRun::Figures f = run.check();
        acknowledged += f.acknowledgedAdds + f.acknowledgedUpdates + f.acknowledgedDeletes + f.acknowledgedLeads;
        QVERIFY2(f.integrity.startsWith(QLatin1String("ok")), qPrintable(f.integrity));
        QVERIFY2(f.lost == 0 && f.duplicates == 0 && f.resurrected == 0,
                 qPrintable(QStringLiteral("round %1: %2").arg(round).arg(f.summary())));
        QVERIFY2(f.failures.isEmpty(), qPrintable(f.failures.join(QLatin1Char('\n'))));
    }
    qInfo() << "acknowledged writes over all rounds:" << acknowledged;
    QVERIFY(acknowledged > 0);
}

QTEST_GUILESS_MAIN(TestKilledWrites)
#include "tst_killedwrites.moc"
