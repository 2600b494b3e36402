#pragma once

#include <QString>

#include <memory>

namespace bv {
struct ConnectionSettings;
struct Statement;
} // namespace bv

namespace bv::bench {

// The engine's own limit for a select: a bare loop over the engine's client library that runs the same statement
// with the same bound values and reads every column's text of every row, throwing the text away. On the file it
// prepares the statement on a handle opened with the same key and collation; on the server it sends the statement
// as the program translates it, with its values as text, and reads the rows as the program does, one at a time.
class EngineLimit {
public:
    static std::unique_ptr<EngineLimit> open(const ConnectionSettings& settings);
    virtual ~EngineLimit() = default;

    // Runs the select once with its bound values; returns the number of rows.
    virtual qint64 run(const Statement& statement) = 0;
    // Opening the file with its key, as the start-up probe does; milliseconds.
    static double openMilliseconds(const ConnectionSettings& settings);
};

} // namespace bv::bench
