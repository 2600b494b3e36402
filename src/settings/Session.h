#pragma once

#include "SortToggle.h"
#include "data/ConnectionSettings.h"

#include <QString>

#include <map>

namespace bv {

// The values that the program's windows share for the whole run.
class Session {
public:
    static Session& instance();

    // The folder that holds the database file; set at start-up and by the database folder panel.
    QString databaseFolder;
    // Font size of the result lists.
    qint16 fontSizeSetting = 8;
    // The customer that the customer list's Edit hands to the customer editor.
    qint64 selectedCustomerID = 0;
    // The customer that the note editor attaches a new note to.
    qint64 noteContactID = 0;

    // The sort toggle of a list query, kept for the whole run whether its window is open or not.
    SortToggle& sortToggle(const QString& queryKey) { return m_sortToggles[queryKey]; }

    // What a window's connection is set up with now.
    ConnectionSettings connectionSettings() const;

    // The folder of the program's executable, without a trailing separator.
    static QString programFolder();
    // The folder of the database used while "DBPath" is empty: the user's data folder ($XDG_DATA_HOME/Brelvane,
    // else ~/.local/share/Brelvane), which an installed program can write and "make clean" does not empty. A
    // database that already stands in the program's own folder, where earlier versions kept it, is used there.
    static QString defaultDatabaseFolder();
    static QString userDataFolder();
    // Tests put the program's folder elsewhere; an empty text goes back to the executable's folder.
    static void setProgramFolderForTesting(const QString& folder);

    // Whether a database folder was ever configured on this installation. Only while none ever was does the
    // default database folder get a new empty database; afterwards a missing database there is reported, so that a
    // folder forgotten by the start-up check or emptied in the "Network" panel never turns into a new, empty
    // local database without a word.
    static bool folderWasEverConfigured();
    // Keeps the record that a database folder was configured on this installation.
    static void recordFolderConfigured();

    // Back to the values of a fresh start (tests).
    void reset();

private:
    Session() = default;
    std::map<QString, SortToggle> m_sortToggles;
};

} // namespace bv
