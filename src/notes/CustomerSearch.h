#pragma once

#include <QFrame>
#include <QString>

#include <vector>

class QLabel;
class QListView;

namespace bv {

class CustomerPicker;
class SearchMatches;

// The customer picker's search: a list under the picker of the entries whose display text contains what was
// typed, case and accents ignored. Typing goes on extending the text, Backspace shortens it, the arrow keys
// move through the list, Return or a click chooses the entry in the picker, Escape leaves the picker as it was.
class CustomerSearch : public QFrame {
    Q_OBJECT
public:
    explicit CustomerSearch(CustomerPicker* picker);

    // Opens the list under the picker with the typed text.
    void start(const QString& typed);
    QString typed() const { return m_typed; }
    // The picker's row of each entry listed, top to bottom.
    const std::vector<int>& matches() const;
    // Finds the matches again, as the picker's entries changed.
    void refresh();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void chooseCurrent();
    void choose(int listRow);

    CustomerPicker* m_picker;
    QLabel* m_caption;
    QListView* m_list;
    SearchMatches* m_matches;
    QString m_typed;
};

} // namespace bv
