/*
 * Recognises a start with no password and no database file, asks for a new password, stores it,
 * and opens the database once so that it gets created.
 */
#include "FirstRun.h"

#include "app/NewPasswordDialog.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "kit/Prompt.h"
#include "settings/DatabasePassword.h"
#include "settings/Session.h"

#include <QFileInfo>

namespace bv {

bool FirstRun::isDue() {
    const ConnectionSettings settings = Session::instance().connectionSettings();
    return settings.createIfMissing && settings.password.isEmpty() && !QFileInfo::exists(settings.databasePath());
}

bool FirstRun::run(QWidget* parent) {
    NewPasswordDialog dialog(Session::instance().connectionSettings().databasePath(), parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    DatabasePassword::storeNew(dialog.password());
    try {
        // The settings are fetched again because the password was stored after the earlier fetch.
        // It stays stored even when opening fails.
        Connection database(Session::instance().connectionSettings());
        database.open();
        database.close();
        return true;
    } catch (const DatabaseError& error) {
        Prompt::failure(parent, error.description());
        return false;
    }
}

} // namespace bv
