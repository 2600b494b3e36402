#pragma once

// A data-layer header that includes only its own layer and Qt Core: the layer check accepts it.
#include "data/Statement.h"

#include <QString>
