#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace bv::exchange {

// The customer field (CustomerField) that a file's column header names, or -1: the names that spreadsheet
// and address-book programs write ("Given Name", "E-mail Address", "Business Phone", "Postal Code", ...), the
// customer list's own headers and the table's column names. Case, blanks and punctuation do not count.
int guessField(const QString& header);

// One field per column (or -1), each field given to the first column that names it.
QList<int> guessMapping(const QStringList& headers);

} // namespace bv::exchange
