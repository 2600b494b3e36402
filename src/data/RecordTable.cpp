#include "RecordTable.h"

#include "Result.h"

#include <mutex>
#include <stdexcept>

namespace bv {
namespace {

constexpr size_t kBlockSize = size_t{256} * 1024;
constexpr size_t kSpareBytes = size_t{64} * 1024 * 1024;

// Blocks of the standard size let go by one table and taken again by the next; tables are filled on worker
// threads and let go on the window's thread.
class SpareBlocks {
public:
    char* take() {
        std::lock_guard lock(m_mutex);
        if (m_blocks.empty())
            return nullptr;
        char* block = m_blocks.back();
        m_blocks.pop_back();
        return block;
    }
    void give(char* block) {
        {
            std::lock_guard lock(m_mutex);
            if (m_blocks.size() * kBlockSize < kSpareBytes) {
                m_blocks.push_back(block);
                return;
            }
        }
        delete[](block - 16);
    }
    void release() {
        std::vector<char*> blocks;
        {
            std::lock_guard lock(m_mutex);
            blocks.swap(m_blocks);
        }
        for (char* block : blocks)
            delete[](block - 16);
    }
    ~SpareBlocks() { release(); }

private:
    std::mutex m_mutex;
    std::vector<char*> m_blocks;
};

SpareBlocks& spareBlocks() {
    static SpareBlocks spare;
    return spare;
}

// The standard size is marked by the byte before the block, so that a block finds its way back.
char* newBlock(size_t size) {
    char* raw = new char[size + 16];
    raw[15] = size == kBlockSize ? 1 : 0;
    return raw + 16;
}

} // namespace

void RecordTable::FreeBlock::operator()(char* block) const {
    if (!block)
        return;
    if (block[-1] == 1)
        spareBlocks().give(block);
    else
        delete[](block - 16);
}

void RecordTable::releaseSpareBlocks() {
    spareBlocks().release();
}

RecordTable::~RecordTable() = default;

void RecordTable::clear() {
    m_names.clear();
    m_kinds.clear();
    m_columns = 0;
    m_blocks.clear();
    m_blockUsed = m_blockSize = m_blockBytes = 0;
    m_rows.clear();
    m_rows.shrink_to_fit();
}

void RecordTable::setColumns(QStringList names, std::vector<FieldKind> kinds) {
    m_names = std::move(names);
    m_columns = int(m_names.size());
    m_kinds = std::move(kinds);
    m_kinds.resize(size_t(m_columns), FieldKind::Text);
}

char* RecordTable::reserve(size_t bytes) {
    // Rows start on even addresses: the lowest bit of a row's address is free for its mark.
    m_blockUsed = (m_blockUsed + 1) & ~size_t(1);
    if (m_blocks.empty() || m_blockUsed + bytes > m_blockSize) {
        char* block = bytes <= kBlockSize ? spareBlocks().take() : nullptr;
        const size_t size = std::max(kBlockSize, bytes);
        m_blocks.push_back(Block(block ? block : newBlock(size)));
        m_blockSize = size;
        m_blockUsed = 0;
        m_blockBytes += size;
    }
    char* p = m_blocks.back().get() + m_blockUsed;
    m_blockUsed += bytes;
    return p;
}

void RecordTable::appendRow(const std::vector<std::string_view>& cells) {
    const auto columns = size_t(m_columns);
    size_t total = 0;
    for (size_t c = 0; c < columns && c < cells.size(); ++c)
        total += cells[c].size();
    if (total > UINT32_MAX)
        throw std::length_error("row too long");
    const bool wide = total > UINT16_MAX;
    const size_t offsetBytes = columns * (wide ? sizeof(uint32_t) : sizeof(uint16_t));
    char* row = reserve(offsetBytes + total);
    char* text = row + offsetBytes;
    uint32_t end = 0;
    for (size_t c = 0; c < columns; ++c) {
        if (c < cells.size() && !cells[c].empty()) {
            std::memcpy(text + end, cells[c].data(), cells[c].size());
            end += uint32_t(cells[c].size());
        }
        if (wide) {
            std::memcpy(row + c * sizeof(uint32_t), &end, sizeof end);
        } else {
            const auto narrow = uint16_t(end);
            std::memcpy(row + c * sizeof(uint16_t), &narrow, sizeof narrow);
        }
    }
    m_rows.push_back(reinterpret_cast<uintptr_t>(row) | (wide ? 1 : 0));
}

void RecordTable::appendRow(const Result& result) {
    m_scratch.resize(size_t(m_columns));
    for (int c = 0; c < m_columns; ++c)
        m_scratch[size_t(c)] = result.raw(c);
    appendRow(m_scratch);
}

void RecordTable::takeRows(RecordTable& other) {
    if (m_names.isEmpty())
        setColumns(other.m_names, other.m_kinds);
    // Blocks keep their addresses when moved, so the row addresses stay valid. The block being filled stays
    // last, so that a partly used block of other is never written again.
    for (auto& block : other.m_blocks)
        m_blocks.insert(m_blocks.end() - (m_blocks.empty() ? 0 : 1), std::move(block));
    m_blockBytes += other.m_blockBytes;
    m_rows.insert(m_rows.end(), other.m_rows.begin(), other.m_rows.end());
    other.m_blocks.clear();
    other.m_rows.clear();
    other.m_blockUsed = other.m_blockSize = other.m_blockBytes = 0;
}

void RecordTable::removeRow(int row) {
    m_rows.erase(m_rows.begin() + row);
}

QString RecordTable::text(int row, int column) const {
    const std::string_view bytes = cell(row, column);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

size_t RecordTable::bytesReserved() const {
    return m_blockBytes + m_rows.capacity() * sizeof(uintptr_t);
}

} // namespace bv
