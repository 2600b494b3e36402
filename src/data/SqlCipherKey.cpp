#include "SqlCipherKey.h"

#include "DatabaseError.h"
#include "PlatformFile.h"
#include "SqliteEngine.h"

#include <QCryptographicHash>
#include <QFile>

#include <sqlcipher/sqlite3.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

namespace bv::sqlcipher {
namespace {

struct DerivedKey {
    QByteArray passwordDigest; // SHA-256 of the password: tells a changed password without keeping it
    QByteArray salt;
    QByteArray key;
};

std::mutex g_mutex;
// Atomic because derivations run outside g_mutex; it counts attempts, so a derivation that fails
// is included.
std::atomic<int> g_derivations{0};
// Callers hold g_mutex for as long as they use the map or an entry in it.
std::map<QString, DerivedKey>& derivedKeys() {
    static std::map<QString, DerivedKey> keys;
    return keys;
}

QByteArray digestOf(const QString& password) {
    QByteArray bytes = password.toUtf8();
    QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    wipe(bytes);
    return digest;
}

// The first bytes of an SQLCipher 4 file are its salt, in the clear. Empty for a new or empty file. Read
// through the handle's own descriptor: the file it opened, whatever stands at its name by now.
QByteArray saltOf(sqlite3* db, const QString& path) {
    QByteArray salt;
    try {
        // A handle without a descriptor fails the read as a closed descriptor does.
        salt = platform::readAt(SqliteEngine::fileDescriptor(db), 0, kSaltBytes);
    } catch (const DatabaseError& e) {
        throw DatabaseError(DatabaseError::Kind::CannotOpen, SQLITE_CANTOPEN,
                            QStringLiteral("The database file \"%1\" cannot be read (%2).").arg(path, e.description()));
    }
    // Fewer than 16 bytes cannot hold a salt, so such a file is treated like a new one.
    return salt.size() == kSaltBytes ? salt : QByteArray();
}

QByteArray randomSalt() {
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1)
        throw DatabaseError(DatabaseError::Kind::General, SQLITE_ERROR,
                            QStringLiteral("The system could not provide random bytes for a new database."));
    return salt;
}

QByteArray derive(const QString& password, const QByteArray& salt) {
    ++g_derivations;
    QByteArray secret = password.toUtf8();
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    const int ok = PKCS5_PBKDF2_HMAC(
        secret.constData(), int(secret.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
        int(salt.size()), kKdfIterations, EVP_sha512(), kKeyBytes, reinterpret_cast<unsigned char*>(key.data()));
    wipe(secret);
    if (ok != 1)
        throw DatabaseError(DatabaseError::Kind::General, SQLITE_ERROR,
                            QStringLiteral("The database key could not be derived."));
    return key;
}

// Giving the engine key and salt together in hex makes it use them as they are, without a
// derivation of its own. The text is 99 characters long: x and a quote, 64 digits of key, 32 of
// salt, and the closing quote.
QByteArray keyText(const DerivedKey& k) {
    QByteArray text = "x'";
    QByteArray hex = k.key.toHex();
    text += hex;
    wipe(hex);
    text += k.salt.toHex();
    text += '\'';
    return text;
}

// Derives the key of `path` for a salt, remembers it for the rest of the run and returns its raw key text.
QByteArray deriveAndRemember(const QString& path, const QString& password, const QByteArray& salt) {
    // The slow derivation runs before the lock is taken, so other files' keys stay available
    // meanwhile. Two threads may derive for the same path at once; the later one's entry stays.
    DerivedKey derived{digestOf(password), salt, derive(password, salt)};
    QByteArray text = keyText(derived);
    std::lock_guard lock(g_mutex);
    auto& slot = derivedKeys()[path];
    // A new entry has an empty key, for which this does nothing; an older key is overwritten
    // before its memory is let go.
    wipe(slot.key);
    slot = std::move(derived);
    return text;
}

// The raw key text of `path`, deriving it when the run has none for this file, password and salt.
QByteArray rawKeyFor(sqlite3* db, const QString& path, const QString& password) {
    QByteArray salt = saltOf(db, path);
    const QByteArray digest = digestOf(password);
    {
        // The lock must end with this block, because deriveAndRemember locks the same
        // non-recursive mutex.
        std::lock_guard lock(g_mutex);
        auto it = derivedKeys().find(path);
        // An empty salt matches no entry, so a new file never takes over the key of an earlier
        // file at its path.
        if (it != derivedKeys().end() && it->second.passwordDigest == digest &&
            (salt.isEmpty() ? false : it->second.salt == salt))
            return keyText(it->second);
    }
    if (salt.isEmpty())
        salt = randomSalt();
    return deriveAndRemember(path, password, salt);
}

void exec(sqlite3* db, const QByteArray& sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &message);
    const QString text = QString::fromUtf8(message ? message : sqlite3_errstr(rc));
    sqlite3_free(message);
    if (rc != SQLITE_OK)
        throw DatabaseError(DatabaseError::Kind::General, rc, text);
}

} // namespace

// Calling data() on an array that shares its buffer detaches it first, so only the sole holder of
// the bytes really overwrites them.
void wipe(QByteArray& bytes) {
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

// The schema name goes into the SQL unquoted, so it must be a plain identifier.
void applyFormat(sqlite3* db, const char* schema) {
    const QByteArray s(schema);
    exec(db, "PRAGMA " + s + ".cipher_page_size = " + QByteArray::number(kPageSize) +
                 ";"
                 "PRAGMA " +
                 s + ".kdf_iter = " + QByteArray::number(kKdfIterations) +
                 ";"
                 "PRAGMA " +
                 s +
                 ".cipher_kdf_algorithm = PBKDF2_HMAC_SHA512;"
                 "PRAGMA " +
                 s +
                 ".cipher_hmac_algorithm = HMAC_SHA512;"
                 "PRAGMA " +
                 s +
                 ".cipher_use_hmac = ON;"
                 "PRAGMA " +
                 s + ".cipher_plaintext_header_size = 0;");
}

void keyHandle(sqlite3* db, const QString& path, const QString& password) {
    QByteArray key = rawKeyFor(db, path, password);
    const int rc = sqlite3_key(db, key.constData(), int(key.size()));
    // Wiped before the result is checked, so that the throw below leaves no key text behind.
    wipe(key);
    if (rc != SQLITE_OK)
        throw DatabaseError(DatabaseError::Kind::General, rc, QString::fromUtf8(sqlite3_errmsg(db)));
    applyFormat(db);
}

QByteArray newFileKey(const QString& path, const QString& password) {
    return deriveAndRemember(path, password, randomSalt());
}

int derivationCount() {
    return g_derivations.load();
}

void forgetKeys() {
    std::lock_guard lock(g_mutex);
    for (auto& [path, k] : derivedKeys())
        wipe(k.key);
    derivedKeys().clear();
}

} // namespace bv::sqlcipher
