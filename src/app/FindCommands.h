#pragma once

class QMenu;
class QWidget;

namespace bv {

// The File menu's "Find..." and Ctrl+F from every window of the program: both show the Find window with the
// keyboard in its box.
void addFindCommands(QMenu* file, QWidget* menu);

// Shows the Find window, ready for typing.
void showFind();

} // namespace bv
