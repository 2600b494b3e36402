#include "CustomerList.h"

#include "kit/CaptionFit.h"
#include "kit/Controls.h"
#include "kit/ListCommands.h"
#include "kit/RecordGrid.h"
#include "kit/WindowRegistry.h"
#include "settings/Session.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace bv {
namespace {

constexpr int kDesignWidth = 12165;
constexpr int kDesignHeight = 4935;
constexpr int kFrameHeight = 2055;

// The statements read the window's own controls: Show Notes and the filter panel.
ListDescription customersList(const std::function<bool()>& showNotes,
                              const std::function<customers::BoxTexts()>& filterTexts) {
    ListDescription d;
    d.window = {RecordKind::Customer, "FormCustomers", QStringLiteral("Customer List"), kDesignWidth, kDesignHeight};
    d.showAll = {"Option1", "Show All Customers", 120, 240, 1815, 195};
    d.showFiltered = {"Option2", "Filter Customers", 1920, 240, 1455, 195};
    d.commands = {{"Command4", "Command3", "Command5", "Command1"}, "Re Fresh", 5040, 1200, 120, 1095, 375};
    d.grid = QRect(120, 600, kDesignWidth - 350, kDesignHeight - 1500);
    d.headerSorts = true;
    // Its boxes are the window's own (buildFilterPanel).
    d.filterFrame = {"Frameqqqq", "Filtering", 120, 2760, 10215, kFrameHeight};
    d.filterButton = {"Command2", "Filter", 6240, 1680, 3735, 255};
    d.refreshBox = ControlPlace{"Textqqqq", "Text2", 1080, 1320, 2535, 495};
    d.allQuery = customers::kAllCustomersQuery;
    d.filteredQuery = customers::kFilteredCustomersQuery;
    d.allRows = [showNotes](const QStringList&) { return customers::allCustomers(showNotes()); };
    d.filteredRows = [showNotes, filterTexts](const QStringList&) {
        return customers::filteredCustomers(showNotes(), filterTexts());
    };
    d.deleteRecord = &customers::deleteListedCustomer;
    d.selectToEditMessage = Messages::selectToEdit();
    // The frame's top follows the window whether the frame is shown or not.
    d.resize = {350, {1500, 1500}, kFrameHeight + 700, FrameFollows::Always, {0, 0}, false, false};
    return d;
}

} // namespace

CustomerList::CustomerList(QWidget* parent)
    : RecordList(customersList([this] { return showsNotes(); }, [this] { return filterTexts(); }), parent) {
    m_showNotes = makeCheck(this, "Check1", QStringLiteral("Show Notes"), 3480, 240, 1335, 195);
    setTabOrder(findChild<QWidget*>(QStringLiteral("Option2")), m_showNotes);
    buildFilterPanel();
}

void CustomerList::buildFilterPanel() {
    for (const customers::FilterBox& box : customers::kFilterBoxes) {
        // A caption may reach as far as its box.
        widenLabel(makeLabel(filterFrame(), box.labelName, QLatin1String(box.caption), box.labelLeft, box.labelTop,
                             box.labelWidth, customers::kFilterLabelHeight),
                   box.left - box.labelLeft);
        const QByteArray name = "Text1_" + QByteArray::number(box.index);
        m_filterBoxes[size_t(box.index)] =
            makeTextBox(filterFrame(), name.constData(), box.left, box.top, box.width, customers::kFilterBoxHeight);
    }
    setFilterTabOrder();
}

// The boxes are made in the order of their conditions; Tab goes down each column of the panel instead.
void CustomerList::setFilterTabOrder() {
    QList<QWidget*> order;
    for (QLineEdit* box : m_filterBoxes)
        if (box)
            order.append(box);
    std::sort(order.begin(), order.end(),
              [](const QWidget* a, const QWidget* b) { return std::pair(a->x(), a->y()) < std::pair(b->x(), b->y()); });
    order.append(filterFrame()->findChild<QPushButton*>(QStringLiteral("Command2")));
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

bool CustomerList::showsNotes() const {
    return m_showNotes->isChecked();
}

customers::BoxTexts CustomerList::filterTexts() const {
    customers::BoxTexts texts;
    for (size_t i = 0; i < m_filterBoxes.size(); ++i)
        if (m_filterBoxes[i])
            texts[i] = m_filterBoxes[i]->text();
    return texts;
}

void CustomerList::handOver(int row) {
    Session::instance().selectedCustomerID = ListCommands::keyToId(grid()->key(row));
    // An editor already open keeps the customer it shows; only a new opening loads the one handed over.
    WindowRegistry::instance().show(RecordKind::Customer, WindowRole::Editor);
}

} // namespace bv
