#pragma once

#include "data/BackgroundRead.h"
#include "data/ConnectionSettings.h"

#include <QObject>
#include <QString>

namespace bv {

// The one build of the quick-find index of the program's run, on a worker thread with a connection of its own,
// so that no window waits for it. It starts for a database that FindIndex says needs it (a file without a
// complete index, a server without the trigram indexes) and does nothing for any other. Its progress and its
// end are announced for whatever window shows them.
class FindIndexBuild : public QObject {
    Q_OBJECT
public:
    static FindIndexBuild& instance();

    // Starts the build of that database unless one runs for it already; the check whether it is needed runs on
    // the worker too. A database that is not there is left so.
    void start(const ConnectionSettings& settings);
    // Stops a running build; its work so far is kept and the next build takes it up (the program's end).
    void cancel();

    bool isRunning() const { return m_read.isRunning(); }
    // The share done of the running or last build, 0 to 100.
    int percent() const { return m_percent; }
    // Why the last build failed; empty when it did not.
    QString failure() const { return m_failure; }

signals:
    void progressed(int percent);
    void finished();
    void failed(const QString& description);

private:
    FindIndexBuild();
    BackgroundRead m_read;
    QString m_folder; // the database of the running build
    int m_percent = 0;
    QString m_failure;
};

} // namespace bv
