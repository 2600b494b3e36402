#include "RecordTable.h"

#include "Result.h"

#include <cstring>
#include <stdexcept>

namespace bv {
namespace {
constexpr size_t kBlockSize = 256 * 1024;
}

void RecordTable::clear() {
    m_names.clear();
    m_kinds.clear();
    m_blocks.clear();
    m_blockUsed = m_blockSize = m_blockBytes = 0;
    m_rowStart.clear();
    m_rowStart.shrink_to_fit();
    m_cellEnd.clear();
    m_cellEnd.shrink_to_fit();
}

void RecordTable::setColumns(QStringList names, std::vector<FieldKind> kinds) {
    m_names = std::move(names);
    m_kinds = std::move(kinds);
    m_kinds.resize(size_t(m_names.size()), FieldKind::Text);
}

char* RecordTable::reserve(size_t bytes) {
    if (m_blocks.empty() || m_blockUsed + bytes > m_blockSize) {
        const size_t size = std::max(kBlockSize, bytes);
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
        m_blockSize = size;
        m_blockUsed = 0;
        m_blockBytes += size;
    }
    char* p = m_blocks.back().get() + m_blockUsed;
    m_blockUsed += bytes;
    return p;
}

void RecordTable::appendRow(const std::vector<std::string_view>& cells) {
    const size_t columns = size_t(m_names.size());
    size_t total = 0;
    for (size_t c = 0; c < columns; ++c)
        total += c < cells.size() ? cells[c].size() : 0;
    if (total > UINT32_MAX)
        throw std::length_error("row too long");
    char* p = reserve(total);
    m_rowStart.push_back(p);
    uint32_t end = 0;
    for (size_t c = 0; c < columns; ++c) {
        if (c < cells.size() && !cells[c].empty()) {
            std::memcpy(p + end, cells[c].data(), cells[c].size());
            end += uint32_t(cells[c].size());
        }
        m_cellEnd.push_back(end);
    }
}

void RecordTable::appendRow(const Result& result) {
    const int n = int(m_names.size());
    m_scratch.resize(size_t(n));
    for (int c = 0; c < n; ++c)
        m_scratch[size_t(c)] = result.raw(c);
    appendRow(m_scratch);
}

void RecordTable::takeRows(RecordTable& other) {
    if (m_names.isEmpty())
        setColumns(other.m_names, other.m_kinds);
    // Blocks keep their addresses when moved, so the row pointers stay valid. The current block stays the
    // one being filled, which keeps a partly used block of other from being written again.
    for (auto& block : other.m_blocks)
        m_blocks.insert(m_blocks.end() - (m_blocks.empty() ? 0 : 1), std::move(block));
    m_blockBytes += other.m_blockBytes;
    m_rowStart.insert(m_rowStart.end(), other.m_rowStart.begin(), other.m_rowStart.end());
    m_cellEnd.insert(m_cellEnd.end(), other.m_cellEnd.begin(), other.m_cellEnd.end());
    other.m_blocks.clear();
    other.m_rowStart.clear();
    other.m_cellEnd.clear();
    other.m_blockUsed = other.m_blockSize = other.m_blockBytes = 0;
}

void RecordTable::removeRow(int row) {
    const size_t columns = size_t(m_names.size());
    m_rowStart.erase(m_rowStart.begin() + row);
    const auto first = m_cellEnd.begin() + ptrdiff_t(size_t(row) * columns);
    m_cellEnd.erase(first, first + ptrdiff_t(columns));
}

QString RecordTable::text(int row, int column) const {
    const std::string_view bytes = cell(row, column);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

size_t RecordTable::bytesReserved() const {
    return m_blockBytes + m_rowStart.capacity() * sizeof(const char*) + m_cellEnd.capacity() * sizeof(uint32_t);
}

} // namespace bv
