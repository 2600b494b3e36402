#pragma once

#include <QString>

#include <functional>

class QMenu;
class QWidget;

namespace bv {

class AccessImportWindow;
class ImportDialog;

// The File menu's commands that move customers in and out of the database: "Import Customers...", "Import from
// the Earlier Program...", "Undo Last Import" and "Export...".
void addExchangeCommands(QMenu* file, QWidget* menu);

namespace ExchangeCommands {

// Shows the import dialog for the file (what "Import Customers..." does once a file is chosen).
ImportDialog* openImport(QWidget* parent, const QString& path);
// Shows the window that imports the earlier program's Access file (what "Import from the Earlier Program..."
// does), or brings the one open forward.
AccessImportWindow* openEarlierImport(QWidget* parent);
// Asks, then undoes the last import and says what it did and what it left.
void undoLastImport(QWidget* parent);
// Runs work off the window's thread (WindowWork) while the window waits, disabled, held open and under the
// busy cursor, and the program goes on handling events; a database failure of the work is returned as its
// description.
QString runAside(QWidget* window, const std::function<void()>& work);

} // namespace ExchangeCommands

} // namespace bv
