#pragma once

#include <QFont>

class QStyle;

namespace bv {

// The windows are laid out in twips for the classic 8-point sans-serif system font. They all draw their
// captions, boxes and buttons in one font of the same widths, Liberation Sans (Arial where that is the
// system's), at 8 points, so that every caption fits the width it was designed for.
QFont designFont();

// The style of option buttons and check boxes: the platform's, with indicators and caption spacing of the
// classic size (a 13-pixel box, a 12-pixel circle at 96 DPI), so that they are whole in controls of the
// designed height of 195 twips and leave their captions the designed room.
QStyle* designIndicatorStyle();

} // namespace bv
