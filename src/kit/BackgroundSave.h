#pragma once

#include "data/Connection.h"

#include <QList>

#include <functional>

class QWidget;

namespace bv {

class FormWindow;

// A save of an editor (insert, update, delete) run on a worker thread of the list reads, with a connection of
// its own: while another desktop holds the database the save may wait for it up to the busy wait, and the
// window must go on painting meanwhile. The window shows the busy cursor, its commands stay disabled and it
// refuses to close until the save ended, so the same boxes are never saved twice; the caller shows its
// message after.
namespace BackgroundSave {

// The work gets the open connection and returns the number of rows it changed.
using Work = std::function<qint64(Connection&)>;

// Runs the work and returns when it ended, handling the program's events meanwhile; a failure of the work is
// thrown again here, on the window's thread.
qint64 run(FormWindow* window, const QList<QWidget*>& commands, const ConnectionSettings& settings, Work work);

} // namespace BackgroundSave

} // namespace bv
