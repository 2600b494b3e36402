#pragma once

#include "Connection.h"

#include <QString>

#include <optional>

namespace bv::PgCheck {

// The server's checks of the program's tables, on an open connection.

// amcheck's check of every b-tree index of the program's tables against the order of its entries and against
// the rows of its table: the number of indexes checked, the server's failure thrown at the first fault. Empty
// where the database lacks the amcheck extension and the server user may not install it.
std::optional<int> checkIndexes(Connection& connection);

// Reads every row of a table of the program whole, every column made into text: the number of rows read. A row
// that cannot be read throws the server's failure.
qint64 readEveryRow(Connection& connection, const QString& table);

} // namespace bv::PgCheck
