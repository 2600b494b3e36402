#pragma once

#include <QString>
#include <QStringList>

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
    //
    // The earlier engine compared names without regard to the case of ASCII letters only, so its files may hold
    // two customers that differ only in the case of other letters ("Łukasz Żak" and "łukasz żak"), which the
    // program's unique index takes for one. Both are kept: the later one's last name gets " (2)" (" (3)", ...)
    // after it, the customer gets a note that says so, and `renamed` lists each such change.
    static Outcome upgrade(const QString& path, const QString& password, QStringList* renamed = nullptr);

    static QString backupSuffix() { return QStringLiteral(".format3-backup"); }
};

} // namespace bv
