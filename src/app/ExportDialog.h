#pragma once

#include "data/ConnectionSettings.h"
#include "exchange/Exporter.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace bv {

// "Export...": every customer, note or lead into a CSV file, or the customers into a vCard 4.0 file. The
// dialog says that the file holds the records in clear; the file is made readable by its owner only.
class ExportDialog : public QDialog {
    Q_OBJECT
public:
    explicit ExportDialog(ConnectionSettings settings, QWidget* parent = nullptr);

    static QString warningText() {
        return QStringLiteral("The file will hold the records in clear: the database password does not protect it. "
                              "It is made readable by you only; keep it safe and delete it when it is no longer "
                              "needed.");
    }

private:
    void updateChoices();
    void browse();
    void exportNow();
    exchange::ExportKind kind() const;
    exchange::ExportFormat format() const;

    ConnectionSettings m_settings;
    QRadioButton* m_customers = nullptr;
    QRadioButton* m_notes = nullptr;
    QRadioButton* m_leads = nullptr;
    QRadioButton* m_csv = nullptr;
    QRadioButton* m_vcard = nullptr;
    QLineEdit* m_path = nullptr;
    QPushButton* m_export = nullptr;
};

} // namespace bv
