/*
 * Saves texts under the auto-save section only while the main menu's switch is on; restoring
 * ignores the switch, so texts saved earlier still come back.
 */
#include "AutoSave.h"

#include "FormMenu.h"
#include "SettingsStore.h"
#include "WindowRegistry.h"

namespace bv {

bool AutoSave::isOn() {
    const FormMenu* menu = WindowRegistry::instance().mainMenu();
    // Without a main menu, auto-save counts as off.
    return menu && menu->autoSaveOn();
}

void AutoSave::store(const QString& key, const QString& text) {
    if (isOn())
        SettingsStore::instance().writeAutoSave(key, text);
}

QString AutoSave::restore(const QString& key) {
    return SettingsStore::instance().read(QLatin1String(SettingsStore::autoSaveApp),
                                          QLatin1String(SettingsStore::autoSaveSection), key);
}

} // namespace bv
