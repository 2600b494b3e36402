/*
 * Paints one pixmap for each listed pixel size and gathers them in a single icon, so that a
 * request for one of those sizes gets a drawing made for it rather than a scaled one.
 */
#include "ProgramIcon.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace bv {

QIcon programIcon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // Measures are fractions of the size: at 16 the card starts at 0.96 and is 14.08 wide.
        const QRectF card(size * 0.06, size * 0.06, size * 0.88, size * 0.88);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 150, 60));
        p.drawRoundedRect(card, size * 0.18, size * 0.18);
        QFont font(QStringLiteral("Sans"));
        font.setBold(true);
        font.setPixelSize(int(size * 0.62));
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(card, Qt::AlignCenter, QStringLiteral("B"));
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace bv
