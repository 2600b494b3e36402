#pragma once

#include "CustomerColumns.h"

#include "data/Statement.h"

namespace bv::exchange::ImporterSql {

// The insert of a customer that adds nothing when the unique index already holds the same customer, and
// returns the new ID when it adds one. With emptyKeyAsNull the key fields that are empty are stored as null,
// which the unique index never holds equal to anything: the customer is stored beside any other.
Statement insertUnlessPresent(const CustomerValues& values, const QString& modified, bool emptyKeyAsNull = false);
// The stored customers that may hold exactly the eighteen values (the engines compare without regard to case,
// an empty value matches null): ID, then the eighteen fields. The caller compares exactly.
Statement identicalCandidates(const CustomerValues& values, bool server);
// The stored customer that the unique index holds for the four key values: ID, then the eighteen fields. The
// server's index is over digests of the lowered texts, so its lookup compares those, to use the index.
Statement sameCustomer(const CustomerValues& values, bool server);
// The eighteen fields of the customers whose ID lies in [first, last], after their ID.
Statement customersBetween(qint64 first, qint64 last);
Statement update(qint64 id, const QList<int>& fields, const CustomerValues& values);

} // namespace bv::exchange::ImporterSql
