/*
 * Runs the search popup: each change of the typed text looks through the picker's entries afresh
 * and hands the row numbers found to a small list model, which holds no texts of its own. Those
 * numbers are positions in the picker's entries, so a change there can put them out of date; the
 * popup then searches again if it is visible, and start() searches at each opening. Choosing an
 * entry turns the list row back into the picker's row.
 */
#include "CustomerSearch.h"

#include "CustomerPicker.h"

#include <QAbstractListModel>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

namespace bv {

// The entries found, as the list shows them: each one's display text, read from the picker's entries when
// it is drawn.
class SearchMatches : public QAbstractListModel {
public:
    explicit SearchMatches(const CustomerPickerModel* entries, QObject* parent)
        : QAbstractListModel(parent)
        , m_entries(entries) {}

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid() || size_t(index.row()) >= m_rows.size())
            return {};
        return m_entries->entries().displayText(m_rows[size_t(index.row())]);
    }
    void setRows(std::vector<int> rows) {
        // The reset makes the view drop its current row, so refresh() sets one again afterwards.
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    const std::vector<int>& rows() const { return m_rows; }

private:
    const CustomerPickerModel* m_entries;
    std::vector<int> m_rows;
};

namespace {
constexpr int kShownRows = 12;
}

CustomerSearch::CustomerSearch(CustomerPicker* picker)
    : QFrame(picker, Qt::Popup)
    , m_picker(picker)
    , m_caption(new QLabel(this))
    , m_list(new QListView(this))
    , m_matches(new SearchMatches(picker->entries(), this)) {
    setObjectName(QStringLiteral("CustomerSearch"));
    m_caption->setObjectName(QStringLiteral("CustomerSearchText"));
    m_list->setObjectName(QStringLiteral("CustomerSearchList"));
    setFrameShape(QFrame::Box);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(1);
    layout->addWidget(m_caption);
    layout->addWidget(m_list);
    m_list->setModel(m_matches);
    // The view measures one row and uses its height for the others, which counts when a short text
    // finds thousands of entries.
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The typed keys come to the search itself; the list only shows and takes clicks.
    m_list->setFocusPolicy(Qt::NoFocus);
    setFocusPolicy(Qt::StrongFocus);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { choose(index.row()); });
    // Customers that arrive while the list is open are searched too.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(picker->entries(), signal, this, [this] {
            if (isVisible())
                refresh();
        });
    // modelReset has a different signature from the two row signals, so it cannot join the loop's
    // list above.
    connect(picker->entries(), &QAbstractItemModel::modelReset, this, [this] {
        if (isVisible())
            refresh();
    });
}

const std::vector<int>& CustomerSearch::matches() const {
    return m_matches->rows();
}

void CustomerSearch::start(const QString& typed) {
    m_typed = typed;
    refresh();
    // With nothing found sizeHintForRow() gives -1 and the font's height is taken instead; the
    // search has to run first for the row to be measured.
    const int rowHeight = std::max(m_list->sizeHintForRow(0), fontMetrics().height());
    const int height = m_caption->sizeHint().height() + rowHeight * kShownRows + 8;
    setGeometry(QRect(m_picker->mapToGlobal(QPoint(0, m_picker->height())), QSize(m_picker->width(), height)));
    show();
    setFocus();
}

void CustomerSearch::refresh() {
    m_matches->setRows(m_picker->entries()->entries().find(m_typed));
    m_caption->setText(QStringLiteral("Find: %1 (%2 found)").arg(m_typed).arg(m_matches->rowCount()));
    // Return can take the first match at once; with no match the current index is invalid and
    // chooseCurrent() does nothing.
    if (m_matches->rowCount() > 0)
        m_list->setCurrentIndex(m_matches->index(0));
}

void CustomerSearch::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        chooseCurrent();
        return;
    case Qt::Key_Backspace:
        // "ab" becomes "a" and is searched again; "a" becomes empty, which would find nothing, so
        // the popup closes.
        m_typed.chop(1);
        if (m_typed.isEmpty())
            close();
        else
            refresh();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        // The list takes no focus, so the keys that move its current row are passed on to it.
        QCoreApplication::sendEvent(m_list, event);
        return;
    default:
        break;
    }
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        m_typed += text;
        refresh();
        return;
    }
    QFrame::keyPressEvent(event);
}

void CustomerSearch::chooseCurrent() {
    const QModelIndex current = m_list->currentIndex();
    if (current.isValid())
        choose(current.row());
}

void CustomerSearch::choose(int listRow) {
    if (listRow < 0 || size_t(listRow) >= matches().size())
        return;
    // With matches {4, 17, 90}, list row 1 chooses the picker's row 17.
    const int row = matches()[size_t(listRow)];
    close();
    m_picker->setCurrentIndex(row);
    m_picker->setFocus();
}

} // namespace bv
