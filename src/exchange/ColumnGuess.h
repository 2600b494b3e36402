#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace bv::exchange {

// The customer field (CustomerField) that a file's column header names, or -1: the names that spreadsheet
// and address-book programs write ("Given Name", "E-mail Address", "Business Phone", "Postal Code", ...), the
// customer list's own headers and the table's column names. Case, blanks and punctuation do not count.
int guessField(const QString& header);

// One field per column (or -1), each field given to the first column that names it. A phone value whose label
// stands in a column of its own (Google's "Phone 1 - Label" beside "Phone 1 - Value") is mapped to the phone
// field its label names row by row (phoneByLabel), whatever its number.
QList<int> guessMapping(const QStringList& headers);

// The mapping of a column that holds phone numbers whose labels ("Mobile", "Work Fax", "Home") stand in the
// column labelColumn; labelColumnOf gives that column back, or -1 for any other mapping.
inline constexpr int kPhoneByLabel = 1000;
inline int phoneByLabel(int labelColumn) {
    return kPhoneByLabel + labelColumn;
}
inline int labelColumnOf(int mapping) {
    return mapping >= kPhoneByLabel ? mapping - kPhoneByLabel : -1;
}
// The phone field that a label names: a fax, a mobile, a home or (any other label) the first phone.
int phoneFieldOfLabel(const QString& label);

} // namespace bv::exchange
