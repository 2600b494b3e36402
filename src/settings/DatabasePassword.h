#pragma once

#include <QString>

namespace bv {

// The installation's database password: the key of the database file and of every backup, never sent to a
// database server (see ServerPassword). Where the desktop has a keychain (see Keychain), its entry
// "DBPassword" of service "Brelvane" comes first; the DBPassword setting is the fallback. The program never
// shows the password; it keeps one only on the first run of a new installation, when the user chose it (see
// FirstRun).
class DatabasePassword {
public:
    static QString read();

    // Stores the password in the keychain (an installation step); false when there is no keychain.
    static bool storeInKeychain(const QString& password);
    static bool removeFromKeychain();
    // Keeps a password chosen on this desktop: in the keychain where there is one, otherwise in the DBPassword
    // setting (whose file is readable by its owner only). True when the keychain took it.
    static bool storeNew(const QString& password);

    // The keychain is asked once per run; tests that change it start afresh, and hermetic tests turn it off.
    static void forgetKeychainAnswer();
    static void setKeychainEnabled(bool enabled);

    static QString key() { return QStringLiteral("DBPassword"); }
};

} // namespace bv
