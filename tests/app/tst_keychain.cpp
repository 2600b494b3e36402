/*
 * Checks which password the program uses and where it keeps one: a keychain entry goes before the
 * DBPassword setting, and a server is sent only what is kept under its own entry. FakePgServer
 * records the passwords it receives, so the server tests expect the connection to fail and then
 * look at that record. Keychain remembers its answers, so forgetAnswers() has to come before a
 * check of what was really stored. The keychain outlives each test, which is why entries are
 * removed by hand.
 */
#include "app/MainMenu.h"
#include "data/DatabaseError.h"
#include "data/PgAddress.h"
#include "kit/Prompt.h"
#include "settings/DatabasePassword.h"
#include "settings/Keychain.h"
#include "settings/ServerPassword.h"
#include "settings/Session.h"
#include "settings/SettingsStore.h"
#include "support/FakePgServer.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace bv;
using bv::test::TestEnvironment;

// The database password from the desktop's keychain: run by tests/support/with-keyring inside a private
// D-Bus session with a keyring daemon of its own.
class TestKeychain : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void keychainComesBeforeTheSetting();
    void settingIsTheFallback();
    void programOpensTheDatabaseWithTheKeychainPassword();
    void serverGetsOnlyItsOwnEntry_data();
    void serverGetsOnlyItsOwnEntry();
    void passwordTypedIntoNetworkGoesIntoTheKeychain();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

void TestKeychain::init() {
    if (qEnvironmentVariableIsEmpty("BRELVANE_TEST_KEYRING"))
        BV_SKIP_UNLESS_COMPLETE_RUN("no keyring daemon in this session (run through tests/support/with-keyring)");
    m_env = std::make_unique<TestEnvironment>();
    // cleanup() switches this off again, so the keychain is in use only while a test of this class
    // runs.
    DatabasePassword::setKeychainEnabled(true);
    // An entry left from an earlier run would win over the setting and break
    // settingIsTheFallback().
    DatabasePassword::removeFromKeychain();
}

void TestKeychain::cleanup() {
    // m_env is null when init() left early, and then there is no entry of this test to remove.
    if (m_env)
        DatabasePassword::removeFromKeychain();
    DatabasePassword::setKeychainEnabled(false);
    m_env.reset();
}

void TestKeychain::keychainComesBeforeTheSetting() {
    QVERIFY(DatabasePassword::storeInKeychain(QStringLiteral("from-the-keychain")));
    SettingsStore::instance().setOption(QStringLiteral("DBPassword"), QStringLiteral("from-the-settings"));
    QCOMPARE(DatabasePassword::read(), QStringLiteral("from-the-keychain"));
}

void TestKeychain::settingIsTheFallback() {
    SettingsStore::instance().setOption(QStringLiteral("DBPassword"), QStringLiteral("from-the-settings"));
    QCOMPARE(DatabasePassword::read(), QStringLiteral("from-the-settings"));
}

void TestKeychain::programOpensTheDatabaseWithTheKeychainPassword() {
    if (TestEnvironment::isServer())
        QSKIP("the server's password comes from its own configuration");
    // The database was made with the test password; the settings now hold none at all.
    QVERIFY(DatabasePassword::storeInKeychain(TestEnvironment::password()));
    // Removed and synced before the connection is made, so that the keychain is the only source
    // left and the file read below is up to date.
    SettingsStore::instance().removeKey(QLatin1String(SettingsStore::optionsApp),
                                        QLatin1String(SettingsStore::optionsSection), QStringLiteral("DBPassword"));
    SettingsStore::instance().sync();
    Connection c(Session::instance().connectionSettings());
    c.open();
    // The count itself matters little: an answer at all shows that the database opened with the
    // keychain's password.
    QCOMPARE(c.query(Statement("select count(*) from ContactInfo")).value(0), QStringLiteral("0"));
    QFile settings(SettingsStore::instance().filePath(QLatin1String(SettingsStore::optionsApp)));
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY(!settings.readAll().contains(TestEnvironment::password().toUtf8()));
}

void TestKeychain::serverGetsOnlyItsOwnEntry_data() {
    QTest::addColumn<bool>("serverEntry");
    QTest::addColumn<QStringList>("received");
    QTest::newRow("an entry for the server") << true << QStringList{"server-Secret"};
    QTest::newRow("no entry for the server") << false << QStringList();
}

// The keychain holds the database password (DBPassword) and, where the user kept one, the server's own password
// under the server's entry: the server gets its own, never the database password.
void TestKeychain::serverGetsOnlyItsOwnEntry() {
    QFETCH(bool, serverEntry);
    QFETCH(QStringList, received);
    bv::test::FakePgServer server;
    const QString address = server.address(QStringLiteral("brel@"), QStringLiteral("?sslmode=disable"));
    // Stored in both cases, as the password that must not turn up at the server. Without it the
    // case with no server entry would prove nothing.
    QVERIFY(DatabasePassword::storeInKeychain(QStringLiteral("from-the-keychain")));
    if (serverEntry)
        QVERIFY(ServerPassword::store(address, QStringLiteral("server-Secret")));
    Keychain::forgetAnswers(); // read back from the keychain itself
    Session::instance().databaseFolder = address;
    const ConnectionSettings settings = Session::instance().connectionSettings();
    // The settings carry no password for a server, not even when one is kept for it.
    QCOMPARE(settings.password, QString());
    Connection connection(settings);
    // Opening fails in both cases; what counts is which passwords had arrived by then.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, connection.open());
    QCOMPARE(server.passwordsReceived(), received);
    // cleanup() removes only the database password, so the server's entry has to go here.
    ServerPassword::remove(address);
}

void TestKeychain::passwordTypedIntoNetworkGoesIntoTheKeychain() {
    bv::test::FakePgServer server;
    const QString typed = server.address(QStringLiteral("brel:typed-Secret@"), QStringLiteral("?sslmode=disable"));
    // The typed address without its password: the form expected in the setting and in the field.
    const QString kept = server.address(QStringLiteral("brel@"), QStringLiteral("?sslmode=disable"));
    MainMenu menu;
    QVERIFY(menu.start());
    QTest::mouseClick(menu.findChild<QPushButton*>("Command12"), Qt::LeftButton);
    menu.findChild<QLineEdit*>("Text2")->setText(typed);
    QTest::mouseClick(menu.findChild<QPushButton*>("Command21"), Qt::LeftButton);
    // No message was shown, so the address was accepted without a question or an error.
    QCOMPARE(Prompt::shown(), QStringList());
    QCOMPARE(SettingsStore::instance().option(QStringLiteral("DBPath")), kept);
    QCOMPARE(menu.findChild<QLineEdit*>("Text2")->text(), kept);
    Keychain::forgetAnswers();
    // The entry is looked up by the address without the password, the same one the settings hold,
    // so a later start can find it again.
    QCOMPARE(Keychain::read(PgAddress::passwordEntry(kept)), std::optional<QString>(QStringLiteral("typed-Secret")));
    QFile settings(SettingsStore::instance().filePath(QLatin1String(SettingsStore::optionsApp)));
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY(!settings.readAll().contains("typed-Secret"));

    // Closes the circle: the stored address has no password, yet the server receives the typed
    // one, which can now come only from the keychain.
    Connection connection(Session::instance().connectionSettings());
    QVERIFY_THROWS_EXCEPTION(DatabaseError, connection.open());
    QCOMPARE(server.passwordsReceived(), QStringList{"typed-Secret"});
    ServerPassword::remove(kept);
}

QTEST_MAIN(TestKeychain)
#include "tst_keychain.moc"
