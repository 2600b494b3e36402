#include "ConnectionSettings.h"

#include <QDir>

namespace bv {

QString ConnectionSettings::databasePath() const {
    if (folder.isEmpty())
        return fileName();
    return QDir(folder).filePath(fileName());
}

} // namespace bv
