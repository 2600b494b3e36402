#pragma once

#include <QRect>

namespace bv {

// Positions and sizes of the program's windows are kept in twips (1/1440 inch), converted at the screen's
// logical resolution: 15 twips to a pixel at 96 DPI.
int twips(int value);
int toTwips(int pixels);
QRect twipsRect(int left, int top, int width, int height);

} // namespace bv
