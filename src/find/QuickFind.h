#pragma once

#include "data/FindEngine.h"
#include "data/RecordKind.h"

#include <QString>
#include <QStringList>

#include <atomic>

namespace bv {

class Connection;

// The quick find: every record of which every typed word occurs in one of the text values (a note also by its
// customer's name), in the searches' form (FindWords); a phone number also by its digits alone. On a file
// with its index the candidates come from the index; otherwise, and for words shorter than three letters, the
// records are checked one by one.
class QuickFind {
public:
    // The places of the kinds among the results.
    enum Kind {
        Customers = int(RecordKind::Customer),
        Notes = int(RecordKind::Note),
        Leads = int(RecordKind::Lead),
        KindCount = kRecordKindCount
    };
    using Results = FoundRecords;

    static constexpr int kLimit = 50;
    // The page cache of a connection that searches as the user types (ConnectionSettings::pageCacheMiB): the
    // searches of one text as it grows read the records of its first words again at each keystroke, and find
    // them decrypted in memory. Enough for the candidates of a word that stands on some thousands of records of
    // each kind, with the index's entries that name them.
    static constexpr int kPageCacheMiB = 32;

    // The captions of a kind's texts in a found record (data/Columns.h). A note's are its name, description, misc
    // text, source and its customer's name; a lead's the five boxes of the lead editor; a customer's the main
    // ones of the customer list.
    static QStringList columns(Kind kind);
    // Up to `limit` records of each kind in ID order; cancel, when set, stops the search with an error.
    static Results search(Connection& connection, const QString& typed, const std::atomic<bool>* cancel = nullptr,
                          int limit = kLimit);
};

} // namespace bv
