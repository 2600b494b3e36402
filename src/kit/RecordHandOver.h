#pragma once

#include <QString>
#include <QStringList>

namespace bv {

// An editor that a list's Edit hands the chosen record to: the record's key for its tag, and the texts of the
// row's columns after the key for its boxes. The list reaches the editor through the window registry and
// knows it by this alone.
class RecordHandOver {
public:
    virtual ~RecordHandOver() = default;
    virtual void takeRecord(const QString& key, const QStringList& texts) = 0;
};

} // namespace bv
