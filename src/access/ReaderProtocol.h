#pragma once

#include <cstdint>

// The stream that brelvane-access-reader writes to its standard output, and the import reads.
//
// It starts with the eight bytes of kMagic. Then frames follow, each a type byte, the payload's length as a
// 32-bit little-endian number and the payload. A payload is a sequence of texts, each its length as a 32-bit
// little-endian number and its bytes (UTF-8, as the file holds them: nothing is trimmed or changed); a row's
// texts are preceded each by a state byte. The stream ends with a Failure or an End frame; a stream that ends
// otherwise was cut off.
namespace bv::access::protocol {

inline constexpr char kMagic[8] = {'B', 'V', 'A', 'C', 'C', '1', '\r', '\n'};

enum Frame : std::uint8_t {
    // The format of the file and whether it has a password: two texts.
    Header = 'H',
    // The file is refused: a reason code (one of the kFailure... texts) and a sentence for the log. Last frame.
    Failure = 'F',
    // A table's rows follow: the program's table name, the table's name in the file, then for each of the
    // program's columns in the program's order three texts: the program's name, the name in the file (empty
    // when the table lacks it) and its type in the file.
    TableStart = 'T',
    // A column of the table that the program has no place for: table, column, type.
    ExtraColumn = 'X',
    // One of the program's tables is not in the file: its name.
    MissingTable = 'N',
    // Before the rows: the number of rows each table found claims, as decimal texts, in the program's order
    // of tables (0 for a table not found).
    Counts = 'C',
    // One row: per column of the TableStart frame a state byte and a text.
    Row = 'R',
    // The table's rows are done: the number of rows, as decimal text.
    TableEnd = 'E',
    // Every table was read. Last frame.
    End = 'Z',
};

// The state byte before each text of a Row frame.
enum CellState : std::uint8_t {
    Absent = 0, // the table has no such column, or the value is null
    Value = 1,
    Cut = 2, // the value was longer than the reader's limit and holds its first part only
};

inline constexpr char kFailureNotAccess[] = "not-access";
inline constexpr char kFailurePassword[] = "password";
inline constexpr char kFailureOpen[] = "open";

// A value of more bytes than this is cut (the longest memo the earlier program's boxes take is 65,535
// characters, under 200 KB).
inline constexpr std::uint32_t kValueLimit = 1u << 20;

} // namespace bv::access::protocol
