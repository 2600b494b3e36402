/*
 * Holds the one change channel, made on the first call.
 */
#include "RecordChanges.h"

namespace bv {

RecordChanges& RecordChanges::instance() {
    static RecordChanges changes;
    return changes;
}

} // namespace bv
