#include "CustomerPicker.h"

#include "CustomerSearch.h"
#include "NoteQueries.h"
#include "data/BackgroundRead.h"
#include "data/Connection.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QListView>
#include <QProxyStyle>

namespace bv {
namespace {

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

// Gathers the customers into picker entries.
class CustomerCollector : public BatchCollector {
public:
    using Deliver = std::function<void(std::shared_ptr<PickerEntries>)>;
    explicit CustomerCollector(Deliver deliver)
        : m_deliver(std::move(deliver)) {}

    void begin(const Result& result) override {
        m_id = result.fieldIndex(u"ID");
        m_firstName = result.fieldIndex(u"FirstName");
        m_lastName = result.fieldIndex(u"LastName");
        m_company = result.fieldIndex(u"Company");
    }
    int add(const Result& result) override {
        m_entries->add(NoteQueries::customerDisplayText(result.value(m_firstName), result.value(m_lastName),
                                                        result.value(m_company)),
                       result.value(m_id).toLongLong());
        return m_entries->count();
    }
    void handOver(const BackgroundRead::Post& post) override {
        m_entries->squeeze(); // here, not on the window's thread
        post([deliver = m_deliver, entries = m_entries] { deliver(entries); });
        m_entries = std::make_shared<PickerEntries>();
    }

private:
    Deliver m_deliver;
    std::shared_ptr<PickerEntries> m_entries = std::make_shared<PickerEntries>();
    int m_id = -1;
    int m_firstName = -1;
    int m_lastName = -1;
    int m_company = -1;
};

} // namespace

CustomerPicker::CustomerPicker(QWidget* parent)
    : QComboBox(parent)
    , m_model(new CustomerPickerModel(this))
    , m_read(this) {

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
    m_read.cancel();
}

bool CustomerPicker::isLoading() const {
    return m_read.isRunning();
}

void CustomerPicker::load(const ConnectionSettings& settings) {
    m_read.cancel();
    m_model->clear();
    m_model->append(NoteQueries::noneDisplayText(), 0);
    setCurrentIndex(-1);
    m_customers = 0;
    const auto deliver = [this](std::shared_ptr<PickerEntries> batch) {
        m_customers += batch->count();
        m_model->append(*batch);
    };
    m_read.start(
        [settings, deliver](const std::atomic<bool>& cancel, const BackgroundRead::Post& post) {
            CustomerCollector customers(deliver);
            readInBatches(settings, NoteQueries::pickerCustomers(), cancel, post, customers);
        },
        [this] {
            m_model->squeezeEntries();
            emit loadFinished(m_customers);
        },
        [this](const DatabaseError& error) { emit loadFailed(error); });
}

void CustomerPicker::keyPressEvent(QKeyEvent* event) {
    // While the search list is open the keys are its own, wherever the window system delivers them.
    if (m_search && m_search->isVisible()) {
        QCoreApplication::sendEvent(m_search, event);
        return;
    }
    // A typed character starts the search; a blank alone opens the drop-down list as it always did.
    const QString text = event->text();
    const bool typed = !text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace() &&
                       !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (!typed) {
        QComboBox::keyPressEvent(event);
        return;
    }
    if (!m_search)
        m_search = new CustomerSearch(this);
    m_search->start(text);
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
