#pragma once

#include "FindEngine.h"

namespace bv {

// The quick find of a database file. A database made by this version has its index from the start; one made
// before is given it once: the index tables and their triggers first, so that every write from then on reaches
// the index, then the records already there, in short transactions so that other desktops keep working, and
// last the mark that the index is complete. Until then the search checks every record.
class FileFind : public FindEngine {
public:
    explicit FileFind(Connection& connection)
        : FindEngine(connection) {}

    bool isReady() override;
    bool needsBuilding() override;
    qint64 pendingCount() override;
    void catchUp() override;
    void build(const std::function<void(int percent)>& progress, const std::atomic<bool>& cancel) override;
    QStringList check() override;
    FoundRecords search(const QString& typed, const FindWords& words, const std::atomic<bool>* cancel,
                        int limit) override;
};

} // namespace bv
