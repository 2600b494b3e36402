/*
 * Holds the picker's entries compactly and shows them to Qt as a flat list. Display texts lie end
 * to end in large blocks, with a folded copy in a parallel block for searching, and an entry
 * records only its number and its places in both. A batch filled elsewhere joins the model by
 * moving its blocks. The model announces each change to its views around the change itself, so
 * entries should be altered through the model once it is in use.
 */
#include "CustomerPickerModel.h"

#include "NoteQueries.h"
#include "data/TextFolding.h"

#include <algorithm>

namespace bv {

PickerEntries::Entry PickerEntries::make(const QString& displayText, std::optional<qint64> contactNumber) {
    // Both vectors grow together, since one block index serves an entry's plain and folded text.
    if (m_blocks.empty()) {
        m_blocks.emplace_back();
        m_folded.emplace_back();
    }
    QString& block = m_blocks.back();
    QString& folded = m_folded.back();
    const QString foldedText = text::searchFolded(displayText);
    // The offsets are the block sizes before the appends below: after a first text of 6
    // characters, the next starts at 6. Folding may change a text's length, so the folded place is
    // recorded separately.
    const Entry entry{contactNumber.value_or(kNoNumber),
                      int(block.size()),
                      int(displayText.size()),
                      int(folded.size()),
                      int(foldedText.size()),
                      int(m_blocks.size()) - 1};
    block.append(displayText);
    folded.append(foldedText);
    return entry;
}

void PickerEntries::add(const QString& displayText, std::optional<qint64> contactNumber) {
    m_entries.push_back(make(displayText, contactNumber));
}

void PickerEntries::insert(int position, const QString& displayText, std::optional<qint64> contactNumber) {
    const Entry entry = make(displayText, contactNumber);
    // Only the entry goes to the chosen position; its text stays at the end of the block. Entry
    // order and text order can therefore differ, which find allows for.
    m_entries.insert(m_entries.begin() + std::clamp(position, 0, count()), entry);
}

QString PickerEntries::displayText(int i) const {
    const Entry& e = m_entries.at(size_t(i));
    return m_blocks[size_t(e.block)].mid(e.offset, e.length);
}

std::optional<qint64> PickerEntries::contactNumber(int i) const {
    const qint64 number = m_entries.at(size_t(i)).number;
    // kNoNumber marks an entry without a number, so it cannot serve as a real contact number. 0
    // can still be told apart from none.
    return number == kNoNumber ? std::nullopt : std::optional<qint64>(number);
}

QString PickerEntries::entryText(int i) const {
    const std::optional<qint64> number = contactNumber(i);
    return number ? NoteQueries::entryText(displayText(i), *number) : displayText(i);
}

void PickerEntries::takeFrom(PickerEntries& other) {
    // The batch's texts move over as they are: nothing already held is copied again, however many there are.
    const int shift = int(m_blocks.size());
    for (QString& block : other.m_blocks)
        m_blocks.push_back(std::move(block));
    for (QString& folded : other.m_folded)
        m_folded.push_back(std::move(folded));
    for (Entry e : other.m_entries) {
        // With 2 blocks already held, the batch's block 0 becomes block 2. The shift has to be
        // taken before the blocks are moved in.
        e.block += shift;
        m_entries.push_back(e);
    }
    other.clear();
}

void PickerEntries::clear() {
    m_blocks.clear();
    m_folded.clear();
    m_entries.clear();
    m_entries.shrink_to_fit();
}

void PickerEntries::squeeze() {
    for (QString& block : m_blocks)
        block.squeeze();
    for (QString& folded : m_folded)
        folded.squeeze();
    m_entries.shrink_to_fit();
}

size_t PickerEntries::bytesReserved() const {
    size_t bytes = (m_blocks.capacity() + m_folded.capacity()) * sizeof(QString) + m_entries.capacity() * sizeof(Entry);
    for (const QString& block : m_blocks)
        bytes += size_t(block.capacity()) * sizeof(QChar);
    for (const QString& folded : m_folded)
        bytes += size_t(folded.capacity()) * sizeof(QChar);
    return bytes;
}

std::vector<int> PickerEntries::find(const QString& typed) const {
    const QString needle = text::searchFolded(typed);
    std::vector<int> found;
    // Without this an empty text would be found at every position and match every entry.
    if (needle.isEmpty())
        return found;
    // One search through each folded block finds the next place of the text; an entry matches when that place
    // lies wholly within its own text. Entries of a block mostly follow one another, so each block is searched
    // about once in all, however many entries it holds.
    std::vector<qsizetype> searchedFrom(m_folded.size(), -1);
    std::vector<qsizetype> next(m_folded.size(), -1);
    for (int i = 0; i < count(); ++i) {
        const Entry& e = m_entries[size_t(i)];
        const auto b = size_t(e.block);
        const qsizetype from = e.foldedOffset;
        // A place found earlier is reused while it is not before this entry. A new search is
        // needed when the place lies behind, or when an inserted entry made the offsets jump back.
        // If nothing was found from an earlier offset, nothing can follow either, so -1 stays
        // valid.
        const bool stale = searchedFrom[b] < 0 || searchedFrom[b] > from || (next[b] >= 0 && next[b] < from);
        if (stale) {
            next[b] = m_folded[b].indexOf(needle, from);
            searchedFrom[b] = from;
        }
        // In "annahannah", made of "anna" and "hannah", "ann" is found at 0 and 0 + 3 <= 4
        // matches; from 4 it is found at 5, and 5 + 3 <= 10 matches. A place that runs past the
        // entry's end rules the entry out, since any later place would end further on still.
        if (next[b] >= 0 && next[b] + needle.size() <= from + e.foldedLength)
            found.push_back(i);
    }
    return found;
}

int CustomerPickerModel::rowCount(const QModelIndex& parent) const {
    // Entries have no children; a list model answers 0 for a valid parent.
    return parent.isValid() ? 0 : m_entries.count();
}

QVariant CustomerPickerModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_entries.count())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_entries.entryText(index.row());
    return {};
}

void CustomerPickerModel::append(const QString& displayText, std::optional<qint64> contactNumber) {
    insert(m_entries.count(), displayText, contactNumber);
}

void CustomerPickerModel::append(PickerEntries& batch) {
    // An empty batch would announce a last row before the first, which Qt does not accept.
    if (batch.isEmpty())
        return;
    const int first = m_entries.count();
    // With 3 entries held and 2 arriving, rows 3 to 4 are announced. The count must be read before
    // takeFrom, which empties the batch.
    beginInsertRows({}, first, first + batch.count() - 1);
    m_entries.takeFrom(batch);
    endInsertRows();
}

void CustomerPickerModel::insert(int position, const QString& displayText, std::optional<qint64> contactNumber) {
    // Clamped before the announcement, so that the row the views are told of is the one the entry
    // gets.
    position = std::clamp(position, 0, m_entries.count());
    beginInsertRows({}, position, position);
    m_entries.insert(position, displayText, contactNumber);
    endInsertRows();
}

void CustomerPickerModel::clear() {
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

} // namespace bv
