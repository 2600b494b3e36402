#pragma once

#include "FindEngine.h"
#include "Statement.h"

namespace bv {

// The quick find on the server: trigram indexes over the records' values in the searches' form, which the server
// keeps current itself. The program builds them once (pg_trgm first); a server where the extension cannot be
// created searches without them, with the same results.
class ServerFind : public FindEngine {
public:
    explicit ServerFind(Connection& connection)
        : FindEngine(connection) {}

    // Not an index the program keeps: the server keeps its own.
    bool isReady() override { return false; }
    bool needsBuilding() override;
    qint64 pendingCount() override { return 0; }
    void catchUp() override {}
    void build(const std::function<void(int percent)>& progress, const std::atomic<bool>& cancel) override;
    QStringList check() override;
    FoundRecords search(const QString& typed, const FindWords& words, const std::atomic<bool>* cancel,
                        int limit) override;

    // The statements that make the trigram indexes of the search (the pg_trgm extension first), each built
    // without holding up the writes of other desktops, over the values in the searches' form.
    static QStringList indexStatements();
    // Their names: one for each kind of record, then the customers' names for the notes. They carry the version
    // of the searches' form their expressions hold (text::kSearchFoldingVersion); indexes named with a lower
    // version hold another form, which the searches cannot use, and are dropped.
    static QStringList indexNames();
    static QStringList earlierIndexNames();
    // The select of one kind's records for the words: the first `limit` in ID order, what the search shows of
    // each. Its conditions are the expressions the trigram indexes hold.
    static Statement searchStatement(RecordKind kind, const FindWords& words, int limit);
};

} // namespace bv
