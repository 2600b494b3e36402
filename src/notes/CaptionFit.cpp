/*
 * Makes captions fit their controls, either by shrinking the font or by widening a label. Both
 * measure the trimmed caption in pixels with the control's current font, so they must run after
 * the text, font and size are set.
 */
#include "CaptionFit.h"

#include "data/Twips.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>

#include <algorithm>

namespace bv::notes {
namespace {

constexpr qreal kSmallestPointSize = 6;

// The width the caption may take: the control less its indicator, and a pixel each side for the focus frame.
int captionSpace(const QWidget* control) {
    const QStyle* style = control->style();
    // A label has no indicator and keeps 0: one 60 pixels wide offers 58 to its caption.
    int indicator = 0;
    if (qobject_cast<const QRadioButton*>(control))
        indicator = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, control) +
                    style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, control);
    else if (qobject_cast<const QCheckBox*>(control))
        indicator = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, control) +
                    style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, control);
    return control->width() - indicator - 2;
}

QString captionOf(const QWidget* control) {
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    // Other widgets yield an empty caption, which makes fitCaption leave them alone.
    return {};
}

} // namespace

void fitCaption(QWidget* control) {
    const QString caption = captionOf(control).trimmed();
    QFont font = control->font();
    // Qt reports a point size of -1 for a font set in pixels; such a font is not changed.
    if (caption.isEmpty() || font.pointSizeF() <= 0)
        return;
    const int space = captionSpace(control);
    // A 9 point font goes through 8.5, 8 and so on, and stops at 6 even if the caption is still
    // too wide.
    while (font.pointSizeF() > kSmallestPointSize && QFontMetrics(font).horizontalAdvance(caption) > space)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    // Setting an unchanged font would still fix it on the control, which would then stop following
    // its parent's font.
    if (font != control->font())
        control->setFont(font);
}

void widenLabel(QLabel* label, int roomTwips) {
    const int needed = QFontMetrics(label->font()).horizontalAdvance(label->text().trimmed()) + 2;
    // If the caption needs 80 pixels, the label has 60 and the room is 70, it becomes 70 wide.
    if (needed > label->width())
        label->resize(std::min(needed, twips(roomTwips)), label->height());
}

void fitCaptions(QWidget* window) {
    // findChildren searches all levels, so controls inside frames are reached too.
    for (QLabel* label : window->findChildren<QLabel*>())
        fitCaption(label);
    for (QRadioButton* option : window->findChildren<QRadioButton*>())
        fitCaption(option);
    for (QCheckBox* check : window->findChildren<QCheckBox*>())
        fitCaption(check);
}

} // namespace bv::notes
