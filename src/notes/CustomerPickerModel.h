#pragma once

#include <QAbstractListModel>
#include <QString>

#include <limits>
#include <optional>
#include <vector>

namespace bv {

// Picker entries kept compactly: the display texts in a few large blocks of characters (one per batch read),
// each with a folded copy for the search, and per entry only where its texts lie and its contact number. The entry's
// full text (display text, 250 blanks, number) is made when it is asked for, so 100,000 customers cost their names and
// not 100,000 texts of 260 characters.
class PickerEntries {
public:
    void add(const QString& displayText, std::optional<qint64> contactNumber);
    int count() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }

    QString displayText(int i) const;
    std::optional<qint64> contactNumber(int i) const;
    // The text the picker shows and returns: display text, blanks and number; the display text alone for an
    // entry without a number.
    QString entryText(int i) const;

    // Moves other's entries to the end of this one.
    void takeFrom(PickerEntries& other);
    void insert(int position, const QString& displayText, std::optional<qint64> contactNumber);
    void clear();
    // Gives back the room kept for more entries: squeeze() the texts and the list, squeezeEntries() the list
    // alone (the texts of a batch are squeezed where the batch is read).
    void squeeze();
    void squeezeEntries() { m_entries.shrink_to_fit(); }

    // Bytes held, for the memory figures.
    size_t bytesReserved() const;

    // The entries whose display text contains the typed text, both in the searches' form (case and accents
    // ignored, "lodz" finding "Łódź"), in entry order. Empty typed text finds nothing.
    std::vector<int> find(const QString& typed) const;

private:
    static constexpr qint64 kNoNumber = std::numeric_limits<qint64>::min();
    // Where an entry's text lies in its block, and its searches' form in the block's folded copy: the two differ
    // in length where a letter folds to several ("ß" to "ss") or to none (a combining mark).
    struct Entry {
        qint64 number; // kNoNumber when the entry carries none
        int offset;
        int length;
        int foldedOffset;
        int foldedLength;
        int block;
    };
    Entry make(const QString& displayText, std::optional<qint64> contactNumber);

    std::vector<QString> m_blocks;
    // The blocks folded for the search, built where the texts are added (on the worker for a batch read).
    std::vector<QString> m_folded;
    std::vector<Entry> m_entries;
};

// The picker's entries as a list model: the display role is the entry's full text.
class CustomerPickerModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void append(const QString& displayText, std::optional<qint64> contactNumber);
    void append(PickerEntries& batch);
    void insert(int position, const QString& displayText, std::optional<qint64> contactNumber);
    void clear();
    void squeezeEntries() { m_entries.squeezeEntries(); }

    const PickerEntries& entries() const { return m_entries; }

private:
    PickerEntries m_entries;
};

} // namespace bv
