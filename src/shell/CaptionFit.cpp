/*
 * Keeps captions from being cut off by measuring their trimmed text against the pixels a control
 * leaves for it. The list overload finds one font for its whole group and sets it only at the end,
 * while the window overload hands over each control as a group of one, so each may end at a size
 * of its own. widenLabel() changes the label's width instead and leaves its font alone.
 */
#include "CaptionFit.h"

#include "data/Twips.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>

#include <algorithm>

namespace bv {
namespace {

constexpr qreal kSmallestPointSize = 6;

// Room for the caption: the control less its indicator, and a pixel each side for the focus frame.
int captionRoom(const Captioned& c) {
    const QWidget* control = c.control;
    const QStyle* style = control->style();
    int indicator = 0;
    if (qobject_cast<const QRadioButton*>(control))
        indicator = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, control) +
                    style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, control);
    else if (qobject_cast<const QCheckBox*>(control))
        indicator = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, control) +
                    style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, control);
    // A given room can only narrow the control: at 120 pixels wide, a room of 80 counts as 80, a
    // room of 200 as 120.
    const int width = c.room > 0 ? std::min(c.room, control->width()) : control->width();
    return width - indicator - 2;
}

QString captionOf(const QWidget* control) {
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return label->text().trimmed();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text().trimmed();
    return {};
}

} // namespace

void fitCaptions(const QList<Captioned>& controls) {
    if (controls.isEmpty())
        return;
    // The first control's font stands for the group: its size is the start, and its family goes to
    // the others too.
    QFont font = controls.first().control->font();
    if (font.pointSizeF() <= 0)
        return; // a font sized in pixels is left as it is
    const auto fitsAll = [&] {
        const QFontMetrics metrics(font);
        return std::all_of(controls.begin(), controls.end(), [&](const Captioned& c) {
            return metrics.horizontalAdvance(captionOf(c.control)) <= captionRoom(c);
        });
    };
    // For example, a caption that first fits at 7 points is tried at 8, 7.5 and 7.
    while (font.pointSizeF() > kSmallestPointSize && !fitsAll())
        font.setPointSizeF(font.pointSizeF() - 0.5);
    for (const Captioned& c : controls)
        if (c.control->font() != font)
            c.control->setFont(font);
}

void fitCaptions(QWidget* window) {
    for (QLabel* label : window->findChildren<QLabel*>())
        fitCaptions({{label}});
    for (QRadioButton* option : window->findChildren<QRadioButton*>())
        fitCaptions({{option}});
    for (QCheckBox* check : window->findChildren<QCheckBox*>())
        fitCaptions({{check}});
}

void widenLabel(QLabel* label, int roomTwips) {
    // The 2 pixels are those captionRoom() takes off.
    const int needed = QFontMetrics(label->font()).horizontalAdvance(label->text().trimmed()) + 2;
    if (needed > label->width())
        label->resize(std::min(needed, twips(roomTwips)), label->height());
}

} // namespace bv
