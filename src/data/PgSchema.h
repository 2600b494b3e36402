#pragma once

#include <QStringList>

#include <libpq-fe.h>

namespace bv::PgSchema {

// The statements that create the program's tables and indexes on the server, made from the same description
// as the file's tables.
QStringList statements();

// Creates the program's tables, but only in a database that holds no tables at all: an address that names
// another application's database by mistake must not get three tables of ours written into it. `shownTarget`
// names the database in the message that refuses.
void createInEmptyDatabase(PGconn* conn, const QString& shownTarget);

// Creates the function of the searches' form (PgDialect::searchFormFunction) where the database lacks it: a
// database made by an earlier version gets it at its first connection. A user who may not create it leaves the
// database without it; the searches then report the server's refusal.
void prepareSearchForm(PGconn* conn);

} // namespace bv::PgSchema
