/*
 * Opens and keys one engine handle: a restore cut off earlier is finished on the path first, then
 * the file is opened with the flags of the mode, and last the key is set.
 */
#include "BareFile.h"

#include "data/DatabaseError.h"
#include "data/FileRewrite.h"
#include "data/SqlCipherKey.h"
#include "data/SqliteEngine.h"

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
const QString& finishingInterruptedRestore(const QString& path) {
    FileRewrite::finishInterruptedOverwrite(path);
    return path;
}

} // namespace

BareFile::BareFile(const QString& path, const QString& keyOf, const QString& password, Mode mode)
    : BareHandle(finishingInterruptedRestore(path), openFlags(mode)) {
    // A file being created has no salt yet, so it is keyed by keyOf; so is one with the same salt.
    // Any other file is keyed by its own path, because the derived key depends on the salt.
    SqliteEngine::keyBareHandle(get(), sameSalt(path, keyOf) || mode == Mode::Create ? keyOf : path, password);
}

bool BareFile::sameSalt(const QString& a, const QString& b) {
    auto saltOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.read(sqlcipher::kSaltBytes) : QByteArray();
    };
    const QByteArray first = saltOf(a);
    // The size test keeps two missing or short files from passing as equal.
    return first.size() == sqlcipher::kSaltBytes && first == saltOf(b);
}

} // namespace bv
