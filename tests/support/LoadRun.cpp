/*
 * Puts load on the test database from separate worker processes and then compares it with their
 * logs. start() launches the workers, each with a log of its own in the scratch folder, and
 * waitUntilStarted() and notStarted() look for the start line in those logs. killWriters() marks
 * the workers it kills, because check() allows them one operation that was done but not logged.
 * check() belongs after wait(), when the logs no longer grow. It replays the logs into an expected
 * state and counts where the tables differ.
 */
#include "LoadRun.h"

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <memory>

namespace bv::test {

// Worker numbers name the records a worker writes: they go on counting from one run to the next, so that the
// runs of one test never write the same customer twice.
static int s_workerNumber = 0;

// Held through a pointer because a QProcess cannot be copied or moved.
struct LoadRun::Worker {
    QProcess process;
    QString log;
    bool writer = false;
    bool killed = false;
};

LoadRun::LoadRun(const TestEnvironment& env)
    : m_env(env) {}

void LoadRun::start(int writers, int readers, double seconds, int waitMs) {
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/brelvane-loadworker");
    for (int i = 0; i < writers + readers; ++i) {
        auto w = std::make_shared<Worker>();
        w->writer = i < writers;
        // m_workers grows with every worker, so names stay distinct over repeated calls: after
        // start(2, 1) a second call begins with worker-3-0.log.
        w->log = m_env.scratchFolder() + QStringLiteral("/worker-%1-%2.log").arg(m_workers.size()).arg(i);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("BRELVANE_LOAD_PASSWORD"), TestEnvironment::password());
        if (waitMs > 0)
            environment.insert(QStringLiteral("BRELVANE_LOAD_WAIT_MS"), QString::number(waitMs));
        w->process.setProcessEnvironment(environment);
        // What a worker writes to its error channel appears in the test's own output.
        w->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        w->process.start(program,
                         {w->writer ? QStringLiteral("writer") : QStringLiteral("reader"),
                          QString::number(++s_workerNumber), QString::number(seconds), w->log, m_env.databaseFolder()});
        m_workers.push_back(w);
    }
    // Waits in a second loop, so that one worker's start does not hold up the launch of the next.
    for (auto& w : m_workers)
        w->process.waitForStarted();
}

bool LoadRun::waitUntilStarted(int timeoutMs) {
    return QTest::qWaitFor(
        [this] {
            // The logs are read afresh at each poll, and one without its start line makes the
            // whole poll false.
            for (const auto& w : m_workers) {
                QFile file(w->log);
                if (!file.open(QIODevice::ReadOnly) || !file.readAll().contains("start\n"))
                    return false;
            }
            return true;
        },
        timeoutMs);
}

QString LoadRun::notStarted() const {
    QStringList lines;
    for (const auto& w : m_workers) {
        QFile file(w->log);
        const QByteArray logged = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no log)");
        if (logged.contains("start\n"))
            continue;
        const QString state =
            w->process.state() == QProcess::NotRunning
                ? QStringLiteral("ended with %1 (%2)").arg(w->process.exitCode()).arg(w->process.error())
                : QStringLiteral("still running as process %1").arg(w->process.processId());
        // The last 2000 bytes are enough to show how a worker ended and keep the failure message
        // short.
        lines << QStringLiteral("worker %1 %2, its log: %3").arg(w->log, state, QString::fromUtf8(logged.right(2000)));
    }
    return lines.join(QLatin1Char('\n'));
}

void LoadRun::killWriters() {
    for (auto& w : m_workers) {
        if (w->writer && w->process.state() != QProcess::NotRunning) {
            w->process.kill();
            // check() reads this mark. A writer that had already ended by itself does not get it,
            // so its log must match the database exactly.
            w->killed = true;
        }
    }
}

bool LoadRun::wait(int timeoutMs) {
    // waitForFinished() stands before `&& all`, so the remaining workers are still waited for
    // after one has failed. The timeout applies to each worker in turn, not to all together.
    bool all = true;
    for (auto& w : m_workers)
        all = w->process.waitForFinished(timeoutMs) && all;
    return all;
}

QString LoadRun::Figures::summary() const {
    return QStringLiteral("adds %1, updates %2, deletes %3, leads %4, reads %5, lost %6, duplicates %7, "
                          "resurrected %8, failures %9, integrity %10")
        .arg(acknowledgedAdds)
        .arg(acknowledgedUpdates)
        .arg(acknowledgedDeletes)
        .arg(acknowledgedLeads)
        .arg(reads)
        .arg(lost)
        .arg(duplicates)
        .arg(resurrected)
        .arg(failures.size())
        .arg(integrity);
}

// Works in three steps: replay the logs, load the tables, compare the two. A log that cannot be
// opened adds nothing to the expected state.
LoadRun::Figures LoadRun::check() const {
    Figures f;
    // The state one customer should be in after the last logged operation on it.
    struct Expected {
        QString name;
        int version = 0;
        bool deleted = false;
        bool killedWorker = false;
    };
    QHash<qint64, Expected> customers;
    QHash<qint64, QString> leads;
    for (const auto& w : m_workers) {
        QFile file(w->log);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw);
            const QStringList p = line.split(QLatin1Char(' '));
            if (p.value(0) == QLatin1String("add")) {
                // An add starts the entry afresh at version 0, not deleted, and notes whether its
                // worker was killed.
                customers[p.value(1).toLongLong()] = {p.value(2), 0, false, w->killed};
                ++f.acknowledgedAdds;
            } else if (p.value(0) == QLatin1String("update")) {
                // mid(1) drops the leading character, so a third field such as v3 gives version 3.
                customers[p.value(1).toLongLong()].version = p.value(2).mid(1).toInt();
                ++f.acknowledgedUpdates;
            } else if (p.value(0) == QLatin1String("delete")) {
                customers[p.value(1).toLongLong()].deleted = true;
                ++f.acknowledgedDeletes;
            } else if (p.value(0) == QLatin1String("lead")) {
                // Takes everything from the third field on, so a text with spaces stays whole.
                leads[p.value(1).toLongLong()] = line.section(QLatin1Char(' '), 2);
                ++f.acknowledgedLeads;
            } else if (p.value(0) == QLatin1String("reads")) {
                f.reads += p.value(1).toInt();
            } else if (p.value(0) == QLatin1String("err")) {
                f.failures.append(line);
            }
        }
    }

    // What the database holds now.
    QHash<qint64, QPair<QString, QString>> present; // id -> (first name, city)
    // Counted by name, since a customer written twice would have two IDs and look right in
    // `present`.
    QHash<QString, int> namesSeen;
    for (const QString& row : m_env.rows(Statement("select ID, FirstName, City from ContactInfo"))) {
        const QStringList p = row.split(QLatin1Char('|'));
        present.insert(p.value(0).toLongLong(), {p.value(1), p.value(2)});
        ++namesSeen[p.value(1)];
    }
    QHash<qint64, int> notesPerCustomer;
    for (const QString& row : m_env.rows(Statement("select ContactID from LeadInfo")))
        ++notesPerCustomer[row.toLongLong()];
    QSet<qint64> leadsPresent;
    for (const QString& row : m_env.rows(Statement("select ID from QuickLead")))
        leadsPresent.insert(row.toLongLong());

    // Customers of killed workers that are gone together with their notes. They are held back here
    // and settled against the number of kills below.
    int toleratedPerKill = 0;
    for (auto it = customers.cbegin(); it != customers.cend(); ++it) {
        const Expected& e = it.value();
        const auto found = present.constFind(it.key());
        // A deleted customer must be gone with its notes. A note left behind counts as resurrected
        // even when the customer's own row is gone.
        if (e.deleted) {
            if (found != present.cend() || notesPerCustomer.value(it.key()) > 0)
                ++f.resurrected;
            continue;
        }
        // A customer not deleted must be there under its name with exactly one note. Two notes
        // count as a loss just as none does.
        if (found == present.cend() || found->first != e.name || notesPerCustomer.value(it.key()) != 1) {
            // The last operation of a killed worker may have deleted it without telling.
            if (e.killedWorker && found == present.cend() && notesPerCustomer.value(it.key()) == 0)
                ++toleratedPerKill;
            else
                ++f.lost;
            continue;
        }
        // The city carries the version behind one leading character. A city without a number reads
        // as 0, the version of a customer never updated. For a killed worker one version more is
        // accepted: with 4 logged, 5 passes and 6 is lost.
        const int stored = found->second.mid(1).toInt();
        if (stored != e.version && !(e.killedWorker && stored == e.version + 1))
            ++f.lost;
    }
    int killedWorkers = 0;
    for (const auto& w : m_workers)
        killedWorkers += w->killed ? 1 : 0;
    // Each kill can explain one vanished customer. With two killed workers and three vanished
    // customers, one is added to the lost.
    if (toleratedPerKill > killedWorkers)
        f.lost += toleratedPerKill - killedWorkers;
    // The first row of a name is the rightful one, so three rows of the same name count as two
    // duplicates.
    for (auto it = namesSeen.cbegin(); it != namesSeen.cend(); ++it)
        if (it.value() > 1)
            f.duplicates += it.value() - 1;
    for (auto it = leads.cbegin(); it != leads.cend(); ++it)
        if (!leadsPresent.contains(it.key()))
            ++f.lost;

    if (!TestEnvironment::isServer())
        f.integrity = m_env.scalar(Statement("PRAGMA integrity_check"));
    else
        f.integrity = m_env.serverIntegrity();
    return f;
}

} // namespace bv::test
