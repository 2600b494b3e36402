/*
 * Takes an editor's save from the chosen mode to a SaveOutcome. run() builds the statement on the
 * calling thread, hands it to WindowWork::save() and judges the result by the rows changed. It
 * shows a database failure itself and leaves the other messages to tell(), which returns the
 * outcome it was given.
 */
#include "EditorSave.h"

#include "FormWindow.h"
#include "ListCommands.h"
#include "Prompt.h"
#include "WindowRegistry.h"
#include "WindowWork.h"
#include "data/DatabaseError.h"

#include <QAbstractButton>

#include <optional>

namespace bv {

EditorSave::EditorSave(FormWindow* editor, QAbstractButton* addMode, QAbstractButton* updateMode,
                       QList<QWidget*> commands)
    : m_editor(editor)
    , m_addMode(addMode)
    , m_updateMode(updateMode)
    , m_commands(std::move(commands)) {}

EditorSave::Mode EditorSave::chosenMode() const {
    if (m_addMode->isChecked())
        return Mode::Add;
    return m_updateMode->isChecked() ? Mode::Update : Mode::None;
}

SaveOutcome EditorSave::run(const ConnectionSettings& settings, const SaveSteps& steps) const {
    const Mode mode = chosenMode();
    std::optional<Statement> statement;
    // Counts only while there is no statement: it says why nothing is written.
    SaveOutcome unsaved = SaveOutcome::NoMode;
    if (mode == Mode::Add)
        statement = steps.insert();
    else if (mode == Mode::Update && m_editor->tag().isEmpty())
        unsaved = SaveOutcome::NoRecordSelected;
    else if (mode == Mode::Update)
        statement = steps.update(ListCommands::keyToId(m_editor->tag()));
    if (!statement && !steps.reachDatabaseFirst)
        return tell(unsaved);

    std::optional<qint64> changed;
    try {
        // With no statement the connection is still opened and 0 comes back, which is how
        // reachDatabaseFirst brings out an unreachable database.
        changed = WindowWork::save(m_editor, m_commands, settings, [statement](Connection& connection) -> qint64 {
            return statement ? connection.execute(*statement) : 0;
        });
    } catch (const DatabaseError& error) {
        Prompt::failure(m_editor, steps.failureText ? steps.failureText(error) : error.description());
        return SaveOutcome::Failed;
    }
    if (!changed)
        return SaveOutcome::NotRun;
    // Must come before the row check: an update without a tag also changed 0 rows and would be
    // told as a record that is gone.
    if (!statement)
        return tell(unsaved);
    // Only an update is judged by its count; an insert that did not throw is saved.
    if (mode == Mode::Update && *changed == 0)
        return tell(SaveOutcome::RecordGone);
    return SaveOutcome::Saved;
}

SaveOutcome EditorSave::tell(SaveOutcome outcome) const {
    if (outcome == SaveOutcome::NoRecordSelected)
        Prompt::message(m_editor, Messages::selectToModify());
    else if (outcome == SaveOutcome::RecordGone)
        Prompt::failure(m_editor, Messages::recordNoLongerExists(m_addMode->text()));
    return outcome;
}

void EditorSave::tellList(RecordKind kind) {
    // The list is requested before the announcement, so that one just opened can hear it too.
    WindowRegistry::instance().window(kind, WindowRole::List);
    RecordChanges::instance().announce(kind);
}

} // namespace bv
