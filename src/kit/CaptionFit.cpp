/*
 * Resizes a label whose trimmed caption measures wider than the label, leaving 2 pixels to spare
 * within the room given.
 */
#include "CaptionFit.h"

#include "kit/Twips.h"

#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

namespace bv {

void widenLabel(QLabel* label, int roomTwips) {
    const int needed = QFontMetrics(label->font()).horizontalAdvance(label->text().trimmed()) + 2;
    if (needed > label->width())
        label->resize(std::min(needed, twips(roomTwips)), label->height());
}

} // namespace bv
