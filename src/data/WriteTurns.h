#pragma once

#include <QElapsedTimer>

namespace bv {

class Connection;

// Background work that writes many records (an import, the quick find catching up) does so in short
// transactions and leaves the database free between them, so that a save on another desktop never waits
// for it longer than one turn.
//
//   WriteTurns turns(connection);
//   for (...) {
//       Connection::Transaction t(connection);
//       while (!turns.due() && ...) write one record;
//       t.commit();
//       turns.handOver();
//   }
//
// On the file, handOver() pauses after a turn long enough for a desktop that waits for the file to take it
// (the program's wait tries again every few milliseconds); a server locks records, not the database, and
// needs no pause.
class WriteTurns {
public:
    // The longest a turn holds the database.
    static constexpr int kTurnMs = 250;
    // The pause between turns on the file.
    static constexpr int kPauseMs = 20;

    explicit WriteTurns(const Connection& connection);

    // Whether the turn begun at the last handOver() has run its time: commit now.
    bool due() const;
    // After a commit: a turn that has run its time hands the file over; a shorter one goes on.
    void handOver();

private:
    bool m_file;
    QElapsedTimer m_turn;
};

} // namespace bv
