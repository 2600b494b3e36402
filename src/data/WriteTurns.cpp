/*
 * Times each write turn from construction or from the last handOver() that was due.
 */
#include "WriteTurns.h"

#include "Connection.h"
#include "PgAddress.h"

#include <QThread>

namespace bv {

WriteTurns::WriteTurns(const Connection& connection)
    : m_file(!PgAddress::isServer(connection.settings().target)) {
    m_turn.start();
}

bool WriteTurns::due() const {
    return m_turn.elapsed() >= kTurnMs;
}

void WriteTurns::handOver() {
    if (!due())
        return;
    if (m_file)
        QThread::msleep(kPauseMs);
    // Restarted after the pause, so the sleep does not count against the next turn.
    m_turn.restart();
}

} // namespace bv
