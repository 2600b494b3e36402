#pragma once

#include "data/ConnectionSettings.h"

namespace bv::bench {

// A new, empty encrypted database in the folder (anything there before is removed), its tables created.
ConnectionSettings freshDatabase(const QString& folder, const QString& password);

} // namespace bv::bench
