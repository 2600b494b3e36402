#include "FindIndexBuild.h"

#include "FindIndex.h"

#include "data/Connection.h"

#include <QCoreApplication>

namespace bv {

FindIndexBuild& FindIndexBuild::instance() {
    static FindIndexBuild build;
    return build;
}

FindIndexBuild::FindIndexBuild()
    : m_read(this) {
    // The application waits for its reads when it ends: a build stops at its next chunk instead.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &FindIndexBuild::cancel);
}

void FindIndexBuild::start(const ConnectionSettings& given) {
    if (isRunning() && m_folder == given.target)
        return;
    // The build works on a database that is there: it never makes one (nor its folder) by opening it.
    ConnectionSettings settings = given;
    settings.createIfMissing = false;
    m_folder = settings.target;
    m_percent = 0;
    m_failure.clear();
    auto report = [this](int percent) {
        m_percent = percent;
        emit progressed(percent);
    };
    m_read.start(
        [settings, report](const std::atomic<bool>& cancel, const BackgroundRead::Post& post) {
            Connection connection(settings);
            connection.open();
            if (!FindIndex::needsBuilding(connection))
                return;
            post([report] { report(0); });
            int last = -1;
            FindIndex::build(
                connection,
                [&](int percent) {
                    if (percent != last)
                        post([report, percent] { report(percent); });
                    last = percent;
                },
                cancel);
        },
        [this] {
            m_percent = 100;
            emit finished();
        },
        [this](const DatabaseError& error) {
            m_failure = error.description();
            emit failed(m_failure);
        });
}

void FindIndexBuild::cancel() {
    m_read.cancel();
}

} // namespace bv
