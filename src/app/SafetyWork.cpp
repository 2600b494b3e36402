/*
 * Wraps WindowWork in one policy for backups, restores and checks. The Program-wide setting of
 * oneAtATime makes them exclude each other whichever window starts them, and only the outcome Done
 * counts as true.
 */
#include "SafetyWork.h"

#include "kit/WindowWork.h"

namespace bv::SafetyWork {

bool run(QWidget* owner, const std::function<void()>& work) {
    WindowWork::Policy policy;
    policy.cursor = WindowWork::Cursor::Program;
    policy.oneAtATime = WindowWork::OneAtATime::Program;
    policy.refusal = QStringLiteral("A backup, restore or check of the database is running; try again when it has "
                                    "ended.");
    WindowWork safety(owner, policy);
    return safety.run([&work](const std::atomic<bool>&, const WindowWork::Post&) { work(); }) ==
           WindowWork::Outcome::Done;
}

} // namespace bv::SafetyWork
