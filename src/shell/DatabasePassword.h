#pragma once

#include <QString>

namespace bv {

// The installation's database password. Where the desktop has a keychain (the Secret Service on Linux, the
// Credential Store on Windows), its entry "DBPassword" of service "Brelvane" comes first; the DBPassword
// setting is the fallback. The program never writes the password into the settings and never shows it.
class DatabasePassword {
public:
    static QString read();

    // Stores the password in the keychain (an installation step); false when there is no keychain.
    static bool storeInKeychain(const QString& password);
    static bool removeFromKeychain();

    // The keychain is asked once per run; tests that change it start afresh, and hermetic tests turn it off.
    static void forgetKeychainAnswer();
    static void setKeychainEnabled(bool enabled);

    static QString service() { return QStringLiteral("Brelvane"); }
    static QString key() { return QStringLiteral("DBPassword"); }
};

} // namespace bv
