#pragma once

class QLabel;
class QWidget;

namespace bv::notes {

// The windows are laid out in twips for the small desktop font of their time; today's fonts are wider, and a
// caption would be cut off at its control's designed width ("Note Description", "Name:"). This draws such a
// caption smaller (not below 6 points) instead; the control keeps its designed place and size. Works on labels,
// option buttons and check boxes.
void fitCaption(QWidget* control);

// Widens a label whose caption is cut off, as far as roomTwips from its left edge: a label has no border, so
// the wider label looks the same, only whole.
void widenLabel(QLabel* label, int roomTwips);

// fitCaption for every label, option button and check box in the window.
void fitCaptions(QWidget* window);

} // namespace bv::notes
