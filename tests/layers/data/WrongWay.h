#pragma once

// A data-layer header that includes the window kit: the layer check refuses it.
#include "kit/Prompt.h"
