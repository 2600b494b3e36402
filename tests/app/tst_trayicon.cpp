#include "app/MainMenu.h"
#include "app/Program.h"
#include "app/TrayIcon.h"
#include "kit/FormWindow.h"
#include "kit/Prompt.h"
#include "kit/WindowRegistry.h"
#include "settings/SettingsStore.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include <optional>

using namespace bv;
using bv::test::TestEnvironment;

namespace {

class OtherWindow : public FormWindow {
    Q_OBJECT
public:
    void load() override { show(); }
};

const QString kTip = QStringLiteral("Brelvane 4.1 - https://www.example.com");

// Runs a tool of the virtual display; its standard output, or nothing when it failed.
std::optional<QString> runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// Presses and releases a mouse button at a point of the screen with the real pointer, coming from elsewhere.
bool pressOnScreen(const QPoint& point, int button) {
    return runTool(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("0"), QStringLiteral("0")}) &&
           runTool(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(point.x()),
                    QString::number(point.y()), QStringLiteral("click"), QString::number(button)});
}

// The window of the program's tray icon: Qt draws an X11 tray icon in a window of its own.
WId trayIconWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qstrcmp(w->metaObject()->className(), "QSystemTrayIconSys") == 0)
            return w->winId();
    return 0;
}

// The text after a label in the output of xwininfo, up to the end of its line.
QString field(const QString& output, const QString& label) {
    return output.section(label, 1).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// Where the program's icon sits on the screen once the notification area host has docked it (taken its window
// into its panel). Empty while it is not docked.
QRect dockedIconRect() {
    const WId window = trayIconWindow();
    if (!window)
        return {};
    const QStringList id{QStringLiteral("-id"), QString::number(window)};
    const QString parent =
        field(runTool(QStringLiteral("xwininfo"), QStringList{QStringLiteral("-tree")} + id).value_or(QString()),
              "Parent window id:");
    if (parent.isEmpty() || parent.contains(QLatin1String("the root window")))
        return {};
    const QString info = runTool(QStringLiteral("xwininfo"), id).value_or(QString());
    return QRect(field(info, "Absolute upper-left X:").toInt(), field(info, "Absolute upper-left Y:").toInt(),
                 field(info, "Width:").toInt(), field(info, "Height:").toInt());
}

void clickMinimize(MainMenu& menu) {
    QTest::mouseClick(menu.findChild<QPushButton*>("Command8"), Qt::LeftButton);
}

} // namespace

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
    void realNotificationArea_data();
    void realNotificationArea();

private:
    std::unique_ptr<TestEnvironment> m_env;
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
    TrayIcon::setAvailableForTesting(std::nullopt);
    m_env.reset();
}

void TestTrayIcon::minimizeHidesOnlyTheMainWindow() {
    MainMenu menu;
    QVERIFY(menu.start());
    OtherWindow* other = WindowRegistry::instance().show<OtherWindow>();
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
    MainMenu menu;
    QVERIFY(menu.start());
    clickMinimize(menu);
    emit menu.trayIcon()->systemIcon()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(menu.isVisible());
    clickMinimize(menu);
    QVERIFY(!menu.isVisible());
    QCOMPARE(menu.findChildren<TrayIcon*>().size(), 1);
    QCOMPARE(menu.findChildren<QSystemTrayIcon*>().size(), 1);
    QVERIFY(menu.trayIcon()->isShown());
}

void TestTrayIcon::pressOnIcon_data() {
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
    QTest::addColumn<bool>("shows");
    QTest::newRow("left button press") << QSystemTrayIcon::Trigger << true;
    QTest::newRow("right button press") << QSystemTrayIcon::Context << true;
    QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << false;
    QTest::newRow("middle button") << QSystemTrayIcon::MiddleClick << false;
    QTest::newRow("unknown") << QSystemTrayIcon::Unknown << false;
}

void TestTrayIcon::pressOnIcon() {
    QFETCH(QSystemTrayIcon::ActivationReason, reason);
    QFETCH(bool, shows);
    MainMenu menu;
    QVERIFY(menu.start());
    clickMinimize(menu);
    QVERIFY(!menu.isVisible());
    // What the platform reports for a press on the icon.
    emit menu.trayIcon()->systemIcon()->activated(reason);
    QCOMPARE(menu.isVisible(), shows);
    QVERIFY(Prompt::shown().isEmpty());
}

void TestTrayIcon::iconStaysAfterRestore() {
    MainMenu menu;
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
    TrayIcon::setAvailableForTesting(false);
    SettingsStore::instance().setOption("RunMinimizedatStartup", "True");
    MainMenu menu;
    QVERIFY(menu.start());
    // On the task bar, not hidden where nothing could bring it back.
    QVERIFY(menu.isVisible());
    QVERIFY(menu.isMinimized());
    QVERIFY(!menu.trayIcon());
}

void TestTrayIcon::minimizeWithoutNotificationArea() {
    TrayIcon::setAvailableForTesting(false);
    MainMenu menu;
    QVERIFY(menu.start());
    clickMinimize(menu);
    QVERIFY(menu.isVisible());
    QVERIFY(menu.isMinimized());
    QVERIFY(!menu.trayIcon());
    QCOMPARE(menu.findChildren<QSystemTrayIcon*>().size(), 0);
    // The notification area appears later (a panel started after the program): the next Minimize uses it.
    WindowRegistry::bringToFront(&menu);
    TrayIcon::setAvailableForTesting(true);
    clickMinimize(menu);
    QVERIFY(!menu.isVisible());
    QVERIFY(menu.trayIcon()->isShown());
}

void TestTrayIcon::iconRemovedWhenProgramEnds() {
    MainMenu menu;
    QVERIFY(menu.start());
    clickMinimize(menu);
    QVERIFY(menu.trayIcon()->isShown());
    emit menu.trayIcon()->systemIcon()->activated(QSystemTrayIcon::Trigger);
    QTest::mouseClick(menu.findChild<QPushButton*>("Command9"), Qt::LeftButton);
    QCOMPARE(m_ended, 0);
    QVERIFY(!menu.trayIcon()->isShown());
}

void TestTrayIcon::iconRemovedWithMainWindow() {
    QPointer<QSystemTrayIcon> icon;
    {
        MainMenu menu;
        QVERIFY(menu.start());
        clickMinimize(menu);
        icon = menu.trayIcon()->systemIcon();
        QVERIFY(icon->isVisible());
    }
    QVERIFY(icon.isNull());
}

void TestTrayIcon::realNotificationArea_data() {
    QTest::addColumn<int>("button"); // the X button number that xdotool presses
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reported");
    QTest::addColumn<bool>("shows");
    QTest::newRow("left button") << 1 << QSystemTrayIcon::Trigger << true;
    QTest::newRow("right button") << 3 << QSystemTrayIcon::Context << true;
    QTest::newRow("middle button") << 2 << QSystemTrayIcon::MiddleClick << false;
}

// The icon in a real notification area (tests/support/with-tray: a virtual display with a tray host), pressed
// with the real mouse.
void TestTrayIcon::realNotificationArea() {
    QFETCH(int, button);
    QFETCH(QSystemTrayIcon::ActivationReason, reported);
    QFETCH(bool, shows);
    TrayIcon::setAvailableForTesting(std::nullopt);
    if (qEnvironmentVariableIsEmpty("BRELVANE_TEST_TRAY"))
        BV_SKIP_UNLESS_COMPLETE_RUN("no notification area in this session (run through tests/support/with-tray)");
    QTRY_VERIFY(QSystemTrayIcon::isSystemTrayAvailable());
    MainMenu menu;
    QVERIFY(menu.start());
    clickMinimize(menu);
    QVERIFY(!menu.isVisible());
    QSystemTrayIcon* icon = menu.trayIcon()->systemIcon();
    QCOMPARE(icon->toolTip(), kTip);
    QRect docked;
    QTRY_VERIFY((docked = dockedIconRect()).isValid());
    QSignalSpy activations(icon, &QSystemTrayIcon::activated);

    QVERIFY(pressOnScreen(docked.center(), button));
    QTRY_VERIFY(!activations.isEmpty());
    QCOMPARE(activations.first().first().value<QSystemTrayIcon::ActivationReason>(), reported);
    QCOMPARE(menu.isVisible(), shows);
    QVERIFY(menu.trayIcon()->isShown());
}

QTEST_MAIN(TestTrayIcon)
#include "tst_trayicon.moc"
