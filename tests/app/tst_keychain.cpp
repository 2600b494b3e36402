#include "kit/DatabasePassword.h"
#include "kit/Session.h"
#include "kit/SettingsStore.h"
#include "support/TestEnvironment.h"

#include <QFile>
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

private:
    std::unique_ptr<TestEnvironment> m_env;
};

void TestKeychain::init() {
    if (qEnvironmentVariableIsEmpty("BRELVANE_TEST_KEYRING"))
        BV_SKIP_UNLESS_COMPLETE_RUN("no keyring daemon in this session (run through tests/support/with-keyring)");
    m_env = std::make_unique<TestEnvironment>();
    DatabasePassword::setKeychainEnabled(true);
    DatabasePassword::removeFromKeychain();
}

void TestKeychain::cleanup() {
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
    SettingsStore::instance().removeKey(QLatin1String(SettingsStore::optionsApp),
                                        QLatin1String(SettingsStore::optionsSection), QStringLiteral("DBPassword"));
    SettingsStore::instance().sync();
    Connection c(Session::instance().connectionSettings());
    c.open();
    QCOMPARE(c.query(Statement("select count(*) from ContactInfo")).value(0), QStringLiteral("0"));
    QFile settings(SettingsStore::instance().filePath(QLatin1String(SettingsStore::optionsApp)));
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY(!settings.readAll().contains(TestEnvironment::password().toUtf8()));
}

QTEST_GUILESS_MAIN(TestKeychain)
#include "tst_keychain.moc"
