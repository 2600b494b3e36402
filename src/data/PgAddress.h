#pragma once

#include <QString>

namespace bv {

// A PostgreSQL server's address (postgresql://[user[:password]@]host[:port]/dbname) as the program keeps it in
// place of a database folder. A password written into the address never reaches a message or the settings
// shown: every text about the server passes through here first.
namespace PgAddress {

// Whether the target names a server rather than a folder.
bool isServer(const QString& target);
// The address as it may be shown: without any password it holds.
QString display(const QString& target);
// The text with every password written into the address replaced by asterisks.
QString withoutSecrets(QString text, const QString& target);

} // namespace PgAddress

} // namespace bv
