#pragma once

#include "kit/Twips.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

namespace bv::test {

// The frame the platform puts around a window, in pixels: outer size less inner size (empty where the
// platform reports none).
inline QSize frameExtent(const QWidget* window) {
    return window->frameGeometry().size() - window->size();
}

// Gives a shown window an outer size, frame included, of so many twips, as a user dragging its edge would,
// and lets it handle the resize. False where the platform reports no frame around windows.
inline bool resizeOuter(QWidget* window, int widthTwips, int heightTwips) {
    const QSize frame = frameExtent(window);
    window->resize(twips(widthTwips) - frame.width(), twips(heightTwips) - frame.height());
    QCoreApplication::processEvents();
    return !frame.isEmpty() && window->frameGeometry().size() == QSize(twips(widthTwips), twips(heightTwips));
}

} // namespace bv::test
