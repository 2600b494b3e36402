#pragma once

#include <QString>

// A PostgreSQL server's address (postgresql://[user[:password]@]host[:port]/dbname[?parameters]) as the
// program keeps it in place of a database folder. A password written into the address never reaches a message
// or the settings: every text about the server passes through here first.
namespace bv::PgAddress {

// Whether the target names a server rather than a folder.
bool isServer(const QString& target);
// The address as it may be shown: without any password it holds.
QString display(const QString& target);
// The text with every password written into the address replaced by asterisks.
QString withoutSecrets(QString text, const QString& target);

// The password the address itself gives the server, as libpq reads it (decoded); empty when it gives none.
QString passwordOf(const QString& target);
// The address with every password written into it taken out, the rest as it stands.
QString withoutPassword(const QString& target);
// The name of the server's own password among the keychain's entries: the user, server, port and database the
// address names (postgresql://brelvane@dbhost:5432/brelvane), whatever else it holds. Empty for an address
// libpq cannot read.
QString passwordEntry(const QString& target);

} // namespace bv::PgAddress
