/*
 * Clicks the startup buttons and menu entries of a real main menu and checks the files and
 * settings that result; a table test covers the path rules for two kinds of system without using
 * the menu. Before the menu is built, init turns the XDG variables of this process to a temporary
 * folder, so that the shortcut is looked up and copied where the tests can see it. Option4 is the
 * "Yes" button, which copies the installed shortcut into the autostart folder, and Option5 is
 * "No", which removes the copy. Cases with nothing to copy or nowhere to put it must pass without
 * a prompt.
 */
#include "app/MainMenu.h"
#include "app/StartupShortcut.h"
#include "kit/Installation.h"
#include "kit/Prompt.h"
#include "settings/SettingsStore.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace bv;
using bv::test::TestEnvironment;

// Lets the enum travel through QVariant, which QTest columns need. The macro belongs at global
// scope and before the first use of the type as a column.
Q_DECLARE_METATYPE(StartupShortcut::System)

namespace {

// The marker text keeps a missing file apart from an empty one when contents are compared.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Makes the parent folders as well, so preparing the installed shortcut creates the data side but
// not the autostart folder. If opening fails, QVERIFY leaves just this helper: the test is marked
// as failed, yet its next lines still run.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Compared byte for byte with the copy, so an entry that was rewritten or reformatted on the way
// would fail.
const QByteArray kEntry = "[Desktop Entry]\nType=Application\nName=Brelvane\nExec=/opt/brelvane/bin/brelvane\n";

} // namespace

class TestStartupShortcut : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void paths_data();
    void paths();
    void yesCopiesAndNoRemoves();
    void yesReplacesAnEarlierCopy();
    void noWithoutCopyChangesNothing();
    void yesWithoutInstalledShortcutDoesNothing();
    void unwritableAutostartPassesSilently();
    void restartShowsNo();
    void runMinimizedToggles_data();
    void runMinimizedToggles();
    void runWhenComputerStartsDoesNothing();

private:
    void click(const char* name) { QTest::mouseClick(m_menu->findChild<QRadioButton*>(name), Qt::LeftButton); }
    // Has to agree with the folder that init puts into XDG_DATA_HOME.
    QString installed() const {
        return m_xdg.path() + QStringLiteral("/data/applications/") + Installation::shortcutName() +
               QStringLiteral(".desktop");
    }
    // Has to agree with XDG_CONFIG_HOME as set in init. The folder does not exist at the start of
    // a test.
    QString autostarted() const {
        return m_xdg.path() + QStringLiteral("/config/autostart/") + Installation::shortcutName() +
               QStringLiteral(".desktop");
    }

    // One folder for the whole run, unlike the two objects below, which are built anew for each
    // test; init therefore has to empty it.
    QTemporaryDir m_xdg;
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<MainMenu> m_menu;
};

void TestStartupShortcut::init() {
    // The program looks in this process's environment; point every XDG folder into a temporary one.
    QVERIFY(m_xdg.isValid());
    // A copy left in the autostart folder by an earlier test would break the checks that nothing
    // is there. The removal takes the folder itself too, so it is made again.
    QDir(m_xdg.path()).removeRecursively();
    QDir().mkpath(m_xdg.path());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_xdg.path() + QStringLiteral("/config")));
    // Without this, a shortcut installed under /usr/share on the test machine could be found and
    // copied, although the test had not prepared one.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_xdg.path() + QStringLiteral("/system")));
    m_env = std::make_unique<TestEnvironment>();
    // After the test environment, which points the data folder at a database folder of its own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_xdg.path() + QStringLiteral("/data")));
    m_menu = std::make_unique<MainMenu>();
    QVERIFY(m_menu->start());
}

void TestStartupShortcut::cleanup() {
    // The menu was built inside the test environment, so it is destroyed before it.
    m_menu.reset();
    m_env.reset();
}

void TestStartupShortcut::paths_data() {
    using System = StartupShortcut::System;
    QTest::addColumn<StartupShortcut::System>("system");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("programFolder");
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("target");

    // With os set to Windows_NT both paths start from userprofile. The program folder leaves no
    // trace in the result.
    QTest::newRow("Windows NT profile") << System::Windows
                                        << QStringList{"os=Windows_NT", R"(userprofile=C:\Users\ann)"}
                                        << R"(C:\Program Files\BV)"
                                        << QStringList{R"(C:\Users\ann\Start Menu\Programs\Brelvane\Brelvane.LNK)"}
                                        << R"(C:\Users\ann\Start Menu\Programs\StartUp\Brelvane.LNK)";
    const QStringList oldSources{R"(C:\WINDOWS\Start Menu\Programs\Brelvane\Brelvane.LNK)"};
    // The drive letter is lower case here and upper case in the source. The comparison heeds
    // letter case, so both spellings are part of the expected result.
    const QString oldTarget = R"(c:\WINDOWS\Start Menu\Programs\StartUp\Brelvane.LNK)";
    // In this row and the next two, userprofile is set but os is not exactly Windows_NT, so the
    // paths fall back to C:\WINDOWS. The value is compared with regard to case: windows_nt does
    // not count.
    QTest::newRow("os in other letter case")
        << System::Windows << QStringList{"os=windows_nt", R"(userprofile=C:\Users\ann)"} << "" << oldSources
        << oldTarget;
    QTest::newRow("os of another system")
        << System::Windows << QStringList{"os=Windows_98", R"(userprofile=C:\Users\ann)"} << "" << oldSources
        << oldTarget;
    QTest::newRow("os not set") << System::Windows << QStringList{R"(userprofile=C:\Users\ann)"} << "" << oldSources
                                << oldTarget;

    // The program folder /opt/brelvane/bin gives the first source, in the share folder beside bin.
    // Then come the user's data folder and the two system folders; the order is compared as well.
    QTest::newRow("XDG defaults") << System::FreeDesktop << QStringList{"HOME=/home/ann"} << "/opt/brelvane/bin"
                                  << QStringList{"/opt/brelvane/share/applications/Brelvane.desktop",
                                                 "/home/ann/.local/share/applications/Brelvane.desktop",
                                                 "/usr/local/share/applications/Brelvane.desktop",
                                                 "/usr/share/applications/Brelvane.desktop"}
                                  << "/home/ann/.config/autostart/Brelvane.desktop";
    // The program folder /usr/bin leads to /usr/share, which XDG_DATA_DIRS names again, yet it is
    // listed once. The relative entry and the empty one between the two colons are dropped, the
    // slash at the end of /cfg/ann/ is not doubled, and os has no effect on this system.
    QTest::newRow("XDG folders set") << System::FreeDesktop
                                     << QStringList{"HOME=/home/ann", "XDG_CONFIG_HOME=/cfg/ann/",
                                                    "XDG_DATA_HOME=/data/ann",
                                                    "XDG_DATA_DIRS=/usr/share:relative/share::/opt/share",
                                                    "os=Windows_NT"}
                                     << "/usr/bin"
                                     << QStringList{"/usr/share/applications/Brelvane.desktop",
                                                    "/data/ann/applications/Brelvane.desktop",
                                                    "/opt/share/applications/Brelvane.desktop"}
                                     << "/cfg/ann/autostart/Brelvane.desktop";
    // An empty program folder adds no source, so the list starts with the user's data folder.
    QTest::newRow("relative XDG folders count as unset")
        << System::FreeDesktop << QStringList{"HOME=/home/ann", "XDG_CONFIG_HOME=cfg", "XDG_DATA_HOME=data"} << ""
        << QStringList{"/home/ann/.local/share/applications/Brelvane.desktop",
                       "/usr/local/share/applications/Brelvane.desktop", "/usr/share/applications/Brelvane.desktop"}
        << "/home/ann/.config/autostart/Brelvane.desktop";
    // Without HOME there is no user folder to search, and the empty target means there is no place
    // for a copy.
    QTest::newRow("no home") << System::FreeDesktop << QStringList{} << ""
                             << QStringList{"/usr/local/share/applications/Brelvane.desktop",
                                            "/usr/share/applications/Brelvane.desktop"}
                             << "";
}

void TestStartupShortcut::paths() {
    QFETCH(StartupShortcut::System, system);
    QFETCH(QStringList, environment);
    QFETCH(QString, programFolder);
    QFETCH(QStringList, sources);
    QFETCH(QString, target);
    QProcessEnvironment env;
    // Cuts at the first equals sign: the name is the part before it, and everything after it is
    // the value, so a further equals sign would stay in the value.
    for (const QString& variable : environment)
        env.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    const StartupShortcut::Paths paths = StartupShortcut::paths(system, env, QStringLiteral("Brelvane"), programFolder);
    QCOMPARE(paths.sources, sources);
    QCOMPARE(paths.target, target);
}

void TestStartupShortcut::yesCopiesAndNoRemoves() {
    writeFile(installed(), kEntry);
    // Shows that the autostart folder is not there yet, so "Yes" has to create it before it can
    // copy.
    QVERIFY(!QFileInfo::exists(QFileInfo(autostarted()).absolutePath()));
    click("Option4");
    QCOMPARE(readAll(autostarted()), kEntry);
    click("Option5");
    QVERIFY(!QFileInfo::exists(autostarted()));
    // "No" removes the copy and must leave the installed shortcut, the source of any later "Yes",
    // as it was.
    QCOMPARE(readAll(installed()), kEntry);
    QVERIFY(Prompt::shown().isEmpty());
}

void TestStartupShortcut::yesReplacesAnEarlierCopy() {
    writeFile(installed(), kEntry);
    // QFile::copy refuses to overwrite, so a plain copy onto this old entry would leave it in
    // place.
    writeFile(autostarted(), "[Desktop Entry]\nExec=old\n");
    click("Option4");
    QCOMPARE(readAll(autostarted()), kEntry);
    // Clicking "Yes" again puts a fresh copy there.
    writeFile(autostarted(), "changed");
    // Goes through "No" first, so that the second "Yes" is a real change of choice and not a click
    // on a button already marked.
    click("Option5");
    click("Option4");
    QCOMPARE(readAll(autostarted()), kEntry);
}

void TestStartupShortcut::noWithoutCopyChangesNothing() {
    writeFile(installed(), kEntry);
    click("Option5");
    // Checks the folder and not just the file: "No" must not create an empty autostart folder
    // either.
    QVERIFY(!QFileInfo::exists(QFileInfo(autostarted()).absolutePath()));
    QVERIFY(Prompt::shown().isEmpty());
    QCOMPARE(readAll(installed()), kEntry);
}

void TestStartupShortcut::yesWithoutInstalledShortcutDoesNothing() {
    click("Option4");
    QVERIFY(!QFileInfo::exists(autostarted()));
    // The button keeps the user's choice even though there was nothing to copy.
    QVERIFY(m_menu->findChild<QRadioButton*>("Option4")->isChecked());
    QVERIFY(Prompt::shown().isEmpty());
}

void TestStartupShortcut::unwritableAutostartPassesSilently() {
    writeFile(installed(), kEntry);
    // A file where the autostart folder should be: neither the folder nor the copy can be made (a read-only
    // folder would not stop a test run by root).
    writeFile(QFileInfo(autostarted()).absolutePath(), "not a folder");
    click("Option4");
    QVERIFY(!QFileInfo::exists(autostarted()));
    click("Option5");
    // "No" must not mistake the blocking file for something to clean up.
    QCOMPARE(readAll(QFileInfo(autostarted()).absolutePath()), QByteArray("not a folder"));
    QVERIFY(Prompt::shown().isEmpty());
}

void TestStartupShortcut::restartShowsNo() {
    writeFile(installed(), kEntry);
    click("Option4");
    // The new menu is built before the old one is destroyed, so both exist for a moment. The
    // choice is not remembered: the new menu shows "No" while the copy is still there, and the
    // last check makes sure that starting did not remove it.
    m_menu = std::make_unique<MainMenu>();
    QVERIFY(m_menu->start());
    QVERIFY(m_menu->findChild<QRadioButton*>("Option5")->isChecked());
    QVERIFY(!m_menu->findChild<QRadioButton*>("Option4")->isChecked());
    QCOMPARE(readAll(autostarted()), kEntry);
}

void TestStartupShortcut::runMinimizedToggles_data() {
    QTest::addColumn<int>("clicks");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<QString>("stored");
    QTest::newRow("once") << 1 << true << "True";
    // The mark starts out unset, so an even number of clicks clears it again. The option is then
    // stored as "False" and not removed.
    QTest::newRow("twice") << 2 << false << "False";
    QTest::newRow("three times") << 3 << true << "True";
}

void TestStartupShortcut::runMinimizedToggles() {
    QFETCH(int, clicks);
    QFETCH(bool, marked);
    QFETCH(QString, stored);
    auto* item = m_menu->findChild<QAction*>("RunMinimizedatStartup");
    for (int i = 0; i < clicks; ++i)
        item->trigger();
    QCOMPARE(item->isChecked(), marked);
    QCOMPARE(SettingsStore::instance().option("RunMinimizedatStartup"), stored);
    // The mark takes effect at the next start only.
    QVERIFY(m_menu->isVisible());
    // A second menu in the same process has to take the mark from the stored option, as it shares
    // no widgets with the first.
    m_menu = std::make_unique<MainMenu>();
    QVERIFY(m_menu->start());
    QCOMPARE(m_menu->findChild<QAction*>("RunMinimizedatStartup")->isChecked(), marked);
}

void TestStartupShortcut::runWhenComputerStartsDoesNothing() {
    // With a shortcut installed, a copy would be possible, so its absence at the end shows that
    // the menu entry made none.
    writeFile(installed(), kEntry);
    // Written out before both readings, so that a change still waiting from the start of the menu
    // cannot pass for an effect of the click. If the file does not exist, both readings give the
    // marker text and match.
    SettingsStore::instance().sync();
    const QByteArray settingsBefore = readAll(SettingsStore::instance().filePath("Brelvane 2.1"));
    m_menu->findChild<QAction*>("Runwhencomputestarts")->trigger();
    SettingsStore::instance().sync();
    QCOMPARE(readAll(SettingsStore::instance().filePath("Brelvane 2.1")), settingsBefore);
    QVERIFY(!QFileInfo::exists(autostarted()));
    QVERIFY(m_menu->isVisible());
    QVERIFY(Prompt::shown().isEmpty());
}

// Starts a QApplication, which the menu's widgets need.
QTEST_MAIN(TestStartupShortcut)
#include "tst_startupshortcut.moc"
