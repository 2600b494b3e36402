#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3;

namespace bv::sqlcipher {

// The file format of every database the program writes: SQLCipher 4's settings, set by the program rather than
// inherited from whatever build of the engine a machine has, so that a file opens the same everywhere.
inline constexpr int kPageSize = 4096;
inline constexpr int kKdfIterations = 256000;
inline constexpr int kSaltBytes = 16;
inline constexpr int kKeyBytes = 32;

// Keys a freshly opened handle with the raw key of the file at `path` and sets the pinned format. The key is
// derived from the password and the file's salt (PBKDF2-HMAC-SHA512) once per run and file; every further
// handle on the same file uses the derived key and costs no derivation. A file that does not exist yet, or is
// empty, gets a new random salt. Throws DatabaseError when the file cannot be read or the engine refuses.
void keyHandle(sqlite3* db, const QString& path, const QString& password);

// Sets the pinned format on the schema `schema` of a handle that was keyed already ("main", or an attached
// database's name).
void applyFormat(sqlite3* db, const char* schema = "main");

// The raw key text ("x'<key><salt>'") of a new file with a new random salt; the derivation is remembered for
// `path`, so the file costs no second derivation once it stands there. The text is wiped by the caller.
QByteArray newFileKey(const QString& path, const QString& password);

// How many keys this run has derived from passwords so far.
int derivationCount();

// Forgets every derived key (wiping it from memory).
void forgetKeys();

// Overwrites a byte array's memory before it is released.
void wipe(QByteArray& bytes);

} // namespace bv::sqlcipher
