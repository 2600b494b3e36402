#pragma once

#include "data/RecordKind.h"

#include <QObject>

namespace bv {

// The program's record changes: whatever adds, changes or removes records (an editor's save or delete, an
// import, a restore) announces it here, and every open list that shows that kind of record runs its current
// query again. Editors and lists know this channel only, never each other.
class RecordChanges : public QObject {
    Q_OBJECT
public:
    static RecordChanges& instance();

    void announce(RecordKind kind) { emit changed(kind); }

signals:
    void changed(bv::RecordKind kind);

private:
    RecordChanges() = default;
};

} // namespace bv
