#pragma once

#include "data/ConnectionSettings.h"
#include "data/SortToggle.h"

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

    // The remembered sort column of a list query, kept for the whole run whether its window is open or not.
    SortToggle& lastSortColumn(const QString& procedure) { return m_sortToggles[procedure]; }

    // What a window's connection is set up with now.
    ConnectionSettings connectionSettings() const;

    // The folder of the program's executable, without a trailing separator.
    static QString programFolder();

    // Back to the values of a fresh start (tests).
    void reset();

private:
    Session() = default;
    std::map<QString, SortToggle> m_sortToggles;
};

} // namespace bv
