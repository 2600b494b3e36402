#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <vector>

namespace bv {

class Connection;

// One record that a quick find turned up: its ID and its main texts, in the order that the kind's columns()
// names them.
struct FoundRecord {
    qint64 id = 0;
    QStringList texts;
};

// The quick find: every record of which every typed word occurs in one of the text values (a note also by its
// customer's name), in the searches' form (FindWords); a phone number also by its digits alone. On a file
// with its index the candidates come from the index; otherwise, and for words shorter than three letters, the
// records are checked one by one.
class QuickFind {
public:
    enum Kind { Customers, Notes, Leads, KindCount };
    using Results = std::array<std::vector<FoundRecord>, KindCount>;

    static constexpr int kLimit = 50;
    // The page cache of a connection that searches as the user types (ConnectionSettings::pageCacheMiB): the
    // searches of one text as it grows read the records of its first words again at each keystroke, and find
    // them decrypted in memory. Enough for the candidates of a word that stands on some thousands of records of
    // each kind, with the index's entries that name them.
    static constexpr int kPageCacheMiB = 32;

    // The captions of a kind's texts in a found record. A note's are its name, description, misc text, source
    // and its customer's name; a lead's the five boxes of the lead editor; a customer's the main ones of the
    // customer list.
    static QStringList columns(Kind kind);
    // The server's trigram indexes for the search (the pg_trgm extension first), each built without holding
    // up the writes of other desktops, over the values in the searches' form.
    static QStringList serverIndexStatements();
    // Their names: one for each kind of record, then the customers' names for the notes. They carry the version
    // of the searches' form their expressions hold (text::kSearchFoldingVersion); indexes named with a lower
    // version hold another form, which the searches cannot use, and are dropped.
    static QStringList serverIndexNames();
    static QStringList earlierServerIndexNames();
    // Up to `limit` records of each kind in ID order; cancel, when set, stops the search with an error.
    static Results search(Connection& connection, const QString& typed, const std::atomic<bool>* cancel = nullptr,
                          int limit = kLimit);
};

} // namespace bv
