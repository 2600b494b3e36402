#pragma once

#include <QtGlobal>

#include <string_view>

namespace bv {

class Connection;

// The numbering of a table's IDs. A record inserted with an ID of its own (a record brought over from another
// database) does not move the server's identity sequence, and an ID that is reserved but not used (a record
// that could not be stored, whose notes still name it) moves neither engine's: this makes the next ID the
// database assigns follow at least `highest`, without ever moving it back.
namespace KeySequence {

void reserveThrough(Connection& connection, std::string_view table, qint64 highest);

} // namespace KeySequence

} // namespace bv
