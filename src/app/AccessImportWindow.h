#pragma once

#include "data/BackgroundRead.h"
#include "data/ConnectionSettings.h"

#include <QDialog>

#include <atomic>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace bv {

// The earlier program's Access file, in a window of its own, in one of two ways:
//
// - "Import from the Earlier Program...": the customers, notes and quick leads of a chosen Access file go into
//   the current database (empty or not); Undo Last Import takes them out again.
// - A database folder that holds the earlier program's file instead of a Brelvane database (found at start-up,
//   in "Network" or by Check Database): the window says what it found and offers "Bring the records over...",
//   which makes a Brelvane database of the folder (AccessConversion), asking for the new database's password as
//   on a first run.
//
// The earlier file's password is asked for, proposing the DBPassword of the settings, and checked against the
// file before anything is read. The work runs off the window's thread, with a progress bar and Cancel; the
// window ends with the report.
class AccessImportWindow : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Import, Convert };

    // Import into the database of the settings.
    explicit AccessImportWindow(ConnectionSettings settings, QWidget* parent = nullptr);
    // Convert the database folder, which holds an Access file of that format.
    AccessImportWindow(const QString& folder, const QString& format, QWidget* parent = nullptr);
    ~AccessImportWindow() override;

    Mode mode() const { return m_mode; }
    bool isRunning() const { return m_running; }
    // The folder was converted (Convert) or records were imported (Import).
    bool succeeded() const { return m_succeeded; }

    // Offers to convert the folder when its database file is the earlier program's: shows this window and, when
    // `wait`, returns once it is closed. True when the folder holds such a file.
    static bool offerConversion(QWidget* parent, const QString& folder, bool wait, bool* converted = nullptr);
    // The password proposed for the earlier file: the DBPassword setting, else the installation's password.
    static QString proposedPassword();
    // The Access reader the windows run; empty (the default): the one installed with the program.
    static void setReaderPath(const QString& path);

public slots:
    void reject() override;
    void start();

private:
    void buildWindow(const QString& introText);
    void setRunning(bool running);
    void chooseFile();
    void startImport(const QString& path);
    void startConversion();
    void showReport(const QString& text, const QString& reportPath);
    void announceChanges();

    Mode m_mode;
    ConnectionSettings m_settings;
    QString m_folder;
    QLineEdit* m_file = nullptr;
    QPushButton* m_browse = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_dayFirst = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_summary = nullptr;
    QPlainTextEdit* m_report = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_cancel = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cancelFlag;
    bool m_running = false;
    bool m_succeeded = false;
    BackgroundRead m_work{this};
};

} // namespace bv
