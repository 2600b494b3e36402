#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QTextStream;

namespace bv {

// brelvane-admin: the program's own tool for its database files, for the office's administrator. It opens a
// file as the program does (its key, its format, its caseless collation), which no generic tool can: a tool
// that writes with its own NOCASE would silently damage the unique index.
//
//   check     integrity check and cipher integrity check
//   sql       one read-only query, printed as CSV
//   rekey     changes the password (atomically: the old file stays until the new one is verified)
//   migrate   upgrades a file of the earlier format
//   backup, list-backups, restore
//             the backups of the database file, with the program's own rules (safety/Backups)
//
// The password comes from the keychain, the settings, or a prompt without echo; never from the command line.
class AdminTool {
public:
    struct Io {
        QTextStream& out;
        QTextStream& err;
        // Asks for a secret without showing what is typed; empty when nothing could be read.
        std::function<QString(const QString& prompt)> askSecret;
    };

    // Runs one command; returns the process's exit code (0 done, 1 the check found faults, 2 a failure).
    static int run(const QStringList& arguments, Io& io);

    static QString usage();
};

} // namespace bv
