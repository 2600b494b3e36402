/*
 * Drives the main window's tray behaviour through real button clicks and hand-emitted activation
 * signals, then checks visibility, the icon and its lifetime. Before each test, init() builds a
 * new environment, records the program's end code instead of exiting, and forces the notification
 * area to count as present. Tests that need another answer change that override before the step
 * that depends on it, and cleanup() takes it away again. The last test drops the override and uses
 * the desktop's own notification area, where there is one.
 */
#include "shell/FormMenu.h"
#include "shell/FormWindow.h"
#include "shell/Program.h"
#include "shell/Prompt.h"
#include "shell/SettingsStore.h"
#include "shell/TrayIcon.h"
#include "shell/WindowRegistry.h"
#include "support/TestEnvironment.h"

#include <QPointer>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>

using namespace bv;
using bv::test::TestEnvironment;

namespace {

class OtherWindow : public FormWindow {
    Q_OBJECT
public:
    void load() override { show(); }
};

const QString kTip = QStringLiteral("Brelvane 4.1 - https://www.example.com");

// Clicks the button itself, found by object name, so its connection to the minimize code is tested
// as well.
void clickMinimize(FormMenu& menu) {
    QTest::mouseClick(menu.findChild<QPushButton*>("Command8"), Qt::LeftButton);
}

} // namespace

// Lets the enum be a column type of the pressOnIcon table. The macro specialises a Qt template, so
// it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(QSystemTrayIcon::ActivationReason)

class TestTrayIcon : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void minimizeHidesOnlyTheMainWindow();
    void minimizeTwiceKeepsOneIcon();
    void pressOnIcon_data();
    void pressOnIcon();
    void iconStaysAfterRestore();
    void startMinimizedWithoutNotificationArea();
    void minimizeWithoutNotificationArea();
    void iconRemovedWhenProgramEnds();
    void iconRemovedWithMainWindow();
    void realNotificationArea();

private:
    std::unique_ptr<TestEnvironment> m_env;
    // -1 means the end handler has not run; 0 would be a real end code.
    int m_ended = -1;
};

void TestTrayIcon::init() {
    m_env = std::make_unique<TestEnvironment>();
    m_ended = -1;
    Program::setEndHandler([this](int code) { m_ended = code; });
    // The headless test platform has no notification area; most tests act as if the desktop had one.
    TrayIcon::setAvailableForTesting(true);
}

void TestTrayIcon::cleanup() {
    // Done here and not in the tests, because a failed QVERIFY returns at once and would leave the
    // override set for the next test.
    TrayIcon::setAvailableForTesting(std::nullopt);
    // The test's local FormMenu is already destroyed by now, so the environment outlives the
    // window.
    m_env.reset();
}

void TestTrayIcon::minimizeHidesOnlyTheMainWindow() {
    FormMenu menu;
    QVERIFY(menu.start());
    OtherWindow* other = WindowRegistry::instance().show<OtherWindow>();
    // The icon is made by the first Minimize, not by start().
    QVERIFY(!menu.trayIcon());
    clickMinimize(menu);
    QVERIFY(!menu.isVisible());
    QVERIFY(other->isVisible());
    QVERIFY(menu.trayIcon());
    QVERIFY(menu.trayIcon()->isShown());
    QCOMPARE(menu.trayIcon()->tip(), kTip);
    QCOMPARE(menu.trayIcon()->systemIcon()->objectName(), QStringLiteral("TrayIconData"));
    QVERIFY(!menu.trayIcon()->systemIcon()->icon().isNull());
    QVERIFY(Prompt::shown().isEmpty());
}

void TestTrayIcon::minimizeTwiceKeepsOneIcon() {
    FormMenu menu;
    QVERIFY(menu.start());
    clickMinimize(menu);
    // The emit calls directly connected slots before it returns, so the next line can check the
    // result without waiting.
    emit menu.trayIcon()->systemIcon()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(menu.isVisible());
    clickMinimize(menu);
    QVERIFY(!menu.isVisible());
    // findChildren searches the whole object tree: an icon made anew by the second Minimize would
    // give 2 here, even if the first were hidden.
    QCOMPARE(menu.findChildren<TrayIcon*>().size(), 1);
    QCOMPARE(menu.findChildren<QSystemTrayIcon*>().size(), 1);
    QVERIFY(menu.trayIcon()->isShown());
}

void TestTrayIcon::pressOnIcon_data() {
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
    QTest::addColumn<bool>("shows");
    QTest::newRow("left button press") << QSystemTrayIcon::Trigger << true;
    // The right button restores the window just as the left one does; the three reasons below
    // leave it hidden.
    QTest::newRow("right button press") << QSystemTrayIcon::Context << true;
    QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << false;
    QTest::newRow("middle button") << QSystemTrayIcon::MiddleClick << false;
    QTest::newRow("unknown") << QSystemTrayIcon::Unknown << false;
}

void TestTrayIcon::pressOnIcon() {
    QFETCH(QSystemTrayIcon::ActivationReason, reason);
    QFETCH(bool, shows);
    FormMenu menu;
    QVERIFY(menu.start());
    clickMinimize(menu);
    QVERIFY(!menu.isVisible());
    // What the platform reports for a press on the icon.
    emit menu.trayIcon()->systemIcon()->activated(reason);
    QCOMPARE(menu.isVisible(), shows);
    QVERIFY(Prompt::shown().isEmpty());
}

void TestTrayIcon::iconStaysAfterRestore() {
    FormMenu menu;
    QVERIFY(menu.start());
    clickMinimize(menu);
    emit menu.trayIcon()->systemIcon()->activated(QSystemTrayIcon::Context);
    QVERIFY(menu.isVisible());
    QVERIFY(menu.trayIcon()->isShown());
    // A press while the window is visible brings it forward and changes nothing else.
    emit menu.trayIcon()->systemIcon()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(menu.isVisible());
    QVERIFY(!menu.isMinimized());
    QVERIFY(menu.trayIcon()->isShown());
}

void TestTrayIcon::startMinimizedWithoutNotificationArea() {
    // Set before start(), which has to choose between hiding the window and minimizing it.
    TrayIcon::setAvailableForTesting(false);
    SettingsStore::instance().setOption("RunMinimizedatStartup", "True");
    FormMenu menu;
    QVERIFY(menu.start());
    // On the task bar, not hidden where nothing could bring it back.
    QVERIFY(menu.isVisible());
    QVERIFY(menu.isMinimized());
    QVERIFY(!menu.trayIcon());
}

void TestTrayIcon::minimizeWithoutNotificationArea() {
    TrayIcon::setAvailableForTesting(false);
    FormMenu menu;
    QVERIFY(menu.start());
    clickMinimize(menu);
    QVERIFY(menu.isVisible());
    // Qt counts a minimized window as visible, so only both checks together tell the task bar from
    // a hidden window.
    QVERIFY(menu.isMinimized());
    QVERIFY(!menu.trayIcon());
    QCOMPARE(menu.findChildren<QSystemTrayIcon*>().size(), 0);
    // The notification area appears later (a panel started after the program): the next Minimize uses it.
    WindowRegistry::bringToFront(&menu);
    // Changed while the same window lives on, so an answer remembered from the first Minimize
    // would fail the checks below.
    TrayIcon::setAvailableForTesting(true);
    clickMinimize(menu);
    QVERIFY(!menu.isVisible());
    QVERIFY(menu.trayIcon()->isShown());
}

void TestTrayIcon::iconRemovedWhenProgramEnds() {
    FormMenu menu;
    QVERIFY(menu.start());
    clickMinimize(menu);
    QVERIFY(menu.trayIcon()->isShown());
    emit menu.trayIcon()->systemIcon()->activated(QSystemTrayIcon::Trigger);
    QTest::mouseClick(menu.findChild<QPushButton*>("Command9"), Qt::LeftButton);
    // The handler only stores the code, so the test runs on and can still look at the icon:
    // m_ended goes from -1 to 0.
    QCOMPARE(m_ended, 0);
    QVERIFY(!menu.trayIcon()->isShown());
}

void TestTrayIcon::iconRemovedWithMainWindow() {
    // QPointer turns null when its object is destroyed; a plain pointer would dangle after the
    // block.
    QPointer<QSystemTrayIcon> icon;
    {
        FormMenu menu;
        QVERIFY(menu.start());
        clickMinimize(menu);
        icon = menu.trayIcon()->systemIcon();
        QVERIFY(icon->isVisible());
    }
    QVERIFY(icon.isNull());
}

void TestTrayIcon::realNotificationArea() {
    TrayIcon::setAvailableForTesting(std::nullopt);
    // QSKIP returns from the test, and cleanup() still runs.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        QSKIP("this desktop has no notification area");
    FormMenu menu;
    QVERIFY(menu.start());
    clickMinimize(menu);
    QVERIFY(!menu.isVisible());
    // The desktop places the icon in its own time, so the check is repeated until the geometry is
    // filled in or the time runs out.
    QTRY_VERIFY(!menu.trayIcon()->systemIcon()->geometry().isEmpty());
    QCOMPARE(menu.trayIcon()->systemIcon()->toolTip(), kTip);
}

QTEST_MAIN(TestTrayIcon)
#include "tst_trayicon.moc"
