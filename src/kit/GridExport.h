#pragma once

#include "kit/RecordChanges.h"

#include "exchange/Exporter.h"

#include <QString>

namespace bv {

class RecordGrid;

// Export of what a list window shows now: its rows in their order, under its filter, with the grid's headers
// (the hidden key column left out). Notes also get their customer's first and last name.
namespace GridExport {

// Gives the grid a context menu with "Export...", which asks for a file and writes the rows shown.
void attach(RecordGrid* grid, RecordKind kind);

// Writes the rows the grid shows into a new owner-only file; returns the number of rows written. vCard is for
// customers only; other kinds are always written as CSV. Throws ExportError and DatabaseError.
qint64 write(const RecordGrid* grid, RecordKind kind, exchange::ExportFormat format, const QString& path);

} // namespace GridExport

} // namespace bv
