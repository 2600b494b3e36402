#pragma once

#include "data/Statement.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace bv {
class RecordGrid;
}

namespace bv::test {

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
