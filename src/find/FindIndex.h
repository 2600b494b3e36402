#pragma once

#include <QStringList>

#include <atomic>
#include <functional>

namespace bv {

class Connection;

// The quick-find index of a database file. A database made by this version has it from the start; one made
// before is given it once: the index tables and their triggers first, so that every write from then on reaches
// the index, then the records already there, in short transactions so that other desktops keep working, and
// last the mark that the index is complete. Until then the search checks every record.
class FindIndex {
public:
    // Whether the database is one whose searches use the index (a file whose index is complete).
    static bool isReady(Connection& connection);
    // Whether the database is a file still without a complete index, with triggers of an earlier version, with
    // entries in an earlier version's searches' form (text::kSearchFoldingVersion) or with records changed since
    // the index last caught up, or a server database without this version's trigram indexes of the search or
    // still with an earlier version's.
    static bool needsBuilding(Connection& connection);
    // How many records of the file changed since the index last caught up with them (0 on the server).
    static qint64 pendingCount(Connection& connection);
    // Takes the records changed since then into the index, in transactions of up to 5,000 records of a kind, so
    // that other desktops' writes wait only a moment (nothing to do on the server).
    // A search finds them before, by checking each of them; after, through the index.
    static void catchUp(Connection& connection);
    // Builds the index; progress receives the share done, 0 to 100. The triggers of an earlier version are
    // replaced first; a complete index then needs nothing more, unless its entries are in an earlier version's
    // searches' form: it is then emptied and filled again. A cancelled build is taken up again by the
    // next one. The build ends by merging the index's segments into one, in short transactions, which makes a
    // search several times faster than on the segments the filling leaves.
    static void build(Connection& connection, const std::function<void(int percent)>& progress,
                      const std::atomic<bool>& cancel);
    // The check of the index, in plain words, one problem a line; empty when the index is sound. On a file: the
    // engine's own check of each index table, the triggers that keep it current, and every record having its
    // entry and no entry without its record. A file whose index was never built has nothing to check yet. On
    // a server: an index of the search that the server marked unusable.
    static QStringList check(Connection& connection);
};

} // namespace bv
