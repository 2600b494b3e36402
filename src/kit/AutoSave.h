#pragma once

#include <QString>

namespace bv {

// The editors' auto-save entries: while the main menu's Auto Save "On" is selected, every change of an
// editor's box is written under its key in section "AS" of application "Brelvane".
class AutoSave {
public:
    // Whether the main menu's "On" option is selected now: the menu reports every change of its option here,
    // so the editors follow the button, not the stored flag. Off while no main menu is open.
    static bool isOn();
    static void setOn(bool on);
    // Stores the text under the key when Auto Save is on; does nothing otherwise.
    static void store(const QString& key, const QString& text);
    // The stored entry, or empty text.
    static QString restore(const QString& key);
};

} // namespace bv
