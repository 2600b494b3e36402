#pragma once

#include <QString>

namespace bv::exchange {

// A spreadsheet that opens a CSV file runs a cell beginning with =, +, -, @, a tab or a carriage return as a
// formula. The program's CSV writers put a single quote in front of such a cell (as OWASP recommends; the
// spreadsheet then shows the text as it is), and also in front of a cell that begins with single quotes followed
// by one of those characters. Its CSV reader takes one quote off every cell that begins with single quotes
// followed by one of them. Every text so comes back exactly as it was written: "=1+1" is written '=1+1, "'=1+1"
// is written ''=1+1, and "'quoted" stays as it is.
QString guardedCell(const QString& text);
QString unguardedCell(const QString& cell);

} // namespace bv::exchange
