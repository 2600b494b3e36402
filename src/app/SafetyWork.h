#pragma once

#include <QString>

#include <functional>

class QWidget;

// The long work of the backups, the restore and the check runs off the window's thread (WindowWork): the
// windows go on painting, the busy cursor shows over the program, and one such piece of work runs at a time.
namespace bv::SafetyWork {

// Runs the work on a worker thread and returns when it ended, handling the program's events meanwhile; a
// DatabaseError of the work is thrown again here. False when other such work is still running (after a
// message), or when the owner went meanwhile.
bool run(QWidget* owner, const std::function<void()>& work);

} // namespace bv::SafetyWork
