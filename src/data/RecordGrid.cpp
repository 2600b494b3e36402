/*
 * Shows the rows of a query in a table view while a pool thread is still reading them. fill()
 * cancels the running fill, empties the model and starts a job with its own connection, which
 * sends the rows in batches through queued signals. The grid's slots run on its own thread and
 * append each batch to the model. A shared flag stops an old job, and a generation number lets the
 * slots drop signals that arrive late. A cancelled fill reports neither fillFinished nor
 * fillFailed.
 */
#include "RecordGrid.h"

#include "Connection.h"
#include "RecordListModel.h"
#include "RecordTable.h"
#include "Twips.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QThreadPool>

namespace bv {
namespace {

// The first batch is small so that the first screen shows at once; later batches are bounded by time, so
// the grid takes a few dozen batches for the longest list instead of one per row.
constexpr int kFirstBatchRows = 64;
constexpr int kBatchMilliseconds = 40;
constexpr int kBatchMaxRows = 20000;

// Lives on the worker thread for one fill; its signals reach the grid queued.
class FillWorker : public QObject {
    Q_OBJECT
public:
signals:
    void batch(quint64 generation, std::shared_ptr<bv::RecordTable> rows);
    void finished(quint64 generation);
    void failed(quint64 generation, const bv::DatabaseError& error);
};

// Runs on the pool thread. Errors pass through to the job in fill(), which turns them into a
// signal.
void readRows(FillWorker& worker, quint64 generation, const ConnectionSettings& settings, const Statement& statement,
              const std::atomic<bool>& cancel) {
    Connection connection(settings);
    connection.open();
    Result result = connection.query(statement, &cancel);
    connection.close(); // the result keeps its session until it is read

    QStringList names;
    std::vector<FieldKind> kinds;
    for (int i = 0; i < result.fieldCount(); ++i) {
        names.append(result.fieldName(i));
        kinds.push_back(result.fieldKind(i));
    }
    auto rows = std::make_shared<RecordTable>();
    rows->setColumns(names, kinds);
    QElapsedTimer slice;
    slice.start();
    bool first = true;
    while (!result.eof()) {
        if (cancel.load())
            return;
        rows->appendRow(result);
        result.moveNext();
        const int n = rows->rowCount();
        // With 150 rows, the first 64 go at once; if the other 86 take under 40 ms, they leave
        // after the loop as the last batch.
        if ((first && n >= kFirstBatchRows) || n >= kBatchMaxRows ||
            (!first && slice.elapsed() >= kBatchMilliseconds)) {
            emit worker.batch(generation, std::move(rows));
            rows = std::make_shared<RecordTable>();
            rows->setColumns(names, kinds);
            first = false;
            slice.restart();
        }
    }
    if (rows->rowCount() > 0)
        emit worker.batch(generation, std::move(rows));
}

} // namespace

RecordGrid::RecordGrid(QWidget* parent)
    : QTableView(parent)
    , m_model(new RecordListModel(this)) {
    // Queued signals copy their arguments by registered type, so both types are registered before
    // any fill, once for all grids.
    static const int registered = [] {
        qRegisterMetaType<std::shared_ptr<bv::RecordTable>>();
        qRegisterMetaType<bv::DatabaseError>();
        return 0;
    }();
    Q_UNUSED(registered);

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
    // Lets onBatch() shrink column 0 to a single twip; a larger minimum would stop it.
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setDefaultSectionSize(twips(1440));
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Listeners get the column counted from 1, while headerText() counts from 0.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int logicalIndex) { emit headerClicked(logicalIndex + 1); });
}

RecordGrid::~RecordGrid() {
    cancelFill();
}

// Raising the generation makes signals already queued stale: after 4 becomes 5, a waiting batch
// marked 4 is ignored. The job is not waited for; it sees the flag at its next row.
void RecordGrid::cancelFill() {
    if (m_cancel)
        m_cancel->store(true);
    m_cancel.reset();
    m_filling = false;
    ++m_generation;
}

void RecordGrid::fill(const ConnectionSettings& settings, const Statement& statement, const QString& wideColumn) {
    cancelFill();
    m_model->clear();
    m_wideColumn = wideColumn;
    m_filling = true;
    // A new flag for each fill: setting the old one back to false could let the cancelled job run
    // on.
    m_cancel = std::make_shared<std::atomic<bool>>(false);

    const quint64 generation = m_generation;
    auto cancel = m_cancel;
    // The worker object belongs to this thread, so the connections are made while the grid is certainly
    // alive; a grid destroyed meanwhile drops them and the batches still queued for it.
    auto* worker = new FillWorker;
    connect(worker, &FillWorker::batch, this, &RecordGrid::onBatch, Qt::QueuedConnection);
    connect(worker, &FillWorker::finished, this, &RecordGrid::onFinished, Qt::QueuedConnection);
    connect(worker, &FillWorker::failed, this, &RecordGrid::onFailed, Qt::QueuedConnection);
    // The job works on copies and its own share of the flag, so it may outlive the grid.
    QThreadPool::globalInstance()->start([worker, generation, settings, statement, cancel] {
        try {
            readRows(*worker, generation, settings, statement, *cancel);
            if (!cancel->load())
                emit worker->finished(generation);
        } catch (const DatabaseError& error) {
            if (!cancel->load())
                emit worker->failed(generation, error);
        } catch (const std::exception& error) {
            emit worker->failed(generation,
                                DatabaseError(DatabaseError::Kind::General, 0, QString::fromUtf8(error.what())));
        }
        // Deletes the worker in the thread it belongs to, once that thread's event loop gets to
        // it.
        worker->deleteLater();
    });
}

void RecordGrid::onBatch(quint64 generation, std::shared_ptr<RecordTable> batch) {
    if (generation != m_generation || !batch)
        return;
    // Widths are set only with the first batch, when the columns appear, so later batches leave
    // widths the user has changed.
    const bool firstBatch = m_model->columnCount() == 0;
    m_model->append(*batch);
    if (firstBatch) {
        horizontalHeader()->resizeSection(0, twips(1));
        if (!m_wideColumn.isEmpty())
            for (int c = 1; c < m_model->columnCount(); ++c)
                if (m_model->headerText(c).trimmed() == m_wideColumn)
                    horizontalHeader()->resizeSection(c, twips(2100));
    }
}

// Comes after the fill's last batch, as queued signals from one thread arrive in order, so the row
// count is complete. The state is reset before the signal so that a listener may start another
// fill at once.
void RecordGrid::onFinished(quint64 generation) {
    if (generation != m_generation)
        return;
    m_filling = false;
    m_cancel.reset();
    clearSelection();
    emit fillFinished(m_model->rowCount());
}

void RecordGrid::onFailed(quint64 generation, const DatabaseError& error) {
    if (generation != m_generation)
        return;
    m_filling = false;
    m_cancel.reset();
    emit fillFailed(error);
}

int RecordGrid::rowCount() const {
    return m_model->rowCount();
}

int RecordGrid::columnCount() const {
    return m_model->columnCount();
}

// The selection gives its rows in no set order, so the lowest is searched for; -1 means none.
int RecordGrid::firstSelectedRow() const {
    int first = -1;
    if (!selectionModel())
        return first;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        if (first < 0 || index.row() < first)
            first = index.row();
    return first;
}

// A row outside the list is ignored and the selection stays as it was.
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

#include "RecordGrid.moc"
