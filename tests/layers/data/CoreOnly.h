#pragma once

// A Core-only layer's header that reaches Widgets by the module path: the layer check refuses it.
#include <QtWidgets/QWidget>
