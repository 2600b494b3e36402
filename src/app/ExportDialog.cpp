/*
 * Asks for the kind of records, the format and the file, then writes the export off the window's
 * thread. The radio buttons are the only record of the choices: kind() and format() read them
 * afresh each time, and updateChoices keeps the format buttons in step with the kind. A failed
 * export leaves the dialog open as it was filled in, and a successful one closes it as accepted.
 */
#include "ExportDialog.h"

#include "ExchangeCommands.h"

#include "data/DatabaseError.h"
#include "kit/Prompt.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <utility>

namespace bv {

using namespace exchange;

ExportDialog::ExportDialog(ConnectionSettings settings, QWidget* parent)
    : QDialog(parent)
    , m_settings(std::move(settings)) {
    setObjectName(QStringLiteral("ExportDialog"));
    setWindowTitle(QStringLiteral("Export"));
    auto* layout = new QVBoxLayout(this);

    // Radio buttons exclude one another within the same parent. The two group boxes keep the
    // choices apart; with one shared parent, checking CSV would uncheck Customers.
    auto* what = new QGroupBox(QStringLiteral("Records"), this);
    auto* whatLayout = new QHBoxLayout(what);
    m_customers = new QRadioButton(QStringLiteral("Customers"), what);
    m_customers->setObjectName(QStringLiteral("ExportCustomers"));
    m_notes = new QRadioButton(QStringLiteral("Notes"), what);
    m_notes->setObjectName(QStringLiteral("ExportNotes"));
    m_leads = new QRadioButton(QStringLiteral("Leads"), what);
    m_leads->setObjectName(QStringLiteral("ExportLeads"));
    // Checked before toggled is connected below: updateChoices uses m_vcard and m_csv, which are
    // still null at this point.
    m_customers->setChecked(true);
    for (QRadioButton* b : {m_customers, m_notes, m_leads}) {
        whatLayout->addWidget(b);
        // A change of kind toggles two buttons and so runs updateChoices twice, which does no harm
        // because it works from the present state alone.
        connect(b, &QRadioButton::toggled, this, &ExportDialog::updateChoices);
    }
    layout->addWidget(what);

    auto* how = new QGroupBox(QStringLiteral("Format"), this);
    auto* howLayout = new QHBoxLayout(how);
    m_csv = new QRadioButton(QStringLiteral("CSV"), how);
    m_csv->setObjectName(QStringLiteral("FormatCsv"));
    m_vcard = new QRadioButton(QStringLiteral("vCard 4.0"), how);
    m_vcard->setObjectName(QStringLiteral("FormatVCard"));
    m_csv->setChecked(true);
    howLayout->addWidget(m_csv);
    howLayout->addWidget(m_vcard);
    layout->addWidget(how);

    auto* fileRow = new QHBoxLayout;
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("ExportPath"));
    auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
    browse->setObjectName(QStringLiteral("BrowseButton"));
    connect(browse, &QPushButton::clicked, this, &ExportDialog::browse);
    fileRow->addWidget(new QLabel(QStringLiteral("File:"), this));
    fileRow->addWidget(m_path, 1);
    fileRow->addWidget(browse);
    layout->addLayout(fileRow);

    auto* warning = new QLabel(warningText(), this);
    warning->setObjectName(QStringLiteral("ExportWarning"));
    warning->setWordWrap(true);
    layout->addWidget(warning);

    auto* buttons = new QDialogButtonBox(this);
    m_export = buttons->addButton(QStringLiteral("Export"), QDialogButtonBox::AcceptRole);
    m_export->setObjectName(QStringLiteral("ExportButton"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    // Connected to the button itself, not to the box's accepted signal, so the dialog closes only
    // when exportNow calls accept().
    connect(m_export, &QPushButton::clicked, this, &ExportDialog::exportNow);
    connect(cancel, &QPushButton::clicked, this, &ExportDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(520);
}

ExportKind ExportDialog::kind() const {
    if (m_notes->isChecked())
        return ExportKind::Notes;
    if (m_leads->isChecked())
        return ExportKind::Leads;
    return ExportKind::Customers;
}

// The kind decides first: notes and leads give CSV whatever the vCard button says.
ExportFormat ExportDialog::format() const {
    return kind() == ExportKind::Customers && m_vcard->isChecked() ? ExportFormat::VCard : ExportFormat::Csv;
}

void ExportDialog::updateChoices() {
    // vCard holds customers only.
    m_vcard->setEnabled(kind() == ExportKind::Customers);
    // A disabled button would otherwise stay checked. Going from Customers with vCard to Notes
    // selects CSV, and going back to Customers enables vCard again but leaves CSV selected.
    if (!m_vcard->isEnabled())
        m_csv->setChecked(true);
}

void ExportDialog::browse() {
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Export to"), m_path->text(),
        format() == ExportFormat::VCard ? QStringLiteral("vCard 4.0 (*.vcf)") : QStringLiteral("CSV (*.csv)"));
    // Cancelling gives an empty path, and the one already in the box stays.
    if (!path.isEmpty())
        m_path->setText(path);
}

void ExportDialog::exportNow() {
    const QString path = m_path->text().trimmed();
    if (path.isEmpty()) {
        Prompt::message(this, QStringLiteral("Choose the file to export to."));
        return;
    }
    // The export reads on a thread of its own so that the window goes on painting.
    qint64 rows = 0;
    // An export can fail in two ways: an ExportError is caught inside the work and leaves its
    // reason here, while a database failure comes back from runAside.
    QString failure;
    // The kind and format are read in the capture list, on the window's thread before the work
    // starts, so the work itself touches no widget. The rows and the failure are written by
    // reference and read only after runAside has returned.
    const QString databaseFailure =
        ExchangeCommands::runAside(this, [&, settings = m_settings, kind = kind(), format = format()] {
            try {
                rows = exportAll(settings, kind, format, path);
            } catch (const ExportError& error) {
                failure = error.reason();
            }
        });
    if (!databaseFailure.isEmpty())
        failure = databaseFailure;
    if (!failure.isEmpty()) {
        Prompt::failure(this, failure);
        return;
    }
    // The path is filled in last, so a "%1" within a file name is not taken for a place to fill.
    Prompt::message(
        this, QStringLiteral("%1 records were exported to \"%2\".").arg(rows).arg(QDir::toNativeSeparators(path)));
    accept();
}

} // namespace bv
