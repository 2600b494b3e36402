#pragma once

class QWidget;

namespace bv {

// The first start of a new installation, where nothing has set a database password yet (an installed program
// has no developer's script to do it) and the default database does not exist yet: the program asks for the
// new password once, keeps it, and creates the database with it.
class FirstRun {
public:
    // Whether this start is such a first start.
    static bool isDue();
    // Asks for the password, keeps it (the keychain where there is one, the settings otherwise) and creates the
    // database. False when the user cancelled or the database could not be created (the failure is shown).
    static bool run(QWidget* parent);
};

} // namespace bv
