#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct sqlite3;

namespace bv {

namespace platform {
class FileHandle;
}

// One engine handle on a file outside the program's pool, closed at the end of its scope: the rewrites of a
// file, the backups, the restore and the check hold one for a piece of work. It has the program's caseless
// text and busy wait, but no key: the caller keys it. Its failures name the file. Like every handle of the
// program it refuses a link at the file's name.
class BareHandle {
public:
    // `flags`: the engine's open flags (SQLITE_OPEN_READONLY, SQLITE_OPEN_READWRITE, SQLITE_OPEN_CREATE).
    BareHandle(const QString& path, int flags);
    ~BareHandle();
    BareHandle(const BareHandle&) = delete;
    BareHandle& operator=(const BareHandle&) = delete;

    sqlite3* get() const { return m_db; }
    // Runs statements that return nothing of interest.
    void exec(const char* sql);
    // Runs a statement with bound texts and returns the first column of each row.
    QStringList column(const char* sql, const QList<QByteArray>& texts = {});
    // Reads the file's schema, which proves the key and plays back a journal that a crashed writer left.
    void readSchema();
    // The engine's integrity check of the whole file (with the program's collation, which the unique index is
    // sorted by) and the cipher's check of every page: the faults each found, in the engine's words; none when the
    // file is sound. A check that stops at a page it cannot read gives that failure as its fault.
    QStringList integrityFaults();
    QStringList cipherFaults();
    // Copies the file's bytes as the engine stores them (its pages encrypted, with the file's salt, so the copy
    // opens with the same key) into `target` while holding the engine's shared lock: no desktop can commit
    // meanwhile, and a crashed writer's journal has been played back before. The bytes are read through the
    // engine's own descriptor, so that no other descriptor of the file is opened and closed, which would drop the
    // locks that this process holds on it. The copy is durable at the end.
    void copyUnderSharedLock(const platform::FileHandle& target);
    // Takes the engine's exclusive lock on the file (a transaction that writes nothing), and lets go of it.
    void lockExclusively();
    void unlock();
    // Throws DatabaseError for the handle's last failure.
    [[noreturn]] void fail(int rc) const;
    // The engine's own descriptor of the file it opened (the main database): what was checked through this
    // handle is what is read or written through it. Throws when the engine has the file not open.
    int fileDescriptor() const;

private:
    sqlite3* m_db = nullptr;
    QString m_path;
};

} // namespace bv
