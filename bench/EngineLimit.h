#pragma once

#include <QString>

struct sqlite3;

namespace bv {
struct ConnectionSettings;
struct Statement;
} // namespace bv

namespace bv::bench {

// The engine's own limit for a select: a bare loop over the SQLite API on an open handle that prepares the
// statement, steps through every row and reads every column's text, throwing the text away.
class EngineLimit {
public:
    explicit EngineLimit(const ConnectionSettings& settings);
    ~EngineLimit();
    EngineLimit(const EngineLimit&) = delete;
    EngineLimit& operator=(const EngineLimit&) = delete;

    // Runs the select once with its bound values; returns the number of rows.
    qint64 run(const Statement& statement);
    // Opening the file with its key, as the start-up probe does; milliseconds.
    static double openMilliseconds(const ConnectionSettings& settings);

private:
    sqlite3* m_db = nullptr;
};

} // namespace bv::bench
