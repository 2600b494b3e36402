#include "DesignFont.h"

#include "kit/Twips.h"

#include <QApplication>
#include <QPointer>
#include <QProxyStyle>
#include <QStringList>

namespace bv {
namespace {

constexpr int kDesignPointSize = 8;
// The classic check box is 13 pixels square at 96 DPI, the option circle 12.
constexpr int kCheckIndicatorTwips = 195;
constexpr int kOptionIndicatorTwips = 180;
// The caption starts 4 pixels after the indicator.
constexpr int kLabelSpacingTwips = 60;

class IndicatorStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
            return twips(kCheckIndicatorTwips);
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
            return twips(kOptionIndicatorTwips);
        case PM_CheckBoxLabelSpacing:
        case PM_RadioButtonLabelSpacing:
            return twips(kLabelSpacingTwips);
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
};

} // namespace

QFont designFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(kDesignPointSize);
    return font;
}

QStyle* designIndicatorStyle() {
    // Owned by the application, so that it outlives every window.
    static QPointer<QStyle> style;
    if (!style) {
        style = new IndicatorStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

} // namespace bv
