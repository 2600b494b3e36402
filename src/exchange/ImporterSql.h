#pragma once

#include "CustomerColumns.h"

#include "data/Statement.h"

#include <vector>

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
// The server takes a batch of rows in one statement each for the lookup and the insert, where the file takes a
// statement per row (each is a call into the engine there, and a wait for the server here).
// The stored customers that the unique index holds for the rows' key values: the row's position in `rows` (from
// 1), the ID, then the eighteen fields.
Statement sameCustomersOnServer(const std::vector<const CustomerValues*>& rows);
// The rows inserted in their order, with emptyKeyAsNull[i] for rows[i] as insertUnlessPresent takes it; returns
// the new IDs in the rows' order. A row that the unique index already holds fails the whole statement.
Statement insertAllOnServer(const std::vector<const CustomerValues*>& rows, const std::vector<bool>& emptyKeyAsNull,
                            const QString& modified);
// The eighteen fields of the customers whose ID lies in [first, last], after their ID.
Statement customersBetween(qint64 first, qint64 last);
Statement update(qint64 id, const QList<int>& fields, const CustomerValues& values);

} // namespace bv::exchange::ImporterSql
