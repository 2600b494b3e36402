#pragma once

#include "CustomerColumns.h"

#include <QStringList>

namespace bv {
class Connection;
}

// The record of every import, kept in the database so that the last one can be undone from any desktop and
// after the program was closed:
//  - ImportLog: one row per import (file, time, counts, when it was undone);
//  - ImportAdded: the customers an import added, as "ID:digest" entries joined by ';', a row per batch; the
//    digest is of the customer's fields as the import left them, so that an undo can tell a customer edited
//    since. A later entry for the same ID replaces an earlier one.
//  - ImportChange: each field an import changed on a customer it did not add, with its value before and after.
//  - ImportAddedRecord: the notes and quick leads an import added (an import from the earlier program's
//    Access file brings them too), as "ID:digest" entries like ImportAdded's, a row per batch and table.
namespace bv::exchange::ImportLog {

// Creates the three tables where they are missing, inside the caller's transaction.
void ensureTables(Connection& connection);

// A 64-bit digest of the eighteen fields, as hex text.
QString digest(const CustomerValues& values);
// The same digest over any list of fields.
QString digest(const QStringList& values);

// The fields of a note or a quick lead that its digest is made of, as the table holds them.
QStringList noteDigestColumns();
QStringList leadDigestColumns();

} // namespace bv::exchange::ImportLog
