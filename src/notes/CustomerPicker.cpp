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

// Reads the customers on the worker thread and posts them in batches.
void readCustomers(const ConnectionSettings& settings, const std::atomic<bool>& cancel,
                   const BackgroundRead::Post& post,
                   const std::function<void(std::shared_ptr<PickerEntries>)>& deliver) {
    Connection connection(settings);
    connection.open();
    Result result = connection.query(NoteQueries::pickerCustomers(), &cancel);
    connection.close(); // the result keeps its session until it is read

    const int id = result.fieldIndex(u"ID");
    const int firstName = result.fieldIndex(u"FirstName");
    const int lastName = result.fieldIndex(u"LastName");
    const int company = result.fieldIndex(u"Company");
    auto entries = std::make_shared<PickerEntries>();
    BatchRhythm rhythm;
    auto handOver = [&] {
        entries->squeeze(); // here, not on the window's thread
        post([deliver, entries] { deliver(entries); });
        entries = std::make_shared<PickerEntries>();
        rhythm.handedOver();
    };
    while (!result.eof()) {
        if (cancel.load())
            return;
        entries->add(
            NoteQueries::customerDisplayText(result.value(firstName), result.value(lastName), result.value(company)),
            result.value(id).toLongLong());
        result.moveNext();
        if (rhythm.due(entries->count()))
            handOver();
    }
    if (!entries->isEmpty())
        handOver();
}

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
            readCustomers(settings, cancel, post, deliver);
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
