#include "CustomerPicker.h"

#include "NoteQueries.h"
#include "data/Connection.h"

#include <QElapsedTimer>
#include <QListView>
#include <QProxyStyle>
#include <QThreadPool>

namespace bv {
namespace {

// The first batch is small so that the first customers are there at once; later batches are bounded by
// time, so that 100,000 customers come in a few dozen steps and no step holds the window up.
constexpr int kFirstBatchEntries = 64;
constexpr int kBatchMilliseconds = 40;

// A drop-down list the width of the picker that shows a screenful of entries and scrolls, the way a
// desktop combo box does. The menu-like popup some styles prefer measures every entry's text to find its
// width: 100,000 customers behind 250 blanks each made it slow and as wide as the screen.
class ListPopupStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Lives on the worker thread for one load; its signals reach the picker queued.
class LoadWorker : public QObject {
    Q_OBJECT
public:
signals:
    void batch(quint64 generation, std::shared_ptr<bv::PickerEntries> entries);
    void finished(quint64 generation);
    void failed(quint64 generation, const bv::DatabaseError& error);
};

void readCustomers(LoadWorker& worker, quint64 generation, const ConnectionSettings& settings,
                   const std::atomic<bool>& cancel) {
    Connection connection(settings);
    connection.open();
    Result result = connection.query(NoteQueries::pickerCustomers(), &cancel);
    connection.close(); // the result keeps its session until it is read

    const int id = result.fieldIndex(u"ID");
    const int firstName = result.fieldIndex(u"FirstName");
    const int lastName = result.fieldIndex(u"LastName");
    const int company = result.fieldIndex(u"Company");
    auto entries = std::make_shared<PickerEntries>();
    QElapsedTimer slice;
    slice.start();
    bool first = true;
    while (!result.eof()) {
        if (cancel.load())
            return;
        entries->add(
            NoteQueries::customerDisplayText(result.value(firstName), result.value(lastName), result.value(company)),
            result.value(id).toLongLong());
        result.moveNext();
        if ((first && entries->count() >= kFirstBatchEntries) || (!first && slice.elapsed() >= kBatchMilliseconds)) {
            entries->squeeze(); // here, not on the window's thread
            emit worker.batch(generation, std::move(entries));
            entries = std::make_shared<PickerEntries>();
            first = false;
            slice.restart();
        }
    }
    if (!entries->isEmpty()) {
        entries->squeeze();
        emit worker.batch(generation, std::move(entries));
    }
}

} // namespace

CustomerPicker::CustomerPicker(QWidget* parent)
    : QComboBox(parent)
    , m_model(new CustomerPickerModel(this)) {
    static const int registered = [] {
        qRegisterMetaType<std::shared_ptr<bv::PickerEntries>>();
        qRegisterMetaType<bv::DatabaseError>();
        return 0;
    }();
    Q_UNUSED(registered);

    auto* popupStyle = new ListPopupStyle;
    popupStyle->setParent(this);
    setStyle(popupStyle);
    setEditable(false);
    setMaxVisibleItems(16);
    // The size hint would otherwise measure every entry; the picker has its designed size anyway.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    setModel(m_model);
    if (auto* list = qobject_cast<QListView*>(view())) {
        list->setUniformItemSizes(true);
        list->setTextElideMode(Qt::ElideNone);
    }
}

CustomerPicker::~CustomerPicker() {
    cancelLoad();
}

void CustomerPicker::cancelLoad() {
    if (m_cancel)
        m_cancel->store(true);
    m_cancel.reset();
    m_loading = false;
    ++m_generation;
}

void CustomerPicker::load(const ConnectionSettings& settings) {
    cancelLoad();
    m_model->clear();
    m_model->append(NoteQueries::noneDisplayText(), 0);
    setCurrentIndex(-1);
    m_customers = 0;
    m_loading = true;
    m_cancel = std::make_shared<std::atomic<bool>>(false);

    const quint64 generation = m_generation;
    auto cancel = m_cancel;
    // The worker object belongs to this thread, so the connections are made while the picker is certainly
    // alive; a picker destroyed meanwhile drops them and the batches still queued for it.
    auto* worker = new LoadWorker;
    connect(worker, &LoadWorker::batch, this, &CustomerPicker::onBatch, Qt::QueuedConnection);
    connect(worker, &LoadWorker::finished, this, &CustomerPicker::onFinished, Qt::QueuedConnection);
    connect(worker, &LoadWorker::failed, this, &CustomerPicker::onFailed, Qt::QueuedConnection);
    QThreadPool::globalInstance()->start([worker, generation, settings, cancel] {
        try {
            readCustomers(*worker, generation, settings, *cancel);
            if (!cancel->load())
                emit worker->finished(generation);
        } catch (const DatabaseError& error) {
            if (!cancel->load())
                emit worker->failed(generation, error);
        } catch (const std::exception& error) {
            emit worker->failed(generation,
                                DatabaseError(DatabaseError::Kind::General, 0, QString::fromUtf8(error.what())));
        }
        worker->deleteLater();
    });
}

void CustomerPicker::onBatch(quint64 generation, std::shared_ptr<PickerEntries> batch) {
    if (generation != m_generation || !batch)
        return;
    m_customers += batch->count();
    m_model->append(*batch);
}

void CustomerPicker::onFinished(quint64 generation) {
    if (generation != m_generation)
        return;
    m_loading = false;
    m_cancel.reset();
    m_model->squeezeEntries();
    emit loadFinished(m_customers);
}

void CustomerPicker::onFailed(quint64 generation, const DatabaseError& error) {
    if (generation != m_generation)
        return;
    m_loading = false;
    m_cancel.reset();
    emit loadFailed(error);
}

void CustomerPicker::insertSourceEntry(int position, const QString& source) {
    m_model->insert(position, source, std::nullopt);
}

std::optional<qint64> CustomerPicker::chosenContactNumber() const {
    const int row = currentIndex();
    if (row < 0 || row >= m_model->rowCount())
        return std::nullopt;
    return m_model->entries().contactNumber(row);
}

} // namespace bv

#include "CustomerPicker.moc"
