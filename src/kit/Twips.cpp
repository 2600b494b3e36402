/*
 * Converts between twips and pixels at the primary screen's horizontal logical resolution, or at
 * 96 DPI when there is no usable one: 360 twips are then 360 * 96 / 1440 = 24 pixels.
 */
#include "Twips.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace bv {
namespace {

double dotsPerInch() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
    return dpi > 0 ? dpi : 96.0;
}

} // namespace

int twips(int value) {
    return int(std::lround(value * dotsPerInch() / 1440.0));
}

int toTwips(int pixels) {
    return int(std::lround(pixels * 1440.0 / dotsPerInch()));
}

QRect twipsRect(int left, int top, int width, int height) {
    return QRect(twips(left), twips(top), twips(width), twips(height));
}

} // namespace bv
