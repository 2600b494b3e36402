#pragma once

class QLabel;

namespace bv {

// Widens a label whose caption is cut off, as far as roomTwips from its left edge: a label has no border, so
// the wider label looks the same, only whole.
void widenLabel(QLabel* label, int roomTwips);

} // namespace bv
