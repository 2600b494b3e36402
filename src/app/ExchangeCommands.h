#pragma once

#include <QString>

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

} // namespace ExchangeCommands

} // namespace bv
