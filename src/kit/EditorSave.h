#pragma once

#include "RecordChanges.h"
#include "data/Statement.h"

#include <QList>
#include <QString>

#include <functional>

class QAbstractButton;
class QWidget;

namespace bv {

class DatabaseError;
class FormWindow;
struct ConnectionSettings;

// What an editor's save came to.
enum class SaveOutcome {
    Saved,            // the record was added, or the update found its record
    NoMode,           // neither the add nor the update option is chosen: nothing was written
    NoRecordSelected, // an update with an empty tag: "A record must be selected to modified" was shown
    RecordGone,       // the update found its record no more: "This record no longer exists ..." was shown
    Failed,           // the database refused the save: the failure was shown
    NotRun,           // another save of the window runs, or the window went meanwhile: nothing was shown
};

// What one save of an editor writes: its statements, made from the boxes as they are when the save begins.
struct SaveSteps {
    std::function<Statement()> insert;
    std::function<Statement(qint64 id)> update;
    // The message of a failure; its description where none is given.
    std::function<QString(const DatabaseError&)> failureText;
    // The connection is opened even when nothing is to be written, so that a database out of reach is told
    // before a missing record is.
    bool reachDatabaseFirst = false;
};

// The one save protocol of the editors. The mode comes from the editor's two option buttons; an update needs
// the record's ID in the editor's tag; the statement runs on a worker while the window goes on painting
// (WindowWork::save); an update that changed no row found its record deleted meanwhile, perhaps on another
// desktop, and the typed changes stay in the boxes. Every message waits for the user with the connection
// already closed. The editor tells a saved record in its own way.
class EditorSave {
public:
    EditorSave(FormWindow* editor, QAbstractButton* addMode, QAbstractButton* updateMode, QList<QWidget*> commands);

    SaveOutcome run(const ConnectionSettings& settings, const SaveSteps& steps) const;

    // After a save or delete: opens the list of that kind when it is closed (the editor's write into the
    // list's hidden box opens it) and announces the change, which makes the list run its current query again.
    static void tellList(RecordKind kind);

private:
    enum class Mode { Add, Update, None };
    Mode chosenMode() const;
    SaveOutcome tell(SaveOutcome outcome) const;

    FormWindow* m_editor;
    QAbstractButton* m_addMode;
    QAbstractButton* m_updateMode;
    QList<QWidget*> m_commands;
};

} // namespace bv
