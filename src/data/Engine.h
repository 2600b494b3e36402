#pragma once

#include "Statement.h"

#include <QString>

#include <atomic>
#include <memory>
#include <string_view>
#include <vector>

namespace bv {

enum class FieldKind { Text, Number, DateTime };

// The engine side of a result: read front to back once. Implemented by each engine.
class Cursor {
public:
    virtual ~Cursor() = default;
    // Moves to the next row; false once the rows are exhausted.
    virtual bool next() = 0;
    virtual int fieldCount() const = 0;
    virtual QString fieldName(int i) const = 0;
    virtual FieldKind fieldKind(int i) const = 0;
    virtual bool isNull(int i) const = 0;
    // The field of the current row as UTF-8; valid until next().
    virtual std::string_view text(int i) const = 0;
};

// An open session on one engine. Sessions are used by one thread at a time.
class EngineSession {
public:
    virtual ~EngineSession() = default;
    // cancel, when given, is polled while the statement runs; a set flag stops it with an error.
    virtual std::unique_ptr<Cursor> query(const Statement& statement, const std::atomic<bool>* cancel) = 0;
    // Runs the statements in their order, each to its end, and gives their rows. An engine that can sends them
    // together, without waiting for each one's answer (the server's pipeline); a failure of one stops the rest
    // and throws. Meant for many short statements, such as the lookups and inserts of an import.
    virtual std::vector<std::unique_ptr<Cursor>> queryAll(const std::vector<Statement>& statements);
    // Runs a statement that returns no rows; returns the number of rows it changed.
    virtual qint64 execute(const Statement& statement) = 0;
    virtual qint64 lastInsertId() = 0;
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
};

} // namespace bv
