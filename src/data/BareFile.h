#pragma once

#include "BareHandle.h"

#include <QString>

namespace bv {

// One engine handle on a database file or a backup, outside the program's pool: the backups, the restore and
// the check hold their own handle for the length of one piece of work and close it at its end. Keyed with the
// key of `keyOf` (the database whose password it is); a backup that has the database's salt costs no second
// key derivation.
class BareFile : public BareHandle {
public:
    enum class Mode { ReadOnly, ReadWrite, Create };
    BareFile(const QString& path, const QString& keyOf, const QString& password, Mode mode);

    // Removes the journal that a writer cut off left beside the file at `path`, which the engine would otherwise
    // play back into the file at its next open.
    static void discardJournal(const QString& path);

    // Whether two files have the same salt, the first bytes of an encrypted file.
    static bool sameSalt(const QString& a, const QString& b);
};

} // namespace bv
