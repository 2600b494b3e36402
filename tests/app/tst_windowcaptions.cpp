/*
 * Opens each window in a chosen state and measures its captions with font metrics and with the
 * style's own geometry, instead of comparing pictures. A data row names a view, open() turns the
 * name into a shown window, and captionedControls() picks the widgets to measure. faultsOf() then
 * returns one text per defect, and the test joins them so that a single run reports every faulty
 * caption of a view.
 */
#include "app/MainMenu.h"
#include "app/Program.h"
#include "customers/CustomerEditor.h"
#include "customers/CustomerList.h"
#include "kit/RecordGrid.h"
#include "kit/WindowRegistry.h"
#include "leads/LeadEditor.h"
#include "leads/LeadList.h"
#include "notes/NoteEditor.h"
#include "notes/NoteList.h"
#include "support/TestEnvironment.h"
#include "support/WindowDriving.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTest>

#include <memory>

using namespace bv;
using namespace bv::test;

namespace {

// Where a control's caption is drawn, in its parent's coordinates, and where an option button's or check box's
// indicator is, in its own.
struct CaptionPlace {
    QRect text;
    // Stays a null rectangle for anything but a button; faultsOf() then skips its indicator
    // checks.
    QRect indicator;
};

// initFrom() takes over the widget's state, rectangle and font metrics but not its text, which has
// to be set by hand.
QStyleOptionButton buttonOption(const QAbstractButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    return option;
}

// The text's width comes from the font and not from the control, so a caption too long for its
// control gives a rectangle that sticks out on the right.
CaptionPlace placeOf(const QWidget* control) {
    const QFontMetrics metrics(control->font());
    const auto* button = qobject_cast<const QAbstractButton*>(control);
    if (!button) {
        const QString text = captionOf(control).trimmed();
        return {QRect(control->pos(), QSize(metrics.horizontalAdvance(text), metrics.height())), {}};
    }
    // False stands for a check box: captionedControls() lets no other kind of button through.
    const bool option = qobject_cast<const QRadioButton*>(control);
    const QStyleOptionButton styleOption = buttonOption(button);
    const QStyle* style = control->style();
    const QRect contents = style->subElementRect(option ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents,
                                                 &styleOption, control);
    const QRect indicator = style->subElementRect(
        option ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &styleOption, control);
    // With contents starting at 20, a text 60 wide and the control at x 100, the caption spans 120
    // to 179 in the parent. The full control height is taken, so a sibling touching any part of
    // that strip counts as covering it.
    const QRect text(contents.left(), 0, metrics.horizontalAdvance(button->text().trimmed()), control->height());
    return {text.translated(control->pos()), indicator};
}

// The line a frame draws around its controls, in its own coordinates.
QRect frameLine(const QGroupBox* frame) {
    QStyleOptionGroupBox option;
    option.initFrom(frame);
    option.text = frame->title();
    // The label must be listed along with the frame, since the room the title takes decides how
    // far down the line is drawn.
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.lineWidth = 1;
    option.textAlignment = frame->alignment();
    return frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, frame);
}

QList<QWidget*> captionedControls(const QWidget* window) {
    QList<QWidget*> out;
    // The search goes through all levels, and isVisibleTo() leaves out controls inside a panel
    // that is hidden at the moment.
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->isVisibleTo(window) &&
            (qobject_cast<QLabel*>(w) || qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w) ||
             qobject_cast<QGroupBox*>(w)) &&
            !captionOf(w).trimmed().isEmpty())
            out.append(w);
    return out;
}

// What is wrong with one caption: its font, a caption cut off or reaching under another control, an indicator
// cut off or crossing the line of the frame it stands in.
QStringList faultsOf(const QWidget* control) {
    QStringList faults;
    const QString name = control->objectName();
    const QFontInfo font(control->font());
    // The family is the one QFontInfo resolved, so a substitute for a missing font counts as a
    // fault; the size is the one the control asks for.
    if (font.family() != QLatin1String("Liberation Sans") || control->font().pointSizeF() != 8)
        faults.append(QStringLiteral("%1 is drawn in %2 %3 pt").arg(name, font.family()).arg(font.pointSizeF()));
    if (const auto* frame = qobject_cast<const QGroupBox*>(control)) {
        if (QFontMetrics(frame->font()).horizontalAdvance(frame->title()) > frame->width())
            faults.append(QStringLiteral("%1: its title is wider than the frame").arg(name));
        // A frame is judged by its title alone, as the controls inside it lie over it by design.
        return faults;
    }
    const CaptionPlace place = placeOf(control);
    // right() is the last pixel inside: a control at x 10 and 50 wide ends at 59, so a text of 50
    // passes and one of 51 fails.
    if (place.text.right() > control->geometry().right())
        faults.append(QStringLiteral("%1: \"%2\" is cut off (it ends at %3, the control at %4)")
                          .arg(name, captionOf(control))
                          .arg(place.text.right())
                          .arg(control->geometry().right()));
    // Controls stacked over this one would hide the part of the caption under them.
    const QObjectList& siblings = control->parentWidget()->children();
    // Qt keeps children in stacking order, so only the siblings after this one can cover it.
    // Labels are exempt as covering controls.
    for (qsizetype i = siblings.indexOf(control) + 1; i < siblings.size(); ++i)
        if (const auto* other = qobject_cast<const QWidget*>(siblings.at(i));
            other && other->isVisible() && other->geometry().intersects(place.text) &&
            !qobject_cast<const QLabel*>(other))
            faults.append(
                QStringLiteral("%1: \"%2\" reaches under %3").arg(name, captionOf(control), other->objectName()));
    if (place.indicator.isValid()) {
        // The indicator is in the control's own coordinates, hence rect() and not geometry().
        if (!control->rect().contains(place.indicator))
            faults.append(QStringLiteral("%1: its indicator is cut off").arg(name));
        // Adding y() brings the indicator into the frame's coordinates. With the line at 12, an
        // indicator starting at 12 is a fault and one at 13 is not.
        if (const auto* frame = qobject_cast<const QGroupBox*>(control->parentWidget()))
            if (control->y() + place.indicator.top() <= frameLine(frame).top())
                faults.append(
                    QStringLiteral("%1: its indicator crosses the line of %2").arg(name, frame->objectName()));
    }
    return faults;
}

} // namespace

// Every designed window draws its captions in one font of the widths the twips were drawn for, and every caption
// and indicator stands whole at its designed place.
class TestWindowCaptions : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void captionsWhole_data();
    void captionsWhole();

private:
    QWidget* open(const QString& view);

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<MainMenu> m_menu;
};

// Runs before every data row, so no view sees the settings or windows of the one before.
void TestWindowCaptions::init() {
    m_env = std::make_unique<TestEnvironment>();
    Program::setEndHandler([](int) {});
}

// The environment goes last, so that the windows and the menu are taken down while it still
// exists.
void TestWindowCaptions::cleanup() {
    WindowRegistry::instance().closeAll();
    m_menu.reset();
    m_env.reset();
}

// The menu belongs to m_menu, the other windows come from the registry. An unknown name gives
// nullptr, which fails the test.
QWidget* TestWindowCaptions::open(const QString& view) {
    auto& windows = WindowRegistry::instance();
    auto filled = [](auto* list) {
        waitForFill(list->grid());
        return list;
    };
    if (view.startsWith(QLatin1String("menu"))) {
        m_menu = std::make_unique<MainMenu>();
        m_menu->show();
        if (view == QLatin1String("menu, font size panel"))
            click(m_menu.get(), "Command14");
        if (view == QLatin1String("menu, network panel"))
            click(m_menu.get(), "Command12");
        return m_menu.get();
    }
    if (view == QLatin1String("customer list"))
        return filled(windows.show<CustomerList>());
    if (view == QLatin1String("customer list, filter")) {
        // Waits once for the first fill and again after the click, so that the filtered list is
        // measured at rest.
        auto* list = filled(windows.show<CustomerList>());
        click(list, "Option2");
        return filled(list);
    }
    if (view == QLatin1String("customer editor"))
        return windows.show<CustomerEditor>();
    if (view == QLatin1String("notes list, filter")) {
        auto* list = filled(windows.show<NoteList>());
        click(list, "Option2");
        return filled(list);
    }
    if (view == QLatin1String("note editor"))
        return windows.show<NoteEditor>();
    if (view == QLatin1String("lead list, filter")) {
        auto* list = filled(windows.show<LeadList>());
        click(list, "Option2");
        return filled(list);
    }
    if (view == QLatin1String("quick lead editor"))
        return windows.show<LeadEditor>();
    return nullptr;
}

void TestWindowCaptions::captionsWhole_data() {
    QTest::addColumn<QString>("view");
    // Each name must match a branch in open() letter for letter.
    for (const char* view :
         {"menu", "menu, font size panel", "menu, network panel", "customer list", "customer list, filter",
          "customer editor", "notes list, filter", "note editor", "lead list, filter", "quick lead editor"})
        QTest::newRow(view) << QString::fromLatin1(view);
}

void TestWindowCaptions::captionsWhole() {
    QFETCH(QString, view);
    QWidget* window = open(view);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QList<QWidget*> controls = captionedControls(window);
    // Without this, a window with no captions found would pass unmeasured.
    QVERIFY(!controls.isEmpty());
    QStringList faults;
    for (const QWidget* control : controls)
        faults += faultsOf(control);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("\n"))));
}

QTEST_MAIN(TestWindowCaptions)
#include "tst_windowcaptions.moc"
