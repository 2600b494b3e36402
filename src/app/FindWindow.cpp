#include "FindWindow.h"

#include "customers/CustomerEditor.h"
#include "data/Connection.h"
#include "data/FindWords.h"
#include "find/FindIndex.h"
#include "find/FindIndexBuild.h"
#include "find/FindMarks.h"
#include "kit/WindowRegistry.h"
#include "leads/LeadEditor.h"
#include "notes/NoteEditor.h"
#include "settings/Session.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTreeView>
#include <QVBoxLayout>

namespace bv {
namespace {

const char* const kGroupCaptions[] = {"Customers", "Notes", "Quick Leads"};
// How many records changed since the quick-find index last caught up make a search start its catching up.
constexpr qint64 kCatchUpAfter = 200;
const char* const kSingular[] = {"customer", "note", "quick lead"};
const char* const kPlural[] = {"customers", "notes", "quick leads"};

// A result's line: its main texts, one line each, the empty ones left out. A note names its customer.
QString lineOf(QuickFind::Kind kind, const QStringList& texts) {
    QStringList parts;
    for (int i = 0; i < texts.size(); ++i) {
        QString text = texts.at(i).simplified();
        if (text.isEmpty())
            continue;
        if (kind == QuickFind::Notes && i == 4)
            text = QStringLiteral("for ") + text;
        parts << text;
    }
    return parts.join(QStringLiteral("  \u00b7  "));
}

QString countText(int kind, size_t n) {
    if (n == 0)
        return QStringLiteral("no ") + QLatin1String(kPlural[kind]);
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? kSingular[kind] : kPlural[kind]);
}

// Where the words stand in a line, as a row carries them (RunsRole): start and length, by turns.
QList<int> runsData(const QList<MarkedRun>& runs) {
    QList<int> data;
    for (const MarkedRun& r : runs)
        data << r.start << r.length;
    return data;
}

// Draws a result's line with its marked words in bold, on the view's own background and selection, in one
// line cut off at the row's end. Laid out as plain text with bold ranges: a rich-text document for each row at
// each paint costs the window more than the search itself.
class MarkedDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QVariant runs = index.data(FindWindow::RunsRole);
        if (!runs.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

        QTextLayout layout(text, opt.font);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        QList<QTextLayout::FormatRange> formats;
        const auto marked = runs.value<QList<int>>();
        for (qsizetype i = 0; i + 1 < marked.size(); i += 2)
            formats.append({marked[i], marked[i + 1], bold});
        layout.setFormats(formats);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setNumColumns(int(text.size()));
        layout.endLayout();

        const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
        const bool selected = opt.state & QStyle::State_Selected;
        painter->save();
        painter->setClipRect(area);
        painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        layout.draw(painter, QPointF(area.left() + 2, area.top() + (area.height() - line.height()) / 2));
        painter->restore();
    }
};

} // namespace

FindWindow::FindWindow(QWidget* parent)
    : FormWindow(parent)
    , m_read(this) {
    setObjectName(QStringLiteral("FormFind"));
    setWindowTitle(QStringLiteral("Find"));
    buildWindow();
    resize(640, 420);
}

void FindWindow::buildWindow() {
    auto* layout = new QVBoxLayout(this);
    m_box = new QLineEdit(this);
    m_box->setObjectName(QStringLiteral("FindBox"));
    m_box->setPlaceholderText(QStringLiteral("Names, phone numbers, cities, words of a note..."));
    m_box->setClearButtonEnabled(true);
    m_box->installEventFilter(this);
    layout->addWidget(m_box);

    m_model = new QStandardItemModel(this);
    m_results = new QTreeView(this);
    m_results->setObjectName(QStringLiteral("FindResults"));
    m_results->setModel(m_model);
    m_results->setHeaderHidden(true);
    m_results->setRootIsDecorated(false);
    m_results->setUniformRowHeights(true);
    m_results->setItemsExpandable(false);
    m_results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_results->setSelectionMode(QAbstractItemView::SingleSelection);
    m_results->setItemDelegate(new MarkedDelegate(m_results));
    m_results->installEventFilter(this);
    layout->addWidget(m_results, 1);
    connect(m_results, &QTreeView::doubleClicked, this, &FindWindow::openRecord);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("FindStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("FindProgress"));
    m_progress->setRange(0, 100);
    m_progress->setFormat(QStringLiteral("Preparing quick find for this database: %p%"));
    m_progress->hide();
    layout->addWidget(m_progress);

    connect(m_box, &QLineEdit::textChanged, this, &FindWindow::search);
    FindIndexBuild& build = FindIndexBuild::instance();
    connect(&build, &FindIndexBuild::progressed, this, &FindWindow::showBuildProgress);
    connect(&build, &FindIndexBuild::finished, this, &FindWindow::showBuildProgress);
    connect(&build, &FindIndexBuild::failed, this, &FindWindow::showBuildProgress);
}

void FindWindow::load() {
    m_settings = Session::instance().connectionSettings();
    // It only reads: a database that is not there is reported, not made.
    m_settings.createIfMissing = false;
    m_settings.pageCacheMiB = QuickFind::kPageCacheMiB;
    // The database may be another one: the words in the box search it at the next keystroke.
    m_searched.clear();
    show();
    // A database opened since the start (the database folder panel) gets its index now.
    FindIndexBuild::instance().start(m_settings);
    showBuildProgress();
    focusBox();
}

void FindWindow::focusBox() {
    activateWindow();
    m_box->setFocus(Qt::ShortcutFocusReason);
    m_box->selectAll();
}

void FindWindow::showBuildProgress() {
    const FindIndexBuild& build = FindIndexBuild::instance();
    m_progress->setVisible(build.isRunning());
    m_progress->setValue(build.percent());
    // Until the index is complete the search checks every record: slower, with the same results.
    m_progress->setToolTip(QStringLiteral("Until this ends, searches read every record and take longer."));
}

void FindWindow::search() {
    const QString typed = m_box->text();
    const FindWords words(typed);
    if (words.isEmpty()) {
        m_read.cancel();
        m_searched.clear();
        m_model->clear();
        m_status->clear();
        emit resultsShown();
        return;
    }
    if (words.foldedWords() == m_searched) {
        if (!isSearching())
            emit resultsShown();
        return;
    }
    m_searched = words.foldedWords();
    auto results = std::make_shared<QuickFind::Results>();
    auto pending = std::make_shared<qint64>(0);
    m_read.start(
        [settings = m_settings, typed, results, pending](const std::atomic<bool>& cancel, const BackgroundRead::Post&) {
            Connection connection(settings);
            connection.open();
            *results = QuickFind::search(connection, typed, &cancel);
            *pending = FindIndex::pendingCount(connection);
            connection.close();
        },
        [this, typed, results, pending] {
            showResults(typed, *results);
            // Each record changed since the index last caught up costs every search a check of its own.
            if (*pending >= kCatchUpAfter)
                FindIndexBuild::instance().start(m_settings);
        },
        [this](const DatabaseError& error) { showFailure(error); });
}

void FindWindow::showResults(const QString& typed, const QuickFind::Results& results) {
    const FindWords words(typed);
    QFont bold = font();
    bold.setBold(true);
    QList<QStandardItem*> rows;
    QStringList counts;
    bool cut = false;
    int first = -1;
    for (int kind = 0; kind < QuickFind::KindCount; ++kind) {
        const auto& found = results[size_t(kind)];
        counts << countText(kind, found.size());
        cut = cut || found.size() >= size_t(QuickFind::kLimit);
        if (found.empty())
            continue;
        auto* group =
            new QStandardItem(QStringLiteral("%1 (%2)").arg(QLatin1String(kGroupCaptions[kind])).arg(found.size()));
        group->setFont(bold);
        group->setFlags(Qt::ItemIsEnabled);
        rows << group;
        if (first < 0)
            first = int(rows.size());
        for (const FoundRecord& record : found) {
            const QString line = lineOf(QuickFind::Kind(kind), record.texts);
            auto* item = new QStandardItem(line);
            item->setData(kind, KindRole);
            item->setData(record.id, IdRole);
            item->setData(record.texts, TextsRole);
            const QList<MarkedRun> runs = findMarks(line, words);
            item->setData(markedHtml(line, runs), MarkedRole);
            item->setData(QVariant::fromValue(runsData(runs)), RunsRole);
            item->setToolTip(line);
            rows << item;
        }
    }
    // The rows go in at once: the view lays itself out once, not once a row.
    m_model->clear();
    m_model->invisibleRootItem()->appendRows(rows);
    if (first >= 0)
        m_results->setCurrentIndex(m_model->index(first, 0));
    QString status = counts.join(QStringLiteral(", "));
    if (cut)
        status +=
            QStringLiteral(" (the first %1 of each kind are shown; type more to narrow them)").arg(QuickFind::kLimit);
    m_status->setText(status);
    emit resultsShown();
}

void FindWindow::showFailure(const DatabaseError& error) {
    // The same words typed again search again.
    m_searched.clear();
    m_model->clear();
    m_status->setText(QStringLiteral("The search failed: ") + error.description());
    emit searchFailed();
}

bool FindWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return FormWindow::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Down:
        moveCurrent(1);
        return true;
    case Qt::Key_Up:
        moveCurrent(-1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        openRecord(m_results->currentIndex());
        return true;
    default:
        return FormWindow::eventFilter(watched, event);
    }
}

// Moves to the next or previous result, over the groups' captions; stays at the ends.
void FindWindow::moveCurrent(int step) {
    int row =
        m_results->currentIndex().isValid() ? m_results->currentIndex().row() : (step > 0 ? -1 : m_model->rowCount());
    for (row += step; row >= 0 && row < m_model->rowCount(); row += step) {
        const QModelIndex index = m_model->index(row, 0);
        if (index.data(KindRole).isValid()) {
            m_results->setCurrentIndex(index);
            return;
        }
    }
}

void FindWindow::openRecord(const QModelIndex& index) {
    if (!index.isValid() || !index.data(KindRole).isValid())
        return;
    const qint64 id = index.data(IdRole).toLongLong();
    const QStringList texts = index.data(TextsRole).toStringList();
    switch (QuickFind::Kind(index.data(KindRole).toInt())) {
    case QuickFind::Customers:
        openCustomer(id);
        break;
    case QuickFind::Notes:
        openNote(id, texts);
        break;
    case QuickFind::Leads:
        openLead(id, texts);
        break;
    case QuickFind::KindCount:
        break;
    }
}

// As the customer list's Edit: the customer goes into SelectedCustomerID and the editor's load reads it. An
// editor open on another customer is closed first, as the user would close it, so that it opens on this one.
void FindWindow::openCustomer(qint64 id) {
    WindowRegistry& windows = WindowRegistry::instance();
    Session::instance().selectedCustomerID = id;
    if (auto* open = windows.find<CustomerEditor>()) {
        if (open->tag() == QString::number(id) || !open->close()) {
            WindowRegistry::bringToFront(open);
            return;
        }
        delete open; // closed; gone now rather than at the next pass of the event loop
    }
    windows.show<CustomerEditor>();
}

// As the notes list's Edit: the ID in the editor's tag, name, description and misc in its boxes, the source as
// the picker's second entry. The editor then comes to the front, since the user asked for this note.
void FindWindow::openNote(qint64 id, const QStringList& texts) {
    auto* editor = WindowRegistry::instance().window<NoteEditor>();
    editor->setTag(QString::number(id));
    for (int i = 0; i < NoteEditor::kBoxCount; ++i)
        editor->setNoteText(i, texts.value(i));
    editor->insertSourceEntry(texts.value(3));
    WindowRegistry::bringToFront(editor);
}

// As the short lead list's Edit: the ID in the editor's tag, the five texts in its boxes.
void FindWindow::openLead(qint64 id, const QStringList& texts) {
    auto* editor = WindowRegistry::instance().window<LeadEditor>();
    editor->setTag(QString::number(id));
    for (int j = 0; j < LeadQueries::kFieldCount; ++j)
        editor->setField(j, texts.value(j));
    WindowRegistry::bringToFront(editor);
}

} // namespace bv
