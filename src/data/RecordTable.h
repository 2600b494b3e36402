#pragma once

#include "Engine.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace bv {

class Result;

// Rows of a list kept as their UTF-8 text, one contiguous run of bytes per row in large shared blocks, with a
// 4-byte end offset per cell: 100,000 customers of twenty columns cost little more than their text.
class RecordTable {
public:
    RecordTable() = default;
    RecordTable(RecordTable&&) noexcept = default;
    RecordTable& operator=(RecordTable&&) noexcept = default;

    void clear();

    // Names and kinds of the fields, from the result the rows come from.
    void setColumns(QStringList names, std::vector<FieldKind> kinds);
    const QStringList& columnNames() const { return m_names; }
    FieldKind columnKind(int column) const { return m_kinds.at(size_t(column)); }
    int columnCount() const { return int(m_names.size()); }
    int rowCount() const { return int(m_rowStart.size()); }

    // Copies the current row of the result.
    void appendRow(const Result& result);
    void appendRow(const std::vector<std::string_view>& cells);
    // Moves every row of other to the end of this table; other must have the same columns.
    void takeRows(RecordTable& other);
    void removeRow(int row);

    std::string_view cell(int row, int column) const {
        const size_t base = size_t(row) * size_t(m_names.size());
        const uint32_t begin = column == 0 ? 0 : m_cellEnd[base + size_t(column) - 1];
        return {m_rowStart[size_t(row)] + begin, size_t(m_cellEnd[base + size_t(column)] - begin)};
    }
    QString text(int row, int column) const;

    // Bytes held for rows, for the memory figures of the benchmarks.
    size_t bytesReserved() const;

private:
    char* reserve(size_t bytes);

    QStringList m_names;
    std::vector<FieldKind> m_kinds;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_blockUsed = 0;
    size_t m_blockSize = 0;
    size_t m_blockBytes = 0;
    std::vector<const char*> m_rowStart;
    std::vector<uint32_t> m_cellEnd;
    std::vector<std::string_view> m_scratch;
};

} // namespace bv
