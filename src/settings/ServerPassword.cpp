/*
 * Ties a server address to its keychain entry: PgAddress derives the entry's name, and Keychain
 * does the reading, writing and removing. An address that yields no entry name never reaches the
 * keychain.
 */
#include "ServerPassword.h"

#include "Keychain.h"

#include "data/PgAddress.h"

namespace bv {

QString ServerPassword::read(const QString& address) {
    const QString entry = PgAddress::passwordEntry(address);
    return entry.isEmpty() ? QString() : Keychain::read(entry).value_or(QString());
}

bool ServerPassword::store(const QString& address, const QString& password) {
    const QString entry = PgAddress::passwordEntry(address);
    return !entry.isEmpty() && Keychain::write(entry, password);
}

bool ServerPassword::remove(const QString& address) {
    const QString entry = PgAddress::passwordEntry(address);
    return !entry.isEmpty() && Keychain::remove(entry);
}

ServerPassword::Typed ServerPassword::takeFromAddress(const QString& typed) {
    // An address that names no server goes back exactly as typed.
    if (!PgAddress::isServer(typed))
        return {typed, Password::None};
    const QString address = PgAddress::withoutPassword(typed);
    const QString password = PgAddress::passwordOf(typed);
    if (password.isEmpty()) // an empty password written into the address ("user:@host") is none
        return {address, Password::None};
    // The password is stored under the entry of the stripped address, the one the settings keep,
    // so a later read with that address looks up the same entry.
    return {address, store(address, password) ? Password::InKeychain : Password::NotKept};
}

QString ServerPassword::notKeptText() {
    return QStringLiteral("This desktop has no keychain to keep the server's password in, so the password was not "
                          "stored: the address is kept without it. Put the password in ~/.pgpass instead (a line "
                          "host:port:database:user:password, readable by you only).");
}

} // namespace bv
