/*
 * Gives each window deletion on close and the design font, and measures its outer frame in twips.
 */
#include "FormWindow.h"

#include "DesignFont.h"
#include "kit/Twips.h"

namespace bv {

FormWindow::FormWindow(QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(designFont());
}

int FormWindow::widthTwips() const {
    return toTwips(frameGeometry().width());
}

int FormWindow::heightTwips() const {
    return toTwips(frameGeometry().height());
}

} // namespace bv
