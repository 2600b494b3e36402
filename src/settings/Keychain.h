#pragma once

#include <QString>

#include <optional>

namespace bv {

// The desktop's keychain (the Secret Service on Linux, the Credential Store on Windows): the program's entries
// of service "Brelvane", each under a key of its own. Each entry is asked for once per run; what the program
// writes or removes is known without asking again.
class Keychain {
public:
    static QString service() { return QStringLiteral("Brelvane"); }

    // The entry's secret; nothing when there is no such entry, no keychain, or a keychain that does not answer.
    static std::optional<QString> read(const QString& key);
    // False when there is no keychain (or it refused).
    static bool write(const QString& key, const QString& secret);
    static bool remove(const QString& key);

    // Tests that change the keychain start afresh, and hermetic tests turn it off.
    static void forgetAnswers();
    static void setEnabled(bool enabled);
    static bool isEnabled();
};

} // namespace bv
