#include "BareFile.h"

#include "DatabaseError.h"
#include "FileRewrite.h"
#include "PlatformFile.h"
#include "SqlCipherKey.h"
#include "SqliteEngine.h"

#include <QDir>
#include <QFile>

#include <sqlcipher/sqlite3.h>

namespace bv {

namespace {

int openFlags(BareFile::Mode mode) {
    switch (mode) {
    case BareFile::Mode::ReadOnly:
        return SQLITE_OPEN_READONLY;
    case BareFile::Mode::Create:
        return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    case BareFile::Mode::ReadWrite:
        break;
    }
    return SQLITE_OPEN_READWRITE;
}

// A restore cut off by a crash is finished first, as every open of the program's own does.
const QString& finishingInterruptedRestore(const QString& path, const QString& password) {
    FileRewrite::finishInterruptedOverwrite(path, password);
    return path;
}

} // namespace

BareFile::BareFile(const QString& path, const QString& keyOf, const QString& password, Mode mode)
    : BareHandle(finishingInterruptedRestore(path, password), openFlags(mode)) {
    SqliteEngine::keyBareHandle(get(), sameSalt(path, keyOf) || mode == Mode::Create ? keyOf : path, password);
}

void BareFile::discardJournal(const QString& path) {
    QFile::remove(path + QStringLiteral("-journal"));
}

bool BareFile::sameSalt(const QString& a, const QString& b) {
    auto saltOf = [](const QString& path) {
        try {
            return platform::readAt(platform::openRegular(path), 0, sqlcipher::kSaltBytes);
        } catch (const DatabaseError&) {
            return QByteArray(); // not a file the program would open: it is keyed by its own path and fails there
        }
    };
    const QByteArray first = saltOf(a);
    return first.size() == sqlcipher::kSaltBytes && first == saltOf(b);
}

} // namespace bv
