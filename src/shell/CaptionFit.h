#pragma once

#include <QList>

class QLabel;
class QWidget;

namespace bv {

// The windows are laid out in twips for the small desktop font of their time; today's desktop fonts are
// wider, and captions would be cut off at their designed widths ("Show All Customers", "Note Description").
// These draw such captions smaller (not below 6 points) instead; every control keeps its designed place and
// size. They work on labels, option buttons and check boxes.

// A control with a caption, and the room its caption has in pixels; 0 means the control's own width.
struct Captioned {
    QWidget* control;
    int room = 0;
};

// One font size for a group of controls: the largest, up to their own, at which every caption fits its room.
void fitCaptions(const QList<Captioned>& controls);

// Each label, option button and check box of the window on its own.
void fitCaptions(QWidget* window);

// Widens a label whose caption is cut off, as far as roomTwips from its left edge: a label has no border, so
// the wider label looks the same, only whole.
void widenLabel(QLabel* label, int roomTwips);

} // namespace bv
