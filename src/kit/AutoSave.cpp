/*
 * Holds the on/off choice in memory and lets it gate writes to the settings store, but not reads.
 */
#include "AutoSave.h"

#include "settings/SettingsStore.h"

namespace bv {

namespace {
// Starts as off in each run until setOn is called.
bool autoSaveSelected = false;
}

bool AutoSave::isOn() {
    return autoSaveSelected;
}

void AutoSave::setOn(bool on) {
    autoSaveSelected = on;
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
