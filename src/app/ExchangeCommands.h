#pragma once

#include <QString>

#include <functional>

class QMenu;
class QWidget;

namespace bv {

class ImportDialog;

// The File menu's commands that move customers in and out of the database: "Import Customers...", "Undo Last
// Import" and "Export...".
void addExchangeCommands(QMenu* file, QWidget* menu);

namespace ExchangeCommands {

// Shows the import dialog for the file (what "Import Customers..." does once a file is chosen).
ImportDialog* openImport(QWidget* parent, const QString& path);
// Asks, then undoes the last import and says what it did and what it left.
void undoLastImport(QWidget* parent);
// Runs work on a thread of its own while the window waits, disabled under the busy cursor, and the program goes
// on handling events; a database failure of the work is returned as its description.
QString runAside(QWidget* window, const std::function<void()>& work);

} // namespace ExchangeCommands

} // namespace bv
