/*
 * Deletes a record in a fixed order: check the choice, ask, then write.
 */
#include "RecordDelete.h"

#include "FormWindow.h"
#include "Prompt.h"
#include "WindowWork.h"
#include "data/DatabaseError.h"

namespace bv::RecordDelete {

bool run(FormWindow* window, const ConnectionSettings& settings, const Step& step) {
    if (!step.chosen) {
        Prompt::message(window, step.noneChosen);
        return false;
    }
    if (!Prompt::question(window, step.question))
        return false;
    try {
        // The number inside the result is not looked at. Only a DatabaseError becomes a failure
        // box; other exceptions pass to the caller.
        return WindowWork::save(window, step.commands, settings, step.write).has_value();
    } catch (const DatabaseError& error) {
        Prompt::failure(window, error.description());
        return false;
    }
}

} // namespace bv::RecordDelete
