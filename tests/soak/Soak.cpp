// The soak run (make soak): desktop processes killed with SIGKILL at random moments, round after round, while
// they write, while they take backups and while they restore one. After every round the database file must pass
// the engine's checks, hold every write that was acknowledged before the kill, and every backup that was reported
// written must open with the key and pass the check. Prints its figures; ends with status 1 at the first fault.
//
//   brelvane-soak [rounds] [minutes]      (defaults: 1000 rounds, at most 14 minutes)
#include "data/DatabaseError.h"
#include "data/SqliteEngine.h"
#include "safety/Backups.h"
#include "safety/DatabaseCheck.h"
#include "support/LoadRun.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cstdio>

using namespace bv;
using namespace bv::test;

namespace {

struct Figures {
    int rounds = 0;
    int writerRounds = 0;
    int backupRounds = 0;
    int restoreRounds = 0;
    int acknowledged = 0;
    int backupsReported = 0;
    int backupsChecked = 0;
    int backupsPruned = 0;
    int restoresCompleted = 0;
    int restoresCutOff = 0;
    int restoresFinishedAtOpen = 0;
    int partialCopiesLeft = 0;
    int checks = 0;
};

QString readLog(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class Soak {
public:
    Soak()
        : m_random(20261215) {}

    bool run(int rounds, qint64 limitMs) {
        QElapsedTimer elapsed;
        elapsed.start();
        Backups::take(m_env.databasePath(), TestEnvironment::password());
        for (int round = 0; round < rounds && elapsed.elapsed() < limitMs; ++round) {
            const int kind = round % 10;
            const bool backups = kind == 9 || kind == 3 || kind == 6;
            const bool ok = kind == 9 ? restoreRound() : backups ? backupRound() : writerRound();
            ++m_f.rounds;
            if (!ok || !checkFile(backups)) {
                std::fprintf(stderr, "FAULT in round %d: %s\n", round, qPrintable(m_fault));
                if (qEnvironmentVariableIsSet("BRELVANE_SOAK_KEEP"))
                    QProcess::execute(QStringLiteral("cp"),
                                      {QStringLiteral("-a"), m_env.scratchFolder(), m_env.databaseFolder(),
                                       qEnvironmentVariable("BRELVANE_SOAK_KEEP")});
                print(elapsed.elapsed());
                return false;
            }
            if (round % 100 == 99)
                std::printf("round %d, %lld s\n", round + 1, elapsed.elapsed() / 1000), std::fflush(stdout);
        }
        print(elapsed.elapsed());
        return true;
    }

private:
    bool fail(const QString& what) {
        m_fault = what;
        return false;
    }

    QProcess* startWorker(const QString& mode, const QString& log, const QString& backup = {}) {
        auto* p = new QProcess;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("BRELVANE_LOAD_PASSWORD"), TestEnvironment::password());
        environment.insert(QStringLiteral("BRELVANE_LOAD_BACKUP"), backup);
        p->setProcessEnvironment(environment);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationDirPath() + QStringLiteral("/brelvane-loadworker"),
                 {mode, QStringLiteral("0"), QStringLiteral("30"), log, m_env.databaseFolder()});
        return p;
    }

    static bool started(const QString& log) {
        return QTest::qWaitFor([&] { return readLog(log).contains(QLatin1String("start\n")); }, 60000);
    }

    // What a writer acknowledged is there after its kill.
    bool checkWrites(const LoadRun& run) {
        // The writers' log goes on from round to round, so every write acknowledged since the last restore is
        // checked again after each round.
        const LoadRun::Figures f = run.check();
        m_f.acknowledged = m_acknowledgedBefore + f.acknowledgedAdds + f.acknowledgedUpdates + f.acknowledgedDeletes +
                           f.acknowledgedLeads;
        if (!f.integrity.startsWith(QLatin1String("ok")) || f.lost || f.duplicates || f.resurrected ||
            !f.failures.isEmpty())
            return fail(f.summary() + QLatin1Char(' ') + f.failures.join(QLatin1Char(';')));
        return true;
    }

    bool writerRound() {
        ++m_f.writerRounds;
        LoadRun run(m_env);
        run.start(1, 0, 30.0);
        if (!run.waitUntilStarted(60000))
            return fail(QStringLiteral("the writer did not start: ") + run.notStarted());
        QTest::qWait(10 + int(m_random.bounded(200)));
        run.killWriters();
        run.wait(30000);
        return checkWrites(run);
    }

    // A writer and a backup at the same time, both killed at one moment.
    bool backupRound() {
        ++m_f.backupRounds;
        const QString log = m_env.scratchFolder() + QStringLiteral("/backup-%1.log").arg(m_f.rounds);
        LoadRun run(m_env);
        run.start(1, 0, 30.0);
        std::unique_ptr<QProcess> backup(startWorker(QStringLiteral("backup"), log));
        if (!run.waitUntilStarted(60000) || !started(log))
            return fail(QStringLiteral("the writer or the backup did not start: ") + run.notStarted() +
                        QStringLiteral(" backup log: ") + readLog(log));
        QTest::qWait(10 + int(m_random.bounded(600)));
        run.killWriters();
        backup->kill();
        backup->waitForFinished(30000);
        run.wait(30000);
        if (!checkWrites(run))
            return false;
        for (const QString& line : readLog(log).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("err ")))
                return fail(QStringLiteral("backup failed: ") + line);
            if (!line.startsWith(QLatin1String("backup ")))
                continue;
            ++m_f.backupsReported;
            const QString path = line.mid(7);
            if (!QFileInfo::exists(path)) {
                ++m_f.backupsPruned; // a later backup of the same day replaced it
                continue;
            }
            const BackupInfo b = Backups::verify(path, m_env.databasePath(), TestEnvironment::password());
            ++m_f.backupsChecked;
            if (!b.good)
                return fail(QStringLiteral("reported backup %1 does not pass: %2").arg(path, b.problem));
        }
        return true;
    }

    // A restore of the newest backup, killed at a random moment: afterwards the file holds either what it held
    // before or what the backup holds, and passes the checks.
    bool restoreRound() {
        ++m_f.restoreRounds;
        const QList<BackupInfo> backups = Backups::list(m_env.databasePath(), TestEnvironment::password());
        const auto good = std::find_if(backups.begin(), backups.end(), [](const BackupInfo& b) {
            return b.good && !b.path.contains(QLatin1String("before-restore"));
        });
        if (good == backups.end())
            return fail(QStringLiteral("no good backup to restore"));
        const QString before = customerCount();
        const QString log = m_env.scratchFolder() + QStringLiteral("/restore-%1.log").arg(m_f.rounds);
        SqliteEngine::clearPool();
        std::unique_ptr<QProcess> restore(startWorker(QStringLiteral("restore"), log, good->path));
        if (!started(log))
            return fail(QStringLiteral("the restore did not start"));
        QTest::qWait(int(m_random.bounded(m_restoreKillBound)));
        restore->kill();
        restore->waitForFinished(30000);
        const QString text = readLog(log);
        // The writes made since the backup are gone with the restore: the check starts again from here.
        m_acknowledgedBefore = m_f.acknowledged;
        for (const QString& old : QDir(m_env.scratchFolder()).entryList({QStringLiteral("worker-*.log")}))
            QFile::remove(m_env.scratchFolder() + QLatin1Char('/') + old);
        if (text.contains(QLatin1String("err ")) || text.contains(QLatin1String("refused ")))
            return fail(QStringLiteral("restore failed: ") + text);
        if (QFileInfo::exists(m_env.databasePath() + QStringLiteral("-overwrite")))
            ++m_f.restoresFinishedAtOpen;
        const QString after = customerCount();
        const bool completed = text.contains(QLatin1String("restored"));
        completed ? ++m_f.restoresCompleted : ++m_f.restoresCutOff;
        // The kill aims at the restore's own length, which grows with the file: about half the restores are
        // cut off.
        m_restoreKillBound = std::clamp(completed ? m_restoreKillBound * 4 / 5 : m_restoreKillBound * 5 / 4, 20, 400);
        if (after != QString::number(good->customers) && (completed || after != before))
            return fail(QStringLiteral("after the restore %1 customers; before %2, in the backup %3")
                            .arg(after, before)
                            .arg(good->customers));
        return true;
    }

    QString customerCount() const { return m_env.scalar(Statement("select count(*) from ContactInfo")); }

    // The engine's integrity check and the cipher's check of every page, after every round; every backup in the
    // folder after the rounds that take or restore one.
    bool checkFile(bool andBackups) {
        ++m_f.checks;
        const CheckReport report = DatabaseCheck::checkFile(m_env.databasePath(), TestEnvironment::password());
        if (!report.sound)
            return fail(report.text);
        if (!andBackups)
            return true;
        for (const BackupInfo& b : Backups::list(m_env.databasePath(), TestEnvironment::password()))
            if (!b.good)
                return fail(QStringLiteral("backup %1 does not pass: %2").arg(b.path, b.problem));
        return true;
    }

    void print(qint64 ms) {
        m_f.partialCopiesLeft =
            int(QDir(Backups::folderOf(m_env.databasePath())).entryList({QStringLiteral("*.partial")}).size());
        std::printf("soak: %d rounds in %.1f s (%d writer, %d writer+backup, %d restore), checks %d\n"
                    "  acknowledged writes %d, all present; integrity and cipher checks passed after every round\n"
                    "  backups reported %d: checked %d (all pass), pruned since %d; partial copies of killed backups "
                    "left %d\n"
                    "  restores completed %d, cut off %d (of which finished at the next open %d)\n"
                    "  customers at the end %s\n",
                    m_f.rounds, double(ms) / 1000.0, m_f.writerRounds, m_f.backupRounds, m_f.restoreRounds, m_f.checks,
                    m_f.acknowledged, m_f.backupsReported, m_f.backupsChecked, m_f.backupsPruned, m_f.partialCopiesLeft,
                    m_f.restoresCompleted, m_f.restoresCutOff, m_f.restoresFinishedAtOpen, qPrintable(customerCount()));
        std::fflush(stdout);
    }

    TestEnvironment m_env;
    QRandomGenerator m_random;
    int m_restoreKillBound = 400; // ms after the restore has started
    Figures m_f;
    int m_acknowledgedBefore = 0;
    QString m_fault;
};

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = args.size() > 1 ? args[1].toInt() : 1000;
    const double minutes = args.size() > 2 ? args[2].toDouble() : 14.0;
    try {
        Soak soak;
        return soak.run(rounds, qint64(minutes * 60000)) ? 0 : 1;
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "FAULT: %s\n", qPrintable(e.description()));
        return 1;
    }
}
