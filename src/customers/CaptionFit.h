#pragma once

#include <QList>

class QWidget;

namespace bv::customers {

// A control with a caption, and the room its caption has in pixels; 0 means the control's own width.
struct Captioned {
    QWidget* control;
    int room = 0;
};

// The windows are laid out in twips for the small desktop font of their time; today's desktop fonts are wider,
// and captions would be cut off at their designed widths. This gives the controls of one group one font size,
// the largest (up to their own, down to 6 points) at which every caption fits its room. Works on labels,
// option buttons and check boxes.
void fitCaptions(const QList<Captioned>& controls);

} // namespace bv::customers
