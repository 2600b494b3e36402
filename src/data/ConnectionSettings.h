#pragma once

#include <QString>

namespace bv {

// What a window's connection is set up with when the window loads; later changes of the shared database
// folder or of the password reach a window only when it is opened again.
struct ConnectionSettings {
    // The folder that holds the database file.
    QString folder;
    QString password;
    // The database may be created when it is missing: only the user's data folder, used while no folder is
    // configured, gets a new empty database (and is itself made when missing); a configured folder never does.
    bool createIfMissing = false;

    static QString fileName() { return QStringLiteral("Brelvanedb.mdb"); }
    QString databasePath() const;
};

} // namespace bv
