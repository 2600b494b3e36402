#include "RecordGrid.h"

#include "RecordListModel.h"
#include "Twips.h"
#include "data/BackgroundRead.h"
#include "data/Connection.h"
#include "data/RecordTable.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>

namespace bv {
namespace {

// Gathers the rows into tables of the result's columns.
class RowCollector : public BatchCollector {
public:
    using Deliver = std::function<void(std::shared_ptr<RecordTable>)>;
    explicit RowCollector(Deliver deliver)
        : m_deliver(std::move(deliver)) {}

    void begin(const Result& result) override {
        for (int i = 0; i < result.fieldCount(); ++i) {
            m_names.append(result.fieldName(i));
            m_kinds.push_back(result.fieldKind(i));
        }
        startBatch();
    }
    int add(const Result& result) override {
        m_rows->appendRow(result);
        return m_rows->rowCount();
    }
    void handOver(const BackgroundRead::Post& post) override {
        post([deliver = m_deliver, rows = m_rows] { deliver(rows); });
        startBatch();
    }

private:
    void startBatch() {
        m_rows = std::make_shared<RecordTable>();
        m_rows->setColumns(m_names, m_kinds);
    }

    Deliver m_deliver;
    QStringList m_names;
    std::vector<FieldKind> m_kinds;
    std::shared_ptr<RecordTable> m_rows;
};

} // namespace

RecordGrid::RecordGrid(QWidget* parent)
    : QTableView(parent)
    , m_model(new RecordListModel(this))
    , m_read(this) {

    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setSortingEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setDefaultSectionSize(twips(1440));
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int logicalIndex) { emit headerClicked(logicalIndex + 1); });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int logicalIndex, int, int newSize) { rememberUserWidth(logicalIndex, newSize); });
}

RecordGrid::~RecordGrid() = default;

void RecordGrid::cancelFill() {
    m_read.cancel();
}

bool RecordGrid::isFilling() const {
    return m_read.isRunning();
}

void RecordGrid::fill(const ConnectionSettings& settings, const Statement& statement, const QString& wideColumn) {
    m_read.cancel();
    clearSelection();
    m_replacePending = true;
    m_wideColumn = wideColumn;
    const auto deliver = [this](std::shared_ptr<RecordTable> batch) { onBatch(*batch); };
    m_read.start(
        [settings, statement, deliver](const std::atomic<bool>& cancel, const BackgroundRead::Post& post) {
            RowCollector rows(deliver);
            readInBatches(settings, statement, cancel, post, rows);
        },
        [this] { onFillEnded(); }, [this](const DatabaseError& error) { onFillFailed(error); });
}

void RecordGrid::onBatch(RecordTable& batch) {
    if (batch.rowCount() == 0)
        return;
    // The flag is taken before the model changes: a handler of the model's signals may start the next fill,
    // whose own pending replacement must survive this batch.
    const bool replacing = m_replacePending;
    m_replacePending = false;
    const bool firstBatch = replacing || m_model->columnCount() == 0;
    m_settingWidths = true;
    if (replacing)
        m_model->replace(batch);
    else
        m_model->append(batch);
    if (firstBatch)
        setColumnWidths();
    m_settingWidths = false;
}

void RecordGrid::onFillEnded() {
    dropRowsOfEarlierFill();
    emit fillFinished(m_model->rowCount());
}

void RecordGrid::onFillFailed(const DatabaseError& error) {
    dropRowsOfEarlierFill();
    emit fillFailed(error);
}

// A fill that brought no row leaves the grid empty, without headers, as they come from the first row.
void RecordGrid::dropRowsOfEarlierFill() {
    if (!m_replacePending)
        return;
    m_replacePending = false;
    m_settingWidths = true;
    m_model->clear();
    m_settingWidths = false;
}

// The key column is present but not visible, the procedure's wide column gets 2100 twips, the rest the
// default width; a width the user set for the same header at the same place wins over all of them.
void RecordGrid::setColumnWidths() {
    QHeaderView* header = horizontalHeader();
    header->resizeSection(0, twips(1));
    // A new list of the same number of columns would keep the widths of the one before.
    for (int c = 1; c < m_model->columnCount(); ++c) {
        const bool wide = !m_wideColumn.isEmpty() && m_model->headerText(c).trimmed() == m_wideColumn;
        header->resizeSection(c, wide ? twips(2100) : header->defaultSectionSize());
    }
    for (auto it = m_userWidths.cbegin(); it != m_userWidths.cend(); ++it)
        if (it.key() < m_model->columnCount() && m_model->headerText(it.key()) == it.value().first)
            header->resizeSection(it.key(), it.value().second);
}

void RecordGrid::rememberUserWidth(int column, int width) {
    if (m_settingWidths || column >= m_model->columnCount())
        return;
    m_userWidths.insert(column, {m_model->headerText(column), width});
}

int RecordGrid::rowCount() const {
    return m_model->rowCount();
}

int RecordGrid::columnCount() const {
    return m_model->columnCount();
}

int RecordGrid::firstSelectedRow() const {
    int first = -1;
    if (!selectionModel())
        return first;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        if (first < 0 || index.row() < first)
            first = index.row();
    return first;
}

void RecordGrid::selectRow(int row) {
    if (row >= 0 && row < m_model->rowCount())
        QTableView::selectRow(row);
}

QString RecordGrid::text(int row, int column) const {
    return m_model->text(row, column);
}

QString RecordGrid::headerText(int column) const {
    return m_model->headerText(column);
}

void RecordGrid::setFontSize(int pointSize) {
    if (pointSize < 1 || font().pointSize() == pointSize)
        return;
    QFont f = font();
    f.setPointSize(pointSize);
    setFont(f);
    // Rows keep the height of the font they were made with unless told.
    verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 4);
}

void RecordGrid::removeItem(int row) {
    m_model->removeRecord(row);
}

} // namespace bv
