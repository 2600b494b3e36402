/*
 * Keeps the database password under one key name in two places, the keychain and the settings, and
 * asks the keychain first.
 */
#include "DatabasePassword.h"

#include "Keychain.h"
#include "SettingsStore.h"

namespace bv {

QString DatabasePassword::read() {
    // An empty password found in the keychain still counts as an answer; only no answer leads to
    // the setting.
    if (const std::optional<QString> kept = Keychain::read(key()))
        return *kept;
    return SettingsStore::instance().databasePassword();
}

bool DatabasePassword::storeInKeychain(const QString& password) {
    return Keychain::write(key(), password);
}

bool DatabasePassword::removeFromKeychain() {
    return Keychain::remove(key());
}

bool DatabasePassword::storeNew(const QString& password) {
    if (storeInKeychain(password))
        return true;
    SettingsStore& store = SettingsStore::instance();
    store.setOption(key(), password);
    store.sync();
    // False tells the caller that the setting was used.
    return false;
}

void DatabasePassword::forgetKeychainAnswer() {
    Keychain::forgetAnswers();
}

void DatabasePassword::setKeychainEnabled(bool enabled) {
    Keychain::setEnabled(enabled);
}

} // namespace bv
