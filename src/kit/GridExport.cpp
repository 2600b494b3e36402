/*
 * Writes the rows of a grid to a file chosen by the user. attach() puts the command on the grid's
 * context menu, exportFromMenu() asks for the path and reports the result or failure, and write()
 * does the work without any dialog, throwing on failure. ListCommands::attachExport() is a second
 * way in that only forwards to attach().
 */
#include "GridExport.h"

#include "kit/ListCommands.h"
#include "kit/Prompt.h"
#include "settings/Session.h"

#include "data/DatabaseError.h"
#include "exchange/Exporter.h"
#include "kit/RecordGrid.h"

#include <QFileDialog>
#include <QMenu>

namespace bv::GridExport {
namespace {

void exportFromMenu(RecordGrid* grid, RecordKind kind) {
    const QString csv = QStringLiteral("CSV (*.csv)");
    const QString vcard = QStringLiteral("vCard 4.0 (*.vcf)");
    QString chosenFilter;
    const QString path = QFileDialog::getSaveFileName(
        grid->window(), QStringLiteral("Export the rows shown (the file holds them in clear, readable by you only)"),
        QString(), kind == RecordKind::Customer ? csv + QStringLiteral(";;") + vcard : csv, &chosenFilter);
    if (path.isEmpty())
        return;
    try {
        // The format follows the filter chosen in the dialog, not the file's ending: a name ending
        // in .vcf saved under the CSV filter is written as CSV.
        const qint64 rows = write(
            grid, kind, chosenFilter == vcard ? exchange::ExportFormat::VCard : exchange::ExportFormat::Csv, path);
        Prompt::message(grid->window(), QStringLiteral("%1 rows were exported to \"%2\". The file holds them in clear "
                                                       "and only you can read it.")
                                            .arg(rows)
                                            .arg(path));
    } catch (const exchange::ExportError& error) {
        Prompt::failure(grid->window(), error.reason());
    } catch (const DatabaseError& error) {
        Prompt::failure(grid->window(), error.description());
    }
}

} // namespace

void attach(RecordGrid* grid, RecordKind kind) {
    // Without this policy Qt does not emit customContextMenuRequested.
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(grid, &QWidget::customContextMenuRequested, grid, [grid, kind](const QPoint& at) {
        QMenu menu(grid);
        QAction* exportRows = menu.addAction(QStringLiteral("Export..."));
        exportRows->setObjectName(QStringLiteral("ExportGridM"));
        QObject::connect(exportRows, &QAction::triggered, grid, [grid, kind] { exportFromMenu(grid, kind); });
        // A scroll area reports the position relative to its viewport, so the viewport has to map
        // it to the screen.
        menu.exec(grid->viewport()->mapToGlobal(at));
    });
}

qint64 write(const RecordGrid* grid, RecordKind kind, exchange::ExportFormat format, const QString& path) {
    QStringList headers;
    // Column 0 holds the key and is skipped here and in the rows below, so a grid of 4 columns
    // gives 3 headers and 3 values a row.
    for (int c = 1; c < grid->columnCount(); ++c)
        headers << grid->headerText(c);
    QHash<qint64, QStringList> names;
    if (kind == RecordKind::Note) {
        headers << exchange::noteCustomerHeaders();
        // Fetched before the file is created, so a database failure leaves no new file behind. One
        // call gets the names for the whole export, keyed by the number that each row's key is
        // looked up with.
        names = exchange::noteCustomerNames(Session::instance().connectionSettings());
    }
    const std::unique_ptr<QFile> file = exchange::createOwnerOnlyFile(path);
    exchange::TableExport table(file.get(), kind == RecordKind::Customer ? format : exchange::ExportFormat::Csv,
                                headers);
    QStringList values;
    for (int r = 0; r < grid->rowCount(); ++r) {
        values.clear();
        for (int c = 1; c < grid->columnCount(); ++c)
            values << grid->text(r, c);
        // A note without an entry gets two empty values, which keeps its row in step with the
        // headers.
        if (kind == RecordKind::Note)
            values << names.value(grid->key(r).toLongLong(), {QString(), QString()});
        table.writeRow(values);
    }
    // QFile buffers its writes, so an error such as a full disk may show only at this flush; the
    // row count is returned only after it succeeds.
    if (!file->flush())
        throw exchange::ExportError(
            QStringLiteral("The file \"%1\" could not be written (%2).").arg(path, file->errorString()));
    return table.rows();
}

} // namespace bv::GridExport

namespace bv::ListCommands {

void attachExport(RecordGrid* grid, RecordKind kind) {
    GridExport::attach(grid, kind);
}

} // namespace bv::ListCommands
