/*
 * Runs the dialog that brings the earlier program's Access records over, either into the current
 * database or by turning a found file into a new one. Both modes share one form and one pattern of
 * work: the input is checked and copied out of the widgets, a background task fills a shared
 * result, and a completion handler reads that result and updates the window. m_running and
 * m_succeeded decide what the buttons do, and m_cancelFlag carries a stop request to the running
 * task. Success is final: Start stays disabled afterwards and the other button becomes Close.
 */
#include "AccessImportWindow.h"

#include "ExchangeCommands.h"
#include "NewPasswordDialog.h"
#include "SafetyCommands.h"

#include "data/DatabaseError.h"
#include "exchange/AccessConversion.h"
#include "exchange/AccessImport.h"
#include "find/FindIndexBuild.h"
#include "kit/Prompt.h"
#include "kit/RecordChanges.h"
#include "settings/DatabasePassword.h"
#include "settings/Session.h"
#include "settings/SettingsStore.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace bv {

using namespace exchange;

namespace {

// The bar has a fixed scale because QProgressBar takes int values while the work counts in qint64.
constexpr int kProgressSteps = 1000;

// Shared by all windows and empty until setReaderPath is called. Each run copies it into its
// request, so a later change does not touch an import already under way.
QString& readerPath() {
    static QString path;
    return path;
}

QString importIntro() {
    return QStringLiteral("Brings the customers, notes and quick leads of the earlier program's Access file "
                          "(Brelvanedb.mdb) into the current database, keeping their IDs. The file is only read. "
                          "Undo Last Import takes the records out again.");
}

// The figures of each table, then where the whole report is kept.
QString summaryOf(const AccessImportReport& report) {
    // Names go by position: report.tables must hold customers, notes and quick leads in this
    // order, and no more than three entries, or the index runs past the array.
    static const char* const kNames[] = {"Customers", "Notes", "Quick leads"};
    QStringList lines;
    for (size_t t = 0; t < report.tables.size(); ++t) {
        const AccessTableCounts& c = report.tables[t];
        lines << QStringLiteral("%1: %2 read, %3 stored, %4 listed")
                     .arg(QLatin1String(kNames[t]))
                     .arg(c.read)
                     .arg(c.stored)
                     .arg(c.listed);
    }
    // The path and the message are optional, so an empty one adds no blank line to the summary.
    if (!report.reportPath.isEmpty())
        lines << QStringLiteral("The report is kept in \"%1\".").arg(QDir::toNativeSeparators(report.reportPath));
    if (!report.message.isEmpty())
        lines << report.message;
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// m_mode is set before buildWindow, which chooses the labels and object names by it.
AccessImportWindow::AccessImportWindow(ConnectionSettings settings, QWidget* parent)
    : QDialog(parent)
    , m_mode(Mode::Import)
    , m_settings(std::move(settings)) {
    setWindowTitle(QStringLiteral("Import from the Earlier Program"));
    buildWindow(importIntro());
}

// For a folder where an Access file was found under the name the program gives its own database.
// m_settings stays at its default in this mode, so nothing on the conversion path may rely on it.
AccessImportWindow::AccessImportWindow(const QString& folder, const QString& format, QWidget* parent)
    : QDialog(parent)
    , m_mode(Mode::Convert)
    , m_folder(folder) {
    setWindowTitle(QStringLiteral("Records of the Earlier Program"));
    buildWindow(AccessConversion::foundText(folder, format));
    // Shown for information only: startConversion builds the path again from m_folder. These lines
    // must follow buildWindow, which creates the widgets.
    m_file->setText(QDir::toNativeSeparators(QDir(folder).filePath(ConnectionSettings::fileName())));
    m_file->setReadOnly(true);
    m_browse->hide();
}

// Asks work still running to stop. The task holds its own shared pointer to the flag, so the flag
// outlives this member; it is null when nothing was ever started.
AccessImportWindow::~AccessImportWindow() {
    if (m_cancelFlag)
        m_cancelFlag->store(true);
}

// Builds the form for both modes. The progress bar, summary and report start hidden: setRunning
// shows the first, showReport the other two.
void AccessImportWindow::buildWindow(const QString& introText) {
    setObjectName(QStringLiteral("AccessImportWindow"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(introText, this);
    intro->setObjectName(m_mode == Mode::Convert ? QStringLiteral("foundText") : QStringLiteral("introText"));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* form = new QFormLayout;
    auto* fileRow = new QHBoxLayout;
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("accessFile"));
    m_file->setMinimumWidth(360);
    m_browse = new QPushButton(QStringLiteral("Browse..."), this);
    m_browse->setObjectName(QStringLiteral("browseButton"));
    connect(m_browse, &QPushButton::clicked, this, &AccessImportWindow::chooseFile);
    fileRow->addWidget(m_file);
    fileRow->addWidget(m_browse);
    form->addRow(QStringLiteral("Access file:"), fileRow);

    m_password = new QLineEdit(proposedPassword(), this);
    m_password->setObjectName(QStringLiteral("accessPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Its database password:"), m_password);

    m_dayFirst = new QCheckBox(QStringLiteral("Dates written as text put the day first (14/3/2009)"), this);
    m_dayFirst->setObjectName(QStringLiteral("dayFirstDates"));
    form->addRow(QString(), m_dayFirst);
    layout->addLayout(form);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progressBar"));
    m_progress->setRange(0, kProgressSteps);
    m_progress->hide();
    layout->addWidget(m_progress);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("summaryText"));
    m_summary->setWordWrap(true);
    // Selectable, so that the report's path can be copied from the text.
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_summary->hide();
    layout->addWidget(m_summary);

    // The report as its file holds it: its figures stand in columns.
    m_report = new QPlainTextEdit(this);
    m_report->setObjectName(QStringLiteral("reportText"));
    m_report->setReadOnly(true);
    m_report->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_report->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_report->setMinimumSize(600, 200);
    m_report->hide();
    layout->addWidget(m_report);

    auto* buttons = new QDialogButtonBox(this);
    m_start = buttons->addButton(m_mode == Mode::Convert ? QStringLiteral("Bring the records over...")
                                                         : QStringLiteral("Import"),
                                 QDialogButtonBox::AcceptRole);
    m_start->setObjectName(QStringLiteral("startButton"));
    m_start->setDefault(true);
    m_cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    // The buttons' own roles would close the window: Start runs the work, Cancel stops it or closes the window.
    connect(m_start, &QPushButton::clicked, this, &AccessImportWindow::start);
    connect(m_cancel, &QPushButton::clicked, this, &AccessImportWindow::reject);
    layout->addWidget(buttons);
}

// A password in the settings goes before the one from DatabasePassword::read(), which is asked
// only when the setting is empty. It merely fills the field; what stands there at the start of the
// work is what gets used.
QString AccessImportWindow::proposedPassword() {
    const QString setting = SettingsStore::instance().option(DatabasePassword::key());
    return setting.isEmpty() ? DatabasePassword::read() : setting;
}

void AccessImportWindow::setReaderPath(const QString& path) {
    readerPath() = path;
}

// Returns whether an Access file was found and the window shown, not whether the records were
// converted. That answer goes to *converted, and only with wait: otherwise the function returns
// while the window is still open and *converted stays false.
bool AccessImportWindow::offerConversion(QWidget* parent, const QString& folder, bool wait, bool* converted) {
    if (converted)
        *converted = false;
    const std::optional<QString> format = AccessConversion::accessFormatIn(folder);
    if (!format)
        return false;
    auto* window = new AccessImportWindow(folder, *format, parent);
    if (!wait) {
        // Nobody holds a pointer to a window that is not waited for, so it deletes itself on
        // closing. The waited one is deleted below, after succeeded() has been read from it.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        return true;
    }
    window->exec();
    if (converted)
        *converted = window->succeeded();
    delete window;
    return true;
}

void AccessImportWindow::chooseFile() {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Import from the Earlier Program"),
                                                      QString(), QStringLiteral("Access files (*.mdb);;All files (*)"));
    // A cancelled file dialog gives an empty path; the field then keeps its text.
    if (!path.isEmpty())
        m_file->setText(QDir::toNativeSeparators(path));
}

// Switches the form between idle and busy. It reads m_succeeded, so a handler that reports success
// must set that first, or Start would be enabled again and the other button would still say
// Cancel.
void AccessImportWindow::setRunning(bool running) {
    m_running = running;
    m_start->setEnabled(!running && !m_succeeded);
    m_file->setEnabled(!running);
    m_browse->setEnabled(!running);
    m_password->setEnabled(!running);
    m_dayFirst->setEnabled(!running);
    m_progress->setVisible(running);
    if (running)
        m_progress->setValue(0);
    m_cancel->setText(m_succeeded ? QStringLiteral("Close") : QStringLiteral("Cancel"));
}

// Leaves at once during a run and after a success, so the same records are not brought over twice
// from one window. Conversion branches off early because it makes its own checks.
void AccessImportWindow::start() {
    if (m_running || m_succeeded)
        return;
    if (m_mode == Mode::Convert) {
        startConversion();
        return;
    }
    const QString path = QDir::fromNativeSeparators(m_file->text());
    if (path.isEmpty()) {
        Prompt::failure(this, QStringLiteral("Choose the earlier program's Access file first."));
        return;
    }
    // The path may have been typed by hand, so the file's format is checked here, before any
    // background work begins.
    if (!AccessConversion::accessFormat(path)) {
        Prompt::failure(this, QStringLiteral("\"%1\" is not an Access file of the earlier program; nothing was read.")
                                  .arg(QDir::toNativeSeparators(path)));
        return;
    }
    startImport(path);
}

// Copies every input out of the widgets first, since the background task must not touch them, then
// starts the task with three handlers: the work, its end, and a DatabaseError.
void AccessImportWindow::startImport(const QString& path) {
    AccessImportRequest request;
    request.accessPath = path;
    request.readerPath = readerPath();
    request.password = m_password->text();
    request.dayFirstDates = m_dayFirst->isChecked();
    // A new flag for each run: one left set by an earlier cancel would stop the next import at
    // once.
    m_cancelFlag = std::make_shared<std::atomic<bool>>(false);
    // Shared by the work, which fills it, and the end handler, which reads it; it must outlive
    // this function, which returns while the import runs.
    auto report = std::make_shared<AccessImportReport>();
    setRunning(true);
    m_work.start(
        [settings = m_settings, request, report, cancel = m_cancelFlag, this](const std::atomic<bool>&,
                                                                              const BackgroundRead::Post& post) {
            *report = AccessImport::run(
                settings, request,
                [this, &post](qint64 done, qint64 total) {
                    // Multiplies before dividing, as integer division first would give 0 until the
                    // very end: 250 of 2000 gives 250 * 1000 / 2000 = 125 steps. A total of 0
                    // leaves the bar at 0.
                    const int steps = total > 0 ? int(done * kProgressSteps / total) : 0;
                    // Posted rather than called directly, because widgets may be changed only on
                    // the window's own thread.
                    post([this, steps] { m_progress->setValue(steps); });
                },
                cancel.get());
        },
        [this, report] {
            // m_succeeded is still false here, so this makes the form usable again for another try
            // after a cancel or refusal. The Imported case calls it once more, with the flag set,
            // to lock Start.
            setRunning(false);
            switch (report->outcome) {
            case AccessImportReport::Outcome::Imported:
                m_succeeded = true;
                setRunning(false);
                showReport(summaryOf(*report), report->text());
                // Without a positive importId the report is still shown, but no change is
                // announced, no index build starts and no backup is made. The backup also needs a
                // parent window, which it gets in place of this dialog.
                if (report->importId > 0) {
                    announceChanges();
                    FindIndexBuild::instance().start(m_settings);
                    if (parentWidget())
                        startBackupAfterImport(parentWidget());
                }
                break;
            case AccessImportReport::Outcome::Cancelled:
                Prompt::message(this, QStringLiteral("The import was cancelled; nothing was written."));
                break;
            case AccessImportReport::Outcome::Refused:
            case AccessImportReport::Outcome::Unreadable:
                Prompt::failure(this, report->message);
                break;
            }
        },
        [this](const DatabaseError& error) {
            setRunning(false);
            Prompt::failure(this, QStringLiteral("The import failed and nothing was written. ") + error.description());
        });
}

// Checks from the cheapest to the most demanding: whether the file is open elsewhere, whether the
// earlier password opens it, then the choice of a new password. The conversion starts only when
// all three have passed; until then the form stays idle and can be corrected.
void AccessImportWindow::startConversion() {
    const QString accessPath = QDir(m_folder).filePath(ConnectionSettings::fileName());
    QString refusal;
    try {
        // An exception from this check becomes a refusal too, so the password is not tried on a
        // file that could not be examined.
        refusal = AccessImport::openElsewhere(accessPath);
    } catch (const DatabaseError& e) {
        refusal = e.description();
    }
    if (refusal.isEmpty()) {
        const QString password = m_password->text();
        // The lambda writes to refusal by reference, which relies on runAside returning only after
        // it has ended. Two texts can come back: refusal from the password check, and failure from
        // runAside itself, which takes precedence.
        const QString failure = ExchangeCommands::runAside(
            this, [&] { refusal = AccessConversion::passwordRefusal(accessPath, password, readerPath()); });
        if (!failure.isEmpty())
            refusal = failure;
    }
    if (!refusal.isEmpty()) {
        Prompt::failure(this, refusal);
        m_password->setFocus();
        return;
    }
    // The new database gets a password of its own, chosen as on a first run; the earlier one is never taken over.
    NewPasswordDialog choose(accessPath, this);
    // Backing out here starts nothing and leaves the window open with its entries.
    if (choose.exec() != QDialog::Accepted)
        return;

    AccessConversion::Request request;
    request.folder = m_folder;
    request.readerPath = readerPath();
    request.accessPassword = m_password->text();
    request.newPassword = choose.password();
    request.dayFirstDates = m_dayFirst->isChecked();
    m_cancelFlag = std::make_shared<std::atomic<bool>>(false);
    auto result = std::make_shared<AccessConversion::Result>();
    setRunning(true);
    m_work.start(
        [request, result, cancel = m_cancelFlag, this](const std::atomic<bool>&, const BackgroundRead::Post& post) {
            *result = AccessConversion::run(
                request,
                [this, &post](qint64 done, qint64 total) {
                    const int steps = total > 0 ? int(done * kProgressSteps / total) : 0;
                    post([this, steps] { m_progress->setValue(steps); });
                },
                cancel.get());
        },
        [this, result, newPassword = request.newPassword] {
            switch (result->outcome) {
            case AccessConversion::Result::Outcome::Converted: {
                // Stored only once the conversion has succeeded; a cancelled or failed one leaves
                // the stored password as it was.
                DatabasePassword::storeNew(newPassword);
                m_succeeded = true;
                setRunning(false);
                // Both paths go into one arg call, which replaces %1 and %2 together, so a path
                // that itself contains "%2" is not filled in by mistake.
                showReport(
                    QStringLiteral("The records are in the new Brelvane database \"%1\"; the earlier "
                                   "program's file is kept beside it as \"%2\".\n")
                            .arg(QDir::toNativeSeparators(QDir(m_folder).filePath(ConnectionSettings::fileName())),
                                 QDir::toNativeSeparators(result->setAsidePath)) +
                        summaryOf(result->import),
                    result->import.text());
                announceChanges();
                // Takes the session's settings, as m_settings was never filled in this mode.
                FindIndexBuild::instance().start(Session::instance().connectionSettings());
                break;
            }
            case AccessConversion::Result::Outcome::Cancelled:
                setRunning(false);
                Prompt::message(this, QStringLiteral("The records were not brought over; nothing was changed."));
                break;
            case AccessConversion::Result::Outcome::Refused:
            case AccessConversion::Result::Outcome::Failed:
                setRunning(false);
                Prompt::failure(this, result->message);
                break;
            }
        },
        [this](const DatabaseError& error) {
            setRunning(false);
            Prompt::failure(this, error.description());
        });
}

// Resizes last: hidden widgets take no room in the layout, so the window can grow to fit them only
// after they are shown.
void AccessImportWindow::showReport(const QString& summary, const QString& reportText) {
    m_summary->setText(summary);
    m_summary->show();
    m_report->setPlainText(reportText);
    m_report->show();
    adjustSize();
}

// Announces all three kinds whichever of them received records.
void AccessImportWindow::announceChanges() {
    for (RecordKind kind : {RecordKind::Customer, RecordKind::Note, RecordKind::Lead})
        RecordChanges::instance().announce(kind);
}

// Cancel, Escape and the window's close button all arrive here.
void AccessImportWindow::reject() {
    // While the work runs, Cancel stops it; the window stays until the work has ended.
    if (m_running) {
        // Only a request: m_running stays true until the end handler runs, so pressing Cancel
        // again just sets the same flag, and the outcome is still reported in this window.
        if (m_cancelFlag)
            m_cancelFlag->store(true);
        return;
    }
    QDialog::reject();
}

} // namespace bv
