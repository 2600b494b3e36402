#pragma once

#include "data/BackgroundRead.h"
#include "data/ConnectionSettings.h"
#include "find/QuickFind.h"
#include "kit/FormWindow.h"

#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QModelIndex;
class QProgressBar;
class QStandardItemModel;
class QTreeView;

namespace bv {

class DatabaseError;

// The Find window: one box, and as the user types, the customers, notes and quick leads that hold every word,
// grouped by kind with the words marked. The arrow keys move through the results from the box; Enter or a
// double click opens the record in its editor, handed over as its list's Edit hands it. Each keystroke starts
// a new search on a worker and the one before is dropped, so typing never waits. It only reads.
class FindWindow : public FormWindow {
    Q_OBJECT
public:
    // What the result rows carry besides their text: MarkedRole the line as rich text with the typed words in
    // bold, RunsRole where those words stand (start and length, by turns). A group's caption row carries no kind.
    enum Role { KindRole = Qt::UserRole + 1, IdRole, TextsRole, MarkedRole, RunsRole };

    explicit FindWindow(QWidget* parent = nullptr);

    void load() override;
    // Puts the keyboard into the box with its text chosen, so that typing starts a new search (Ctrl+F again).
    void focusBox();
    // Whether a search of the text in the box is still on its way.
    bool isSearching() const { return m_read.isRunning(); }

signals:
    // The results of the text now in the box are shown.
    void resultsShown();
    // The search of the text now in the box failed; the window says why.
    void searchFailed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void search();
    void showResults(const QString& typed, const QuickFind::Results& results);
    void showFailure(const DatabaseError& error);
    void showBuildProgress();
    void moveCurrent(int step);
    void openRecord(const QModelIndex& index);
    void openCustomer(qint64 id);
    void openNote(qint64 id, const QStringList& texts);
    void openLead(qint64 id, const QStringList& texts);

    ConnectionSettings m_settings;
    QLineEdit* m_box = nullptr;
    QTreeView* m_results = nullptr;
    QStandardItemModel* m_model = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    BackgroundRead m_read;
    // The words of the search shown or on its way, in the searches' form: a keystroke that leaves them as they
    // are (a blank between two words) searches nothing new.
    std::vector<std::pair<QString, QString>> m_searched;
};

} // namespace bv
