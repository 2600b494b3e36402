#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace bv {

// The long work of the backups, the restore and the check runs off the window's thread: the windows go on
// painting, the busy cursor shows, and one such piece of work runs at a time.
namespace SafetyWork {

// Runs the work on a worker thread and returns when it ended, handling the program's events meanwhile; a
// DatabaseError of the work is thrown again here. False (and a message) when other such work is still running.
bool run(QWidget* owner, const std::function<void()>& work);

// Whether such work is running now.
bool isRunning();

} // namespace SafetyWork

} // namespace bv
