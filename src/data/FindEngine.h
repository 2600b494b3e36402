#pragma once

#include "RecordKind.h"

#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace bv {

class Connection;
class FindWords;
class Result;

// One record that a quick find turned up: its ID and the texts that its kind shows (columns::Kind::found).
struct FoundRecord {
    qint64 id = 0;
    QStringList texts;
};

using FoundRecords = std::array<std::vector<FoundRecord>, kRecordKindCount>;

// The quick find's index and searches as the connection's engine keeps them: on a file, trigram tables kept
// current through triggers and caught up by the program; on a server, trigram indexes that the server keeps.
// Whoever searches or keeps the index asks this, never which engine it is.
class FindEngine {
public:
    static std::unique_ptr<FindEngine> of(Connection& connection);
    virtual ~FindEngine() = default;

    // Whether the searches go through an index that the program keeps (a file whose index is complete).
    virtual bool isReady() = 0;
    // Whether a build has anything to do.
    virtual bool needsBuilding() = 0;
    // How many records changed since the index last caught up with them.
    virtual qint64 pendingCount() = 0;
    // Takes the changed records into the index, in short transactions.
    virtual void catchUp() = 0;
    virtual void build(const std::function<void(int percent)>& progress, const std::atomic<bool>& cancel) = 0;
    // The index's problems in plain words, one a line; empty when it is sound.
    virtual QStringList check() = 0;
    // Up to `limit` records of each kind in ID order whose values hold every word; cancel, when set, stops the
    // search with an error.
    virtual FoundRecords search(const QString& typed, const FindWords& words, const std::atomic<bool>* cancel,
                                int limit) = 0;

    // What a search shows of a found record of the kind, as SQL over the record (alias r).
    static QString shownValues(RecordKind kind);
    // The records of a result, each with its shown texts.
    static std::vector<FoundRecord> rows(Result result);

protected:
    explicit FindEngine(Connection& connection)
        : m_connection(connection) {}

    Connection& m_connection;
};

} // namespace bv
