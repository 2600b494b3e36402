#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace bv::test {

class TestEnvironment;

// Runs load workers (tests/load/LoadWorker.cpp) on the test database and checks afterwards what the
// database holds against what the workers were told had been written.
class LoadRun {
public:
    explicit LoadRun(const TestEnvironment& env);

    // Starts the workers; they stop by themselves after the given time. With waitMs, each waits that long for a
    // busy file instead of the program's usual wait.
    void start(int writers, int readers, double seconds, int waitMs = 0);
    // Waits until every worker has opened the database and started its load.
    bool waitUntilStarted(int timeoutMs);
    // For a worker that has not started: whether its process runs or how it ended, and what it logged.
    QString notStarted() const;
    // Kills every writer still running at once, as a power cut or a killed process would end it.
    void killWriters();
    // Waits until every worker has ended; false if one did not end within the timeout.
    bool wait(int timeoutMs);

    struct Figures {
        int acknowledgedAdds = 0;
        int acknowledgedUpdates = 0;
        int acknowledgedDeletes = 0;
        int acknowledgedLeads = 0;
        int reads = 0;
        int lost = 0;         // acknowledged and missing, or an acknowledged update not there
        int duplicates = 0;   // present more than once
        int resurrected = 0;  // acknowledged as deleted and still present
        QStringList failures; // operations that failed, with their messages
        QString integrity = QStringLiteral("not checked");
        QString summary() const;
    };
    // Reads the logs and the database. A worker that was killed may have done one more operation than it
    // logged; that one is not counted as acknowledged either way.
    Figures check() const;

private:
    struct Worker;
    const TestEnvironment& m_env;
    std::vector<std::shared_ptr<Worker>> m_workers;
};

} // namespace bv::test
