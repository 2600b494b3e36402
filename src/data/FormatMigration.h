#pragma once

#include <QString>

namespace bv {

// Files written by the earlier versions of the program are in SQLCipher 3's format. The first desktop of this
// version that opens such a file keeps a copy of it beside it ("Brelvanedb.mdb.format3-backup") and upgrades it
// in place to the program's pinned format (see FileRewrite for how other desktops are kept safe meanwhile).
class FormatMigration {
public:
    enum class Outcome {
        Upgraded,
        NotEarlierFormat, // not a file of the earlier format with this password (perhaps upgraded meanwhile)
    };

    // Throws DatabaseError, naming the file and the cause, when the file is of the earlier format but could not
    // be upgraded; the file is then left as it was.
    static Outcome upgrade(const QString& path, const QString& password);

    static QString backupSuffix() { return QStringLiteral(".format3-backup"); }
};

} // namespace bv
