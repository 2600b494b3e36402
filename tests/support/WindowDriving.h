#pragma once

#include "data/Statement.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace bv {
class RecordGrid;
}

namespace bv::test {

// The window's control of that name; a missing one is named in a warning and gives nullptr.
template <class W = QWidget> W* child(const QWidget* window, const QString& name) {
    W* w = window->findChild<W*>(name);
    if (!w)
        qWarning("no control %s", qPrintable(name));
    return w;
}
// The text a control shows: a button's or a label's text, a frame's title, a one-line box's text.
QString captionOf(const QWidget* control);
// A place designed in twips, in pixels on this screen.
QRect designedRect(const QRect& twipsGeometry);
// Empty where the control stands at its designed place, else what differs. A label may be wider than designed,
// so that its caption is not cut off.
QString placeMismatch(const QWidget* control, const QRect& twipsGeometry);

// Clicks the window's control of that name with the left button.
void click(QWidget* window, const char* name);
// Types a text key by key: printable ASCII as key presses, anything else (letters beyond ASCII, line breaks)
// as the text events an input method would send.
void typeText(QWidget* box, const QString& text);
// Closes a window and lets it go, as the user's close would.
void closeWindow(QWidget* window);

// The texts of one column of the grid, one per row, and the grid's headers.
QStringList column(const RecordGrid* grid, int k);
QStringList headers(const RecordGrid* grid);

// The values bound to a statement, texts as they are, numbers marked with '#'.
QStringList boundTexts(const Statement& statement);

} // namespace bv::test
