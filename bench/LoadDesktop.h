#pragma once

#include <QString>

namespace bv::bench::load {

// What one desktop of the load run is told by the coordinator.
struct DesktopOrder {
    int number = 0;     // 1-based; names its records and, on the server, its application_name
    double seconds = 0; // how long it works, counted from its first open of the database
    QString target;     // the database folder or the server's address
    QString logPath;    // its acknowledged writes and failures, one line each, flushed
    QString timesPath;  // the time of each operation, written at the end
    QString importFile; // a CSV file to import during the run; empty for none
    int thinkMs = 100;  // the mean pause between two operations of one window
};

// One desktop as the program's windows use the database: an editor thread that saves, updates and deletes
// customers, notes and quick leads through the record kinds' statements, and a list thread that shows the lists,
// filters them and runs the quick find. With an import file, a third thread imports it a quarter into the run.
// The password of the file comes from BRELVANE_LOAD_PASSWORD, the server's from BRELVANE_LOAD_SERVER_PASSWORD.
// Returns the process's exit status.
int runDesktop(const DesktopOrder& order);

// The first names that mark the records of the run: customers, notes and quick leads of a desktop, and the rows
// of the imported file. Each is one word for the quick find, and no marker is the start of another.
QString customerMarker(int desktop, int sequence);
QString noteMarker(int desktop, int sequence);
QString leadMarker(int desktop, int sequence);
QString importMarker(int row);

// The customer that every desktop tries to save now and then: the first one to save it gets it, every later save
// is refused with the program's duplicate message.
inline constexpr const char* kClashFirstName = "Clash";
inline constexpr const char* kClashLastName = "Loadclash";

// Writes the CSV file of the import: a header row and `rows` customers, each its own.
void writeImportFile(const QString& path, int rows);

} // namespace bv::bench::load
