#pragma once

#include <QString>

#include <optional>

namespace bv::exchange {

// The Modified values of an Access file in the program's stored form (DateText::stored). A Date/Time column
// arrives from the reader in that form already; a text column holds what the earlier program wrote: the general
// date of the Windows locale that wrote it, the short date, a blank and the long time, the time left out at
// midnight ("3/14/2009 9:26:53 AM", "3/14/2009"). Month first unless `dayFirst`; a two-digit year is read in
// the Windows window 1930 to 2029. Empty text stays empty; nothing when the text is no date the rules read.
std::optional<QString> storedModified(const QString& value, bool dateColumn, bool dayFirst = false);

} // namespace bv::exchange
