#pragma once

#include "CustomerColumns.h"

#include "data/Statement.h"

namespace bv::exchange::ImporterSql {

// The insert of a customer that adds nothing when the unique index already holds the same customer, and
// returns the new ID when it adds one.
Statement insertUnlessPresent(const CustomerValues& values, const QString& modified);
// The stored customer that the unique index holds for the four key values: ID, then the eighteen fields. The
// server's index is over digests of the lowered texts, so its lookup compares those, to use the index.
Statement sameCustomer(const CustomerValues& values, bool server);
// The eighteen fields of the customers whose ID lies in [first, last], after their ID.
Statement customersBetween(qint64 first, qint64 last);
Statement update(qint64 id, const QList<int>& fields, const CustomerValues& values);

} // namespace bv::exchange::ImporterSql
