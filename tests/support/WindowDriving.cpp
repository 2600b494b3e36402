/*
 * Acts on a window as a user would and turns what it shows into plain values that a test can
 * compare. Clicks and keys go through QTest to the widgets themselves, while captions, grid cells,
 * headers and bound statement values come back as strings or string lists in their own order.
 * Places are checked by converting the twips design to pixels first, and an empty answer there
 * means a match.
 */
#include "WindowDriving.h"

#include "kit/RecordGrid.h"
#include "kit/Twips.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace bv::test {

QString captionOf(const QWidget* control) {
    // The class decides which property is read; a null control or one of another class falls
    // through to an empty string.
    if (const auto* b = qobject_cast<const QAbstractButton*>(control))
        return b->text();
    if (const auto* g = qobject_cast<const QGroupBox*>(control))
        return g->title();
    if (const auto* l = qobject_cast<const QLabel*>(control))
        return l->text();
    if (const auto* e = qobject_cast<const QLineEdit*>(control))
        return e->text();
    return {};
}

QRect designedRect(const QRect& twipsGeometry) {
    return twipsRect(twipsGeometry.x(), twipsGeometry.y(), twipsGeometry.width(), twipsGeometry.height());
}

QString placeMismatch(const QWidget* control, const QRect& twipsGeometry) {
    const QRect designed = designedRect(twipsGeometry);
    // Relative to the parent widget, so the design must be given in the parent's coordinates too.
    const QRect actual = control->geometry();
    // A label designed 100 pixels wide passes at 120 but not at 90.
    const bool atPlace = qobject_cast<const QLabel*>(control)
                             ? actual.topLeft() == designed.topLeft() && actual.height() == designed.height() &&
                                   actual.width() >= designed.width()
                             : actual == designed;
    if (atPlace)
        return {};
    auto text = [](const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    return QStringLiteral("%1 stands at %2, designed at %3").arg(control->objectName(), text(actual), text(designed));
}

void click(QWidget* window, const char* name) {
    QWidget* control = window->findChild<QWidget*>(QLatin1String(name));
    // On a missing control this fails the test and leaves only this function, so the caller's next
    // steps may still run.
    QVERIFY2(control, name);
    QTest::mouseClick(control, Qt::LeftButton);
}

void typeText(QWidget* box, const QString& text) {
    for (const QChar c : text) {
        // 'ø' (0xF8) and a line break (0x0A) take the other branch. The loop goes by UTF-16 unit,
        // so a character outside the basic plane arrives as two events.
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            QTest::keyClick(box, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void closeWindow(QWidget* window) {
    window->close();
    // Deletions requested by deleteLater() otherwise wait for the event loop; afterwards the
    // window pointer may dangle.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QStringList column(const RecordGrid* grid, int k) {
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out.append(grid->text(r, k));
    return out;
}

QStringList headers(const RecordGrid* grid) {
    QStringList out;
    for (int c = 0; c < grid->columnCount(); ++c)
        out.append(grid->headerText(c));
    return out;
}

QStringList boundTexts(const Statement& statement) {
    QStringList out;
    for (const Statement::Value& v : statement.values) {
        // The values "7", 7 and null give "7", "#7" and "<null>", so text and number stay
        // distinct.
        if (const auto* text = std::get_if<QString>(&v))
            out.append(*text);
        else if (const auto* number = std::get_if<qint64>(&v))
            out.append(QStringLiteral("#") + QString::number(*number));
        else
            out.append(QStringLiteral("<null>"));
    }
    return out;
}

} // namespace bv::test
