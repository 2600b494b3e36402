#pragma once

#include "data/ConnectionSettings.h"
#include "exchange/ImportPlan.h"
#include "exchange/Importer.h"
#include "kit/WindowWork.h"

#include <QDialog>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QListWidget;
class QProgressDialog;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QSplitter;

namespace bv {

// "Import Customers": the file's first rows as they will be stored, a mapping of each column of the file to a
// customer field (guessed from the headers, changed per column), what to do with customers already stored,
// and the rows that cannot be stored with their line and reason, before anything is written. The import runs
// off the window's thread with a progress bar whose Cancel leaves the database as it was.
class ImportDialog : public QDialog {
    Q_OBJECT
public:
    ImportDialog(const QString& path, ConnectionSettings settings, QWidget* parent = nullptr);
    ~ImportDialog() override;

    bool isImporting() const;
    // The rows of the file the preview shows.
    static constexpr int kPreviewRows = 20;
    // The problem rows listed at most; the count says how many there are.
    static constexpr int kListedProblems = 1000;

public slots:
    void reject() override;

private:
    void buildWindow();
    void loadPreview();
    void showMapping();
    void showPreviewRows();
    void startProblemScan();
    // Lists problem rows the scan found; `done` comes with the last of them.
    void addProblems(const QList<exchange::RowProblem>& problems, const std::optional<exchange::ScanOutcome>& done);
    void startImport();
    void importEnded(const exchange::ImportOutcome& outcome, const QString& failure);
    void showHeaderChoices();
    void showEncodingAdvice();
    void fitPreviewColumns();
    bool eventFilter(QObject* watched, QEvent* event) override;
    exchange::SourceOptions sourceOptions() const;
    QList<int> mapping() const;
    exchange::DuplicateChoice duplicateChoice() const;

    QString m_path;
    ConnectionSettings m_settings;
    exchange::ImportPreview m_preview;
    QComboBox* m_encoding = nullptr;
    QComboBox* m_separator = nullptr;
    QComboBox* m_headerLine = nullptr;
    QLabel* m_encodingWarning = nullptr;
    QPushButton* m_useLikelyEncoding = nullptr;
    QTableWidget* m_mappingTable = nullptr;
    QTableWidget* m_previewTable = nullptr;
    QLabel* m_problemSummary = nullptr;
    QListWidget* m_problemList = nullptr;
    QRadioButton* m_skip = nullptr;
    QRadioButton* m_fillEmpty = nullptr;
    QRadioButton* m_overwrite = nullptr;
    QPushButton* m_importButton = nullptr;
    QProgressDialog* m_progress = nullptr;
    qint64 m_problemCount = 0;
    // The scan of every row of the file, and the import: each off the window's thread.
    std::unique_ptr<WindowWork> m_scan;
    std::unique_ptr<WindowWork> m_import;
};

} // namespace bv
