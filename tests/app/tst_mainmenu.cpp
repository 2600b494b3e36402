/*
 * Checks the main menu window from start-up to exit by driving it with clicks and menu actions. A
 * test puts its settings in the shared SettingsStore first, then builds a MainMenu and calls
 * start(), because start() acts on what is stored: it probes a configured database folder,
 * restores the choices and shows the window or the tray icon. Outcomes are read back from shared
 * state: the Session, the settings, the messages recorded by Prompt and the exit code caught in
 * m_ended. Windows opened by the buttons belong to no test variable, so they are looked up among
 * the application's top-level widgets or through the WindowRegistry.
 */
#include "app/MainMenu.h"
#include "app/Program.h"
#include "app/TrayIcon.h"
#include "kit/Prompt.h"
#include "kit/RecordGrid.h"
#include "kit/Twips.h"
#include "kit/WindowRegistry.h"
#include "settings/Session.h"
#include "settings/SettingsStore.h"
#include "support/TestEnvironment.h"
#include "support/WindowDriving.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace bv;
using bv::test::captionOf;
using bv::test::designedRect;
using bv::test::TestEnvironment;
using bv::test::waitForFill;

namespace {

// A window of the registry that counts its loads.
class CountingWindow : public FormWindow {
    Q_OBJECT
public:
    // Shared by all instances, so the count outlives a window that is destroyed on close; a test
    // that compares it has to set it to 0 first.
    static inline int loads = 0;
    void load() override {
        ++loads;
        show();
    }
};

// The default fallback tells a key that is absent from one stored as an empty string. The DBPath
// checks depend on this: a failed probe removes the key, while OK on an empty Network box stores
// "".
QString options(const QString& key, const QString& fallback = QStringLiteral("<missing>")) {
    return SettingsStore::instance().option(key, fallback);
}

} // namespace

// Qt Test runs each private slot as a test, with init() before and cleanup() after it, once more
// for every row of the _data slot that bears its name. State therefore passes between tests only
// through statics and singletons, not through m_env or m_ended.
class TestMainMenu : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void menus();
    void startWithNoSettings();
    void startMinimized();
    void failedProbeResetsFolderAndEnds_data();
    void failedProbeResetsFolderAndEnds();
    void workingProbeKeepsFolder();
    void defaultDatabaseOnlyOnFirstRun_data();
    void defaultDatabaseOnlyOnFirstRun();
    void defaultDatabaseFolder_data();
    void defaultDatabaseFolder();
    void autoSaveRestored_data();
    void autoSaveRestored();
    void autoSaveButtonsWriteAndRemove();
    void closeIsRefused();
    void exitEndsTheProgram_data();
    void exitEndsTheProgram();
    void registryKeepsOneWindow();
    void buttonsOpenTheirWindowOnce_data();
    void buttonsOpenTheirWindowOnce();

private:
    std::unique_ptr<TestEnvironment> m_env;
    // The code passed to the end handler, with -1 meaning that the program was not asked to end.
    // The tests expect 0 after Exit and 1 after a failed start-up probe.
    int m_ended = -1;
};

void TestMainMenu::init() {
    m_env = std::make_unique<TestEnvironment>();
    m_ended = -1;
    // The handler only records the code, so the test function carries on after the program has
    // asked to end and can check what was left behind.
    Program::setEndHandler([this](int code) { m_ended = code; });
}

void TestMainMenu::cleanup() {
    // Destroys the environment before the next init() builds one. Assigning over a live pointer
    // there would construct the new environment while the old one still existed.
    m_env.reset();
}

// Looks at the menu bar as the constructor leaves it; start() is not called, so no setting or
// database plays a part.
void TestMainMenu::menus() {
    MainMenu menu;
    QCOMPARE(menu.windowTitle(), QStringLiteral("Brelvane 2.1 - https://www.example.com"));
    QStringList titles;
    for (QAction* a : menu.menuBar()->actions())
        titles.append(a->text());
    QCOMPARE(titles, (QStringList{"File", "Options", "Help"}));
    // Turns a menu into one string per entry, "objectName=text" or "-" for a separator. A single
    // comparison then fixes the order, the names other code looks up and the captions, including
    // the & that marks a shortcut letter.
    auto captions = [&](const char* name) {
        QStringList out;
        for (QAction* a : menu.findChild<QMenu*>(QLatin1String(name))->actions())
            out.append(a->isSeparator() ? QStringLiteral("-") : a->objectName() + QLatin1Char('=') + a->text());
        return out;
    };
    QCOMPARE(captions("FileM"), (QStringList{"HelpM=Help", "AboutMMMMM=About", "SuggestionsM=Suggestions?",
                                             "FindM=Find...", "ImportCustomersM=Import Customers...",
                                             "ImportEarlierProgramM=Import from the Earlier Program...",
                                             "UndoLastImportM=Undo Last Import", "ExportM=Export...", "-",
                                             "RecentlyDeletedM=Recently Deleted...", "BackUpNowM=Back Up Now",
                                             "RestoreFromBackupM=Restore from Backup...",
                                             "CheckDatabaseM=Check Database", "-", "ExitM=E&xit"}));
    QCOMPARE(captions("OptionsM"), (QStringList{"RunMinimizedatStartup=Run Minimized at Startup",
                                                "Runwhencomputestarts=Run when computer starts"}));
    QCOMPARE(captions("HelpMMMM"), (QStringList{"HelpMMMMM=Help", "AboutMMMM=About"}));
}

void TestMainMenu::startWithNoSettings() {
    // An empty program folder is needed here: a database standing in that folder would be used in
    // place of the default folder expected below.
    QTemporaryDir programFolder;
    Session::setProgramFolderForTesting(programFolder.path());
    const QString defaultFolder = m_env->dataHome() + QStringLiteral("/Brelvane");
    MainMenu menu;
    QVERIFY(menu.start());
    QVERIFY(menu.isVisible());
    QCOMPARE(menu.pos(), QPoint(twips(100), twips(100)));
    QCOMPARE(Session::instance().fontSizeSetting, qint16(8));
    QCOMPARE(Session::instance().databaseFolder, defaultFolder);
    QCOMPARE(menu.findChild<QLineEdit*>("Text1")->text(), QStringLiteral("8"));
    // Option2 is the "off" half of the auto-save pair, so it is checked when nothing is stored.
    QVERIFY(menu.findChild<QRadioButton*>("Option2")->isChecked());
    QVERIFY(!menu.findChild<QAction*>("RunMinimizedatStartup")->isChecked());
    QVERIFY(!menu.autoSaveOn());
    QVERIFY(!QFile::exists(defaultFolder)); // no database access at start-up
    QVERIFY(Prompt::shown().isEmpty());
}

void TestMainMenu::startMinimized() {
    // Both options must be stored before start(), which reads them. FontSize has nothing to do
    // with minimizing; it shows that start() still applies the remaining settings when it hides
    // the window.
    SettingsStore::instance().setOption("RunMinimizedatStartup", "True");
    SettingsStore::instance().setOption("FontSize", "11");
    TrayIcon::setAvailableForTesting(true);
    MainMenu menu;
    const bool started = menu.start();
    // The override is global, so it is lifted before the first QVERIFY. A failing QVERIFY returns
    // from the function at once and would otherwise leave the pretended tray in place for later
    // tests; that is also why the result of start() is kept in a variable.
    TrayIcon::setAvailableForTesting(std::nullopt);
    QVERIFY(started);
    QVERIFY(!menu.isVisible());
    QVERIFY(menu.trayIcon());
    QVERIFY(menu.trayIcon()->isShown());
    QCOMPARE(menu.trayIcon()->tip(), QStringLiteral("Brelvane 4.1 - https://www.example.com"));
    QCOMPARE(Session::instance().fontSizeSetting, qint16(11)); // the later steps ran all the same
}

void TestMainMenu::failedProbeResetsFolderAndEnds_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("descriptionPart");
    QTest::newRow("folder without database") << "no file"
                                             << "does not exist";
    QTest::newRow("missing folder") << "no folder"
                                    << "does not exist or cannot be reached";
    QTest::newRow("wrong password") << "password"
                                    << "password";
}

// Each row makes the probe fail in another way, and the result has to be the same: start() returns
// false, the end code is 1, one message is shown, and DBPath is forgotten so that the next start
// uses the default folder.
void TestMainMenu::failedProbeResetsFolderAndEnds() {
    QFETCH(QString, fault);
    QFETCH(QString, descriptionPart);
    QTemporaryDir empty;
    // Begins as the working database folder. Only the password row keeps it, so that the password
    // is the one thing wrong there; the other rows replace it with an empty folder or with a path
    // that does not exist inside one.
    QString folder = m_env->databaseFolder();
    if (fault == "no file")
        folder = empty.path();
    else if (fault == "no folder")
        folder = empty.path() + QStringLiteral("/gone");
    else if (TestEnvironment::isServer())
        m_env->setServerPassword(QString()); // the server never gets the database password: here it gets none
    else
        SettingsStore::instance().setOption("DBPassword", "wrong");
    SettingsStore::instance().setOption("DBPath", folder);

    MainMenu menu;
    QVERIFY(!menu.start());
    QCOMPARE(m_ended, 1);
    QVERIFY(!menu.isVisible());
    QCOMPARE(Prompt::shown().size(), 1);
    const QString text = Prompt::shown().first();
    QVERIFY2(text.endsWith(QStringLiteral("\nDB Location is reset back to default location")), qPrintable(text));
    QVERIFY2(text.contains(descriptionPart), qPrintable(text));
    // The message carries the error description from the database layer, which must not bring the
    // password along.
    QVERIFY(!text.contains(TestEnvironment::password()));
    QCOMPARE(options("DBPath"), QStringLiteral("<missing>"));
    // Reads the file itself, because the store could report the key as missing while the file
    // still held it for the next start.
    QFile file(SettingsStore::instance().filePath("Brelvane 2.1"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("DBPath"));
}

// The counterpart of the failing probe: a folder that opens is taken over into the Session, its
// setting stays, and the end handler is not called.
void TestMainMenu::workingProbeKeepsFolder() {
    SettingsStore::instance().setOption("DBPath", m_env->databaseFolder());
    MainMenu menu;
    QVERIFY(menu.start());
    QCOMPARE(m_ended, -1);
    QCOMPARE(Session::instance().databaseFolder, m_env->databaseFolder());
    QCOMPARE(options("DBPath"), m_env->databaseFolder());
}

// The history column says what happened to DBPath before the list is opened, and created whether a
// new database may then appear in the default folder. Only the row in which no folder was ever set
// allows it.
void TestMainMenu::defaultDatabaseOnlyOnFirstRun_data() {
    QTest::addColumn<QString>("history");
    QTest::addColumn<bool>("created");
    QTest::newRow("first run of a new installation") << "none" << true;
    QTest::newRow("folder forgotten by the start-up check") << "failed check" << false;
    QTest::newRow("OK on an empty Network box") << "emptied" << false;
    QTest::newRow("a folder typed, then emptied in the same run") << "typed then emptied" << false;
}

// The user's data folder gets a new empty database only while no folder was ever configured; otherwise a
// list opened there reports the missing database (or its missing folder), naming it, and creates nothing.
void TestMainMenu::defaultDatabaseOnlyOnFirstRun() {
    QFETCH(QString, history);
    QFETCH(bool, created);
    QTemporaryDir programFolder;
    QTemporaryDir share;
    Session::setProgramFolderForTesting(programFolder.path());
    const QString defaultFolder = m_env->dataHome() + QStringLiteral("/Brelvane");
    const QString defaultDatabase = defaultFolder + QStringLiteral("/Brelvanedb.mdb");

    if (history == "failed check") {
        // The shared folder is not mounted yet at this start: the check forgets it and the program ends.
        SettingsStore::instance().setOption("DBPath", share.path() + QStringLiteral("/not-mounted"));
        // Lives only in this block, so the first start's window is gone before the second MainMenu
        // is built.
        MainMenu first;
        QVERIFY(!first.start());
        QCOMPARE(m_ended, 1);
        QCOMPARE(options("DBPath"), QStringLiteral("<missing>"));
        // Forgets the 1 from the first start; the last check of this test expects -1 for the
        // second one.
        m_ended = -1;
    } else if (history == "emptied") {
        // A working folder, so that the probe in start() succeeds and the box can be emptied
        // afterwards.
        SettingsStore::instance().setOption("DBPath", m_env->databaseFolder());
    }
    // Writes the settings out before the Session is reset, since the second start has only the
    // stored settings to go by.
    SettingsStore::instance().sync();
    Session::instance().reset(); // the next start

    MainMenu menu;
    QVERIFY(menu.start());
    // Does what a user does: opens the Network panel, fills its box and presses OK. The "typed
    // then emptied" row goes through it twice, first with a folder and then with an empty text.
    const auto setNetwork = [&menu](const QString& folder) {
        QTest::mouseClick(menu.findChild<QPushButton*>("Command12"), Qt::LeftButton);
        menu.findChild<QLineEdit*>("Text2")->setText(folder);
        QTest::mouseClick(menu.findChild<QPushButton*>("Command21"), Qt::LeftButton);
    };
    if (history == "typed then emptied")
        setNetwork(share.path());
    if (history == "emptied" || history == "typed then emptied") {
        setNetwork(QString());
        // Stored as empty, not removed. This differs from a first run, where the key is absent,
        // although the Session points at the default folder in both cases.
        QCOMPARE(options("DBPath"), QString());
    }
    QCOMPARE(Session::instance().databaseFolder, defaultFolder);
    // Drops the message of the failed first start, so that the count of 1 below covers the list
    // alone.
    Prompt::clearShown();

    QTest::mouseClick(menu.findChild<QPushButton*>("Command3"), Qt::LeftButton); // "Cutomer List"
    QWidget* list = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("FormCustomers"))
            list = w;
    QVERIFY(list);
    // Has to succeed in the failing rows too: a fill that ends with an error counts as finished,
    // and its message can then be checked.
    QVERIFY(waitForFill(list->findChild<RecordGrid*>()));
    QCOMPARE(QFile::exists(defaultDatabase), created);
    if (created) {
        QVERIFY2(Prompt::shown().isEmpty(), qPrintable(Prompt::shown().join('\n')));
        return;
    }
    QCOMPARE(Prompt::shown().size(), 1);
    // The message shows the folder with the platform's own separators, so the expected text is
    // converted in the same way.
    QVERIFY2(Prompt::shown().first().contains(QDir::toNativeSeparators(defaultFolder)),
             qPrintable(Prompt::shown().first()));
    QCOMPARE(m_ended, -1); // reported; the user can set "Network" again
}

void TestMainMenu::defaultDatabaseFolder_data() {
    QTest::addColumn<QString>("place");
    QTest::newRow("XDG_DATA_HOME set") << "data home";
    QTest::newRow("XDG_DATA_HOME unset") << "home";
    QTest::newRow("database already in the program's folder") << "program folder";
}

// With no folder configured, the database lives in the user's data folder, which is made readable by its owner
// only; a database that already stands in the program's own folder stays in use there.
void TestMainMenu::defaultDatabaseFolder() {
    QFETCH(QString, place);
    QTemporaryDir programFolder;
    QTemporaryDir home;
    Session::setProgramFolderForTesting(programFolder.path());
    const QByteArray savedHome = qgetenv("HOME");
    // Set in every row, so that the one without XDG_DATA_HOME falls back to .local/share inside
    // this temporary folder and not in the real home of whoever runs the tests.
    qputenv("HOME", QFile::encodeName(home.path()));
    QString expected = m_env->dataHome() + QStringLiteral("/Brelvane");
    if (place == "home") {
        qunsetenv("XDG_DATA_HOME");
        expected = home.path() + QStringLiteral("/.local/share/Brelvane");
    } else if (place == "program folder") {
        // Opening a connection on the program folder puts a database there before the menu starts.
        // The Connection is a temporary and is gone at the end of its statement, so it does not
        // hold the file while the menu uses it.
        ConnectionSettings earlier = m_env->connectionSettings(true);
        earlier.target = programFolder.path();
        Connection(earlier).open();
        expected = QDir::cleanPath(programFolder.path());
    }

    MainMenu menu;
    QVERIFY(menu.start());
    QTest::mouseClick(menu.findChild<QPushButton*>("Command3"), Qt::LeftButton); // "Cutomer List"
    QWidget* list = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("FormCustomers"))
            list = w;
    const bool filled = list && waitForFill(list->findChild<RecordGrid*>());
    // HOME is put back before the remaining checks, as each of them may return from the function;
    // the outcome of the fill waits in filled until then.
    qputenv("HOME", savedHome);
    QVERIFY(filled);
    QVERIFY2(Prompt::shown().isEmpty(), qPrintable(Prompt::shown().join('\n')));
    QCOMPARE(Session::instance().databaseFolder, expected);
    QVERIFY(QFile::exists(expected + QStringLiteral("/Brelvanedb.mdb")));
    // The XDG folder may appear only in the row that uses it; the other two rows must leave no
    // stray folder behind.
    QCOMPARE(QFileInfo::exists(m_env->dataHome() + QStringLiteral("/Brelvane")), place == "data home");
    // Masks out the owner's bits and expects nothing to remain for group and others. The program
    // folder is left out because the program did not create it.
    if (place != "program folder")
        QCOMPARE(QFile::permissions(expected) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                 QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());
}

void TestMainMenu::autoSaveRestored_data() {
    // Only the stored text "1" switches auto-save on; "2" and "yes" count as off, just as a
    // missing value does.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("on");
    QTest::newRow("one") << "1" << true;
    QTest::newRow("two") << "2" << false;
    QTest::newRow("text") << "yes" << false;
    QTest::newRow("none") << "" << false;
}

void TestMainMenu::autoSaveRestored() {
    QFETCH(QString, stored);
    QFETCH(bool, on);
    // The empty row writes no key at all. The others write it as "autosave" while the check below
    // reads "AutoSave", so the test also requires that the case of a key makes no difference.
    if (!stored.isEmpty())
        SettingsStore::instance().write("Brelvane", "AS", "autosave", stored);
    MainMenu menu;
    QVERIFY(menu.start());
    QCOMPARE(menu.autoSaveOn(), on);
    QCOMPARE(menu.findChild<QRadioButton*>("Option2")->isChecked(), !on);
    // Restoring the choice writes nothing.
    QCOMPARE(SettingsStore::instance().read("Brelvane", "AS", "AutoSave", "<missing>"),
             stored.isEmpty() ? QStringLiteral("<missing>") : stored);
}

void TestMainMenu::autoSaveButtonsWriteAndRemove() {
    MainMenu menu;
    QVERIFY(menu.start());
    // Stands for a text kept by auto-save in the same section. Choosing Option2 must remove it
    // together with the switch itself, which the last two checks show by getting the fallback
    // "gone".
    SettingsStore::instance().write("Brelvane", "AS", "qqqqText1-0", "ab");
    QTest::mouseClick(menu.findChild<QRadioButton*>("Option1"), Qt::LeftButton);
    QVERIFY(menu.autoSaveOn());
    QCOMPARE(SettingsStore::instance().read("Brelvane", "AS", "AUTOSAVE"), QStringLiteral("1"));
    QTest::mouseClick(menu.findChild<QRadioButton*>("Option2"), Qt::LeftButton);
    QVERIFY(!menu.autoSaveOn());
    QCOMPARE(SettingsStore::instance().read("Brelvane", "AS", "AUTOSAVE", "gone"), QStringLiteral("gone"));
    QCOMPARE(SettingsStore::instance().read("Brelvane", "AS", "qqqqText1-0", "gone"), QStringLiteral("gone"));
}

// close() returns false when the window ignores the close event. The window stays open and the end
// handler is not called, so closing the menu is no way out of the program; the Exit button and the
// menu entry are.
void TestMainMenu::closeIsRefused() {
    MainMenu menu;
    QVERIFY(menu.start());
    QVERIFY(!menu.close());
    QVERIFY(menu.isVisible());
    QCOMPARE(m_ended, -1);
}

void TestMainMenu::exitEndsTheProgram_data() {
    QTest::addColumn<bool>("viaMenu");
    QTest::newRow("Exit button") << false;
    QTest::newRow("File menu E&xit") << true;
}

void TestMainMenu::exitEndsTheProgram() {
    QFETCH(bool, viaMenu);
    MainMenu menu;
    QVERIFY(menu.start());
    // Opens a second window first, so that leaving is tried while the menu is not the only window
    // open.
    WindowRegistry::instance().show<CountingWindow>();
    if (viaMenu)
        menu.findChild<QAction*>("ExitM")->trigger();
    else
        QTest::mouseClick(menu.findChild<QPushButton*>("Command9"), Qt::LeftButton);
    QCOMPARE(m_ended, 0);
}

void TestMainMenu::registryKeepsOneWindow() {
    // exitEndsTheProgram() shows this window type too and leaves its load in the count, so
    // counting starts afresh here.
    CountingWindow::loads = 0;
    auto& registry = WindowRegistry::instance();
    // find() only looks and never opens a window, unlike show() and window(). It can therefore be
    // used before and after to ask whether one exists.
    QVERIFY(!registry.find<CountingWindow>());
    CountingWindow* first = registry.show<CountingWindow>();
    CountingWindow* again = registry.show<CountingWindow>();
    QCOMPARE(first, again);
    QCOMPARE(CountingWindow::loads, 1);
    QVERIFY(first->isVisible());
    first->close(); // destroyed on close
    // Closing only posts the deletion, and no event loop runs at this point. Delivering the posted
    // deletions by hand makes the window really go, so that find() can be expected to return null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!registry.find<CountingWindow>());
    // Touching a closed window opens it again.
    CountingWindow* reopened = registry.window<CountingWindow>();
    QVERIFY(reopened);
    // One load from the first show() and one from the reopening; the second show() returned the
    // existing window and added none.
    QCOMPARE(CountingWindow::loads, 2);
}

// Pairs the object name of a button with that of the window it opens; the row names are only
// labels in the test output.
void TestMainMenu::buttonsOpenTheirWindowOnce_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("window");
    QTest::newRow("Lead") << "Command10"
                          << "FormQuickLead";
    QTest::newRow("Customer Contact") << "Command1"
                                      << "FormCustomerInfo";
    QTest::newRow("Cutomer Notes") << "Command2"
                                   << "FormNoteInfo";
    QTest::newRow("Lead List") << "Command15"
                               << "FormLeads";
    QTest::newRow("Cutomer List") << "Command3"
                                  << "FormCustomers";
    QTest::newRow("Notes List") << "Command5"
                                << "FormNotes";
}

void TestMainMenu::buttonsOpenTheirWindowOnce() {
    QFETCH(QString, button);
    QFETCH(QString, window);
    SettingsStore::instance().setOption("DBPath", m_env->databaseFolder()); // the test's own database
    MainMenu menu;
    QVERIFY(menu.start());
    // Counts afresh on every call. Hidden windows are left out, so the numbers 0, 1 and 1 below
    // mean windows the user can see, and a second window from the second click would give 2.
    auto windowsNamed = [&] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += w->objectName() == window && w->isVisible() ? 1 : 0;
        return n;
    };
    QCOMPARE(windowsNamed(), 0);
    QTest::mouseClick(menu.findChild<QPushButton*>(button), Qt::LeftButton);
    QCOMPARE(windowsNamed(), 1);
    QTest::mouseClick(menu.findChild<QPushButton*>(button), Qt::LeftButton);
    QCOMPARE(windowsNamed(), 1);
    QVERIFY(Prompt::shown().isEmpty()); // every window opened on the test database without a failure
}

// The moc file is included after this because classes with Q_OBJECT are defined in this source
// file; without it their meta-object code would be missing at link time.
QTEST_MAIN(TestMainMenu)
#include "tst_mainmenu.moc"
