#pragma once

#include <QString>

namespace bv {

// A database server's own password, kept in the desktop's keychain (see Keychain) under an entry of its own per
// user, server, port and database (PgAddress::passwordEntry), never under the DBPassword entry: the server
// never gets the database file's key.
class ServerPassword {
public:
    // The keychain's password for the server the address names; empty when it keeps none.
    static QString read(const QString& address);
    // False when there is no keychain (or it refused).
    static bool store(const QString& address, const QString& password);
    static bool remove(const QString& address);

    // What becomes of an address typed into "Network": the password it holds goes into the keychain, and the
    // settings keep the address without it. Where there is no keychain the password is kept nowhere.
    enum class Password { None, InKeychain, NotKept };
    struct Typed {
        QString address; // to keep in the settings: without a password
        Password password = Password::None;
    };
    static Typed takeFromAddress(const QString& typed);
    // What the user is told when the password was kept nowhere.
    static QString notKeptText();
};

} // namespace bv
