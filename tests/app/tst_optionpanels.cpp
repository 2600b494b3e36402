/*
 * Works the Network and Font panels of the main menu as a user does, with clicks and typed keys,
 * and compares OK with Cancel. Every test and data row gets a new environment and a started
 * MainMenu from init(). A value confirmed with OK has to agree in several places: the text box,
 * the Session, the settings store and the settings file on disk. For server addresses, a fake
 * PostgreSQL server also records what a connection made from the Session really sends.
 */
#include "app/MainMenu.h"
#include "data/DatabaseError.h"
#include "kit/Prompt.h"
#include "kit/Twips.h"
#include "settings/ServerPassword.h"
#include "settings/Session.h"
#include "settings/SettingsStore.h"
#include "support/FakePgServer.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

using namespace bv;
using bv::test::TestEnvironment;

namespace {

// Asks the program's shared store, which may hold a value not yet written to the file;
// storedOnDisk() covers the file.
QString option(const QString& key) {
    return SettingsStore::instance().option(key, QStringLiteral("<missing>"));
}

// The value as it lies in the settings file, read by a store of its own.
QString storedOnDisk(const QString& key) {
    // Pending changes are flushed first, otherwise the file could still lack a value that was just
    // set.
    SettingsStore::instance().sync();
    QSettings file(SettingsStore::instance().filePath(QStringLiteral("Brelvane 2.1")), QSettings::IniFormat);
    return file.value(QStringLiteral("Options1/") + key, QStringLiteral("<missing>")).toString();
}

} // namespace

class TestOptionPanels : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void networkCancelRestoresHeight();
    void networkTwiceRestoresPanelHeight();
    void networkOkStoresFolderAsTyped_data();
    void networkOkStoresFolderAsTyped();
    void serverAddressWithoutKeychain_data();
    void serverAddressWithoutKeychain();
    void fontOk_data();
    void fontOk();
    void fontCancelKeepsTextOnly();
    void panelsInFrontOfMainFrame();

private:
    void click(const char* name) { QTest::mouseClick(m_menu->findChild<QPushButton*>(name), Qt::LeftButton); }
    QGroupBox* panel(const char* name) { return m_menu->findChild<QGroupBox*>(name); }
    QLineEdit* box(const char* name) { return m_menu->findChild<QLineEdit*>(name); }
    // Uses key events instead of setText(), so the box handles the text as it would a user's. The
    // explicit Delete is needed for the empty rows: keyClicks() with no text sends nothing and
    // would leave the old content.
    void type(const char* name, const QString& text) {
        QLineEdit* b = box(name);
        b->selectAll();
        QTest::keyClick(b, Qt::Key_Delete);
        QTest::keyClicks(b, text);
        QCOMPARE(b->text(), text);
    }

    std::unique_ptr<TestEnvironment> m_env;
    // Declared after m_env, so it is also destroyed first if cleanup() has not run; the menu
    // relies on the environment's settings.
    std::unique_ptr<MainMenu> m_menu;
};

void TestOptionPanels::init() {
    m_env = std::make_unique<TestEnvironment>();
    m_menu = std::make_unique<MainMenu>();
    QVERIFY(m_menu->start());
}

void TestOptionPanels::cleanup() {
    // The menu goes before the environment it was started in.
    m_menu.reset();
    m_env.reset();
}

// Opening the panel enlarges the window from 3510 to 4170 twips and keeps the old height as text
// in the Tag property of the Cancel button, Command20. Cancel sets the height back from there and
// stores no folder.
void TestOptionPanels::networkCancelRestoresHeight() {
    m_menu->setHeightTwips(3510);
    // The height is also noted in pixels, so that a rounding loss on the way through twips and
    // back would show.
    const int pixelsBefore = m_menu->height();
    QVERIFY(!panel("Frame5")->isVisible());
    click("Command12");
    QVERIFY(panel("Frame5")->isVisible());
    QCOMPARE(m_menu->heightTwips(), 4170);
    QCOMPARE(m_menu->findChild<QPushButton*>("Command20")->property("Tag").toString(), QStringLiteral("3510"));
    click("Command20");
    QVERIFY(!panel("Frame5")->isVisible());
    QCOMPARE(m_menu->height(), pixelsBefore);
    QCOMPARE(option("DBPath"), QStringLiteral("<missing>"));
    QVERIFY(Prompt::shown().isEmpty());
}

// The second click on Command12 finds the window already at 4170 twips and notes that as the
// height to go back to. Cancel therefore returns to 4170 and not to the height before the first
// click.
void TestOptionPanels::networkTwiceRestoresPanelHeight() {
    click("Command12");
    click("Command12");
    click("Command20");
    QCOMPARE(m_menu->heightTwips(), 4170);
}

void TestOptionPanels::networkOkStoresFolderAsTyped_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("folder") << "/srv/shared/brelvane";
    QTest::newRow("blanks and trailing separator") << "  /srv/shared folder/ ";
    // A raw string, so the backslashes stand as typed. The INI format escapes them in the file,
    // which makes this row a check of the round trip as well.
    QTest::newRow("network share") << R"(\\server\share\brelvane\)";
    QTest::newRow("empty") << "";
}

void TestOptionPanels::networkOkStoresFolderAsTyped() {
    QFETCH(QString, typed);
    // A value that no row types, so the Session can only match the expectation below if OK has
    // replaced it.
    Session::instance().databaseFolder = QStringLiteral("/folder/before");
    click("Command12");
    type("Text2", typed);
    click("Command21");
    QVERIFY(!panel("Frame5")->isVisible());
    // OK hides the panel but keeps the enlarged height; only Cancel goes back to the earlier one.
    QCOMPARE(m_menu->heightTwips(), 4170);
    QCOMPARE(option("DBPath"), typed);
    QCOMPARE(storedOnDisk("DBPath"), typed);
    // An empty box is stored as an empty DBPath, while the Session gets the default folder in its
    // place. Any other text is used unchanged, blanks and trailing separator included.
    const QString expected = typed.isEmpty() ? Session::defaultDatabaseFolder() : typed;
    QCOMPARE(Session::instance().databaseFolder, expected);
    // Windows that set up their connection from now on look there.
    QCOMPARE(Session::instance().connectionSettings().target, expected);
    // The box keeps the text for the next opening.
    click("Command12");
    QCOMPARE(box("Text2")->text(), typed);
    QVERIFY(Prompt::shown().isEmpty());
}

// A password can be typed before the host or as a parameter. Both must vanish from the stored
// address: "brel:typed-Secret@" is kept as "brel@", and "&password=typed-Secret" is cut while
// "?sslmode=disable" stays.
void TestOptionPanels::serverAddressWithoutKeychain_data() {
    QTest::addColumn<QString>("userInfo");
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QString>("kept"); // the parameters of the address kept in DBPath
    QTest::addColumn<bool>("told");    // whether the user is told that the password was not kept
    QTest::newRow("no password") << "brel@"
                                 << "?sslmode=disable"
                                 << "?sslmode=disable" << false;
    QTest::newRow("password before the host") << "brel:typed-Secret@"
                                              << "?sslmode=disable"
                                              << "?sslmode=disable" << true;
    QTest::newRow("password parameter") << "brel@"
                                        << "?sslmode=disable&password=typed-Secret"
                                        << "?sslmode=disable" << true;
}

// Without a keychain, a password typed into the server's address is kept nowhere, and the user is told; the
// server then gets no password at all: neither the typed one nor the database password (DBPassword).
void TestOptionPanels::serverAddressWithoutKeychain() {
    QFETCH(QString, userInfo);
    QFETCH(QString, parameters);
    QFETCH(QString, kept);
    QFETCH(bool, told);
    bv::test::FakePgServer server;
    // Built by the same server object as the typed address, so the two can differ only in the user
    // part and the parameters.
    const QString stored = server.address(QStringLiteral("brel@"), kept);
    click("Command12");
    type("Text2", server.address(userInfo, parameters));
    click("Command21");
    QCOMPARE(option("DBPath"), stored);
    QCOMPARE(storedOnDisk("DBPath"), stored);
    QCOMPARE(Session::instance().databaseFolder, stored);
    QCOMPARE(box("Text2")->text(), stored);
    QCOMPARE(Prompt::shown(), told ? QStringList{ServerPassword::notKeptText()} : QStringList());
    // Both settings files are searched for a part of the typed password, whatever key it might
    // have been written under.
    for (const QString& application : {QStringLiteral("Brelvane 2.1"), QStringLiteral("Brelvane")}) {
        QFile file(SettingsStore::instance().filePath(application));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("Secret"));
    }

    Connection connection(Session::instance().connectionSettings());
    // The login is expected to fail; what counts is what the server has seen by then.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, connection.open());
    QCOMPARE(server.passwordsReceived(), QStringList());
    // Shows that the connection did reach the server. Without this, the empty list of passwords
    // would also pass if nothing had ever connected.
    QCOMPARE(server.loginsRequested(), 1);
}

void TestOptionPanels::fontOk_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("boxAfter");
    QTest::addColumn<int>("size");
    QTest::newRow("whole number") << "12"
                                  << "12" << 12;
    QTest::newRow("not a number") << "abc"
                                  << "8" << 8;
    QTest::newRow("empty") << ""
                           << "8" << 8;
    QTest::newRow("half rounds down to even") << "10.5"
                                              << "10.5" << 10;
    QTest::newRow("half rounds up to even") << "11.5"
                                            << "11.5" << 12;
    QTest::newRow("fraction") << "9.7"
                              << "9.7" << 10;
    QTest::newRow("exponent") << "1e1"
                              << "1e1" << 10;
    QTest::newRow("negative accepted") << "-3"
                                       << "-3" << -3;
    QTest::newRow("largest") << "32767"
                             << "32767" << 32767;
    QTest::newRow("beyond 16 bits") << "32768"
                                    << "8" << 8;
    QTest::newRow("far beyond") << "1e300"
                                << "8" << 8;
    QTest::newRow("comma") << "10,5"
                           << "8" << 8;
    QTest::newRow("not finite") << "inf"
                                << "8" << 8;
}

void TestOptionPanels::fontOk() {
    QFETCH(QString, typed);
    QFETCH(QString, boxAfter);
    QFETCH(int, size);
    click("Command14");
    QVERIFY(panel("Frame8")->isVisible());
    type("Text1", typed);
    // Taken with the panel open, so the later comparison shows that OK itself leaves the window
    // height alone.
    const int heightBefore = m_menu->height();
    click("Command22");
    QVERIFY(!panel("Frame8")->isVisible());
    QCOMPARE(box("Text1")->text(), boxAfter);
    QCOMPARE(Session::instance().fontSizeSetting, qint16(size));
    QCOMPARE(option("FontSize"), QString::number(size));
    QCOMPARE(storedOnDisk("FontSize"), QString::number(size));
    QCOMPARE(m_menu->height(), heightBefore);
    QVERIFY(Prompt::shown().isEmpty());
}

// Cancel discards the size but not the text: 13 is still in the box at the next opening, while the
// Session stays at 8 and FontSize is never written. Unlike the Network panel, this one does not
// change the window height.
void TestOptionPanels::fontCancelKeepsTextOnly() {
    const int heightBefore = m_menu->height();
    click("Command14");
    QVERIFY(panel("Frame8")->isVisible());
    QCOMPARE(m_menu->height(), heightBefore);
    type("Text1", QStringLiteral("13"));
    click("Command23");
    QVERIFY(!panel("Frame8")->isVisible());
    QCOMPARE(option("FontSize"), QStringLiteral("<missing>"));
    QCOMPARE(Session::instance().fontSizeSetting, qint16(8));
    click("Command14");
    QCOMPARE(box("Text1")->text(), QStringLiteral("13"));
}

void TestOptionPanels::panelsInFrontOfMainFrame() {
    QWidget* client = m_menu->centralWidget();
    // The Font panel is not closed before the Network panel is opened, so the second round also
    // checks the order with both buttons already used.
    for (const char* button : {"Command14", "Command12"}) {
        click(button);
        // Wrapping the literal in a QByteArray compares the text; two plain char pointers would be
        // compared by address.
        QGroupBox* shown = panel(button == QByteArray("Command14") ? "Frame8" : "Frame5");
        // A point inside the frame near its lower left corner, 2 pixels in and 3 up from the
        // bottom edge: for a height of 100 that is row 97 of 0 to 99. childAt() returns the
        // topmost visible widget there, so a main frame lying in front would be hit instead.
        const QPoint inside = shown->geometry().topLeft() + QPoint(2, shown->height() - 3);
        QWidget* hit = client->childAt(inside);
        QVERIFY(hit);
        QVERIFY2(hit == shown || shown->isAncestorOf(hit), qPrintable(hit->objectName()));
    }
}

QTEST_MAIN(TestOptionPanels)
#include "tst_optionpanels.moc"
