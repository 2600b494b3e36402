#pragma once

#include "Engine.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace bv {

class Result;

// Rows of a list kept as their UTF-8 text. Each row is one contiguous run in large shared blocks: first the
// end offset of each cell, then the cells' text. Offsets take two bytes where the row is shorter than 64 KB
// (almost always) and four otherwise, marked in the lowest bit of the row's address. 100,000 customers of
// twenty columns so cost little more than their text, and a row is copied in one pass.
class RecordTable {
public:
    RecordTable() = default;
    RecordTable(RecordTable&&) noexcept = default;
    RecordTable& operator=(RecordTable&&) noexcept = default;
    ~RecordTable();

    // Blocks of rows that were let go are kept for the next list up to a bound, so that refreshing a long
    // list reuses memory already in place instead of having the system map it anew. This gives them back.
    static void releaseSpareBlocks();

    void clear();

    // Names and kinds of the fields, from the result the rows come from.
    void setColumns(QStringList names, std::vector<FieldKind> kinds);
    const QStringList& columnNames() const { return m_names; }
    FieldKind columnKind(int column) const { return m_kinds.at(size_t(column)); }
    int columnCount() const { return m_columns; }
    int rowCount() const { return int(m_rows.size()); }

    // Copies the current row of the result.
    void appendRow(const Result& result);
    void appendRow(const std::vector<std::string_view>& cells);
    // Moves every row of other to the end of this table; other must have the same columns.
    void takeRows(RecordTable& other);
    void removeRow(int row);

    std::string_view cell(int row, int column) const {
        const uintptr_t tagged = m_rows[size_t(row)];
        const char* base = reinterpret_cast<const char*>(tagged & ~uintptr_t(1));
        const size_t width = (tagged & 1) ? sizeof(uint32_t) : sizeof(uint16_t);
        const uint32_t begin = column == 0 ? 0 : offset(base, width, column - 1);
        const uint32_t end = offset(base, width, column);
        return {base + width * size_t(m_columns) + begin, size_t(end - begin)};
    }
    QString text(int row, int column) const;

    // Bytes held for rows, for the memory figures of the benchmarks.
    size_t bytesReserved() const;

private:
    static uint32_t offset(const char* base, size_t width, int column) {
        if (width == sizeof(uint16_t)) {
            uint16_t v;
            std::memcpy(&v, base + sizeof(uint16_t) * size_t(column), sizeof v);
            return v;
        }
        uint32_t v;
        std::memcpy(&v, base + sizeof(uint32_t) * size_t(column), sizeof v);
        return v;
    }
    char* reserve(size_t bytes);

    QStringList m_names;
    std::vector<FieldKind> m_kinds;
    int m_columns = 0;
    struct FreeBlock {
        void operator()(char* block) const;
    };
    using Block = std::unique_ptr<char[], FreeBlock>;
    std::vector<Block> m_blocks;
    size_t m_blockUsed = 0;
    size_t m_blockSize = 0;
    size_t m_blockBytes = 0;
    std::vector<uintptr_t> m_rows; // address of each row, bit 0 set where its offsets take four bytes
    std::vector<std::string_view> m_scratch;
};

} // namespace bv
