/*
 * Fills the File menu with the commands that bring customers in and out, and carries out what they
 * start. Importing and exporting each open a window that gets the session's connection settings as
 * they are at that moment and deletes itself when closed. Undoing runs here from start to end:
 * look up the last import, ask, undo, announce the change, report. Its two database steps go
 * through runAside, where an empty result means success.
 */
#include "ExchangeCommands.h"

#include "AccessImportWindow.h"
#include "ExportDialog.h"
#include "ImportDialog.h"

#include "data/DatabaseError.h"
#include "data/DateText.h"
#include "exchange/ImportUndo.h"
#include "kit/Prompt.h"
#include "kit/RecordChanges.h"
#include "kit/WindowWork.h"
#include "settings/Session.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>

#include <functional>

namespace bv {

namespace {

QString undoReport(const exchange::UndoOutcome& outcome) {
    QString text = QStringLiteral("The import of \"%1\" was undone: %2 customers removed, %3 fields given back "
                                  "their earlier value.")
                       .arg(outcome.fileName)
                       .arg(outcome.removed)
                       .arg(outcome.restored);
    if (outcome.left.isEmpty())
        return text;
    constexpr int kNamed = 20;
    text += QStringLiteral("\r\n\r\nLeft as they are, because they were changed after the import:\r\n");
    text += outcome.left.mid(0, kNamed).join(QStringLiteral("\r\n"));
    // With 23 customers left, 20 are named and the last line reads "... and 3 more"; with exactly
    // 20 that line is left out.
    if (outcome.left.size() > kNamed)
        text += QStringLiteral("\r\n... and %1 more").arg(outcome.left.size() - kNamed);
    return text;
}

} // namespace

namespace ExchangeCommands {

ImportDialog* openImport(QWidget* parent, const QString& path) {
    // Returns as soon as the dialog shows, before anything is imported. The dialog deletes itself
    // on closing, so a caller must not keep the pointer beyond that.
    auto* dialog = new ImportDialog(path, Session::instance().connectionSettings(), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}

// The parent must not be null, and only its direct children are searched, so a window opened under
// another parent is not found.
AccessImportWindow* openEarlierImport(QWidget* parent) {
    // One such window at a time: a second choice of the command brings it forward.
    for (AccessImportWindow* open : parent->findChildren<AccessImportWindow*>(Qt::FindDirectChildrenOnly)) {
        // A Convert window works on a folder of its own and does not count as the open import.
        if (open->mode() == AccessImportWindow::Mode::Import) {
            open->show();
            open->raise();
            open->activateWindow();
            return open;
        }
    }
    auto* window = new AccessImportWindow(Session::instance().connectionSettings(), parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

void undoLastImport(QWidget* parent) {
    // One copy serves both steps, so the undo goes to the database that was asked about even if
    // the session's settings change while the question waits.
    const ConnectionSettings settings = Session::instance().connectionSettings();
    exchange::ImportRecord last;
    // The work may write to a local by reference because runAside returns only once it has ended;
    // on failure the record is not looked at.
    QString failure = runAside(parent, [&] { last = exchange::lastImport(settings); });
    if (!failure.isEmpty()) {
        Prompt::failure(parent, failure);
        return;
    }
    if (!last.exists) {
        Prompt::message(parent, QStringLiteral("There is no import to undo."));
        return;
    }
    if (last.undone) {
        Prompt::message(parent,
                        QStringLiteral("The last import, of \"%1\", has already been undone.").arg(last.fileName));
        return;
    }
    if (!Prompt::question(parent, QStringLiteral("Undo the import of \"%1\" of %2? It added %3 customers and "
                                                 "changed %4.")
                                      .arg(last.fileName, DateText::display(last.started))
                                      .arg(last.added)
                                      .arg(last.updated)))
        return;
    exchange::UndoOutcome outcome;
    failure = runAside(parent, [&] { outcome = exchange::undoLastImport(settings); });
    if (!failure.isEmpty()) {
        Prompt::failure(parent, failure);
        return;
    }
    // Reached only after the undo went through: a failure, a refusal or nothing to undo has
    // returned above, so no change is announced for those.
    RecordChanges::instance().announce(RecordKind::Customer);
    Prompt::message(parent, undoReport(outcome));
}

} // namespace ExchangeCommands

void addExchangeCommands(QMenu* file, QWidget* menu) {
    QAction* import = file->addAction(QStringLiteral("Import Customers..."));
    import->setObjectName(QStringLiteral("ImportCustomersM"));
    // The menu is the connection's context object as well as the windows' parent: Qt drops the
    // connection when it is destroyed, so the captured pointer is not used afterwards.
    QObject::connect(import, &QAction::triggered, menu, [menu] {
        const QString path = QFileDialog::getOpenFileName(
            menu, QStringLiteral("Import Customers"), QString(),
            QStringLiteral("Customer files (*.csv *.txt *.tsv *.vcf *.vcard);;All files (*)"));
        // An empty path means the file dialog was cancelled.
        if (!path.isEmpty())
            ExchangeCommands::openImport(menu, path);
    });
    QAction* earlier = file->addAction(QStringLiteral("Import from the Earlier Program..."));
    earlier->setObjectName(QStringLiteral("ImportEarlierProgramM"));
    QObject::connect(earlier, &QAction::triggered, menu, [menu] { ExchangeCommands::openEarlierImport(menu); });
    QAction* undo = file->addAction(QStringLiteral("Undo Last Import"));
    undo->setObjectName(QStringLiteral("UndoLastImportM"));
    QObject::connect(undo, &QAction::triggered, menu, [menu] { ExchangeCommands::undoLastImport(menu); });
    QAction* exportAll = file->addAction(QStringLiteral("Export..."));
    exportAll->setObjectName(QStringLiteral("ExportM"));
    QObject::connect(exportAll, &QAction::triggered, menu, [menu] {
        auto* dialog = new ExportDialog(Session::instance().connectionSettings(), menu);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
    });
}

// Only DatabaseError becomes text here. Work that can throw another kind has to catch it itself,
// as ExportDialog does with ExportError.
QString ExchangeCommands::runAside(QWidget* window, const std::function<void()>& work) {
    WindowWork::Policy policy;
    policy.disableWindow = true;
    policy.cursor = WindowWork::Cursor::Program;
    policy.cursorShape = Qt::WaitCursor;
    policy.holdOpen = true;
    WindowWork aside(window, policy);
    try {
        // The cancel flag and the post function are not passed on, so work run this way can
        // neither be cancelled nor report progress.
        aside.run([&work](const std::atomic<bool>&, const WindowWork::Post&) { work(); });
    } catch (const DatabaseError& error) {
        return error.description();
    }
    return QString();
}

} // namespace bv
