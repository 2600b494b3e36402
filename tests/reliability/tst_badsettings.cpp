#include "app/MainMenu.h"
#include "customers/CustomerList.h"
#include "kit/Prompt.h"
#include "kit/RecordGrid.h"
#include "kit/WindowRegistry.h"
#include "settings/Session.h"
#include "settings/SettingsStore.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>
#include <QTest>

using namespace bv;
using bv::test::TestEnvironment;

// Settings that someone edited by hand, a damaged settings file or a settings folder that cannot be
// written: the program starts with sensible defaults and says nothing frightening.
class TestBadSettings : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void malformedValues_data();
    void malformedValues();
    void damagedSettingsFile();
    void settingsFolderCannotBeWritten();
    void settingsFileIsAFolder();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

namespace {

// This desktop has its database already: settings that cannot be read do not make a first run, which would ask
// for a new database password.
bool databaseInItsDefaultPlace() {
    QFile database(Session::defaultDatabaseFolder() + QLatin1Char('/') + ConnectionSettings::fileName());
    return QDir().mkpath(Session::defaultDatabaseFolder()) && database.open(QIODevice::WriteOnly);
}

} // namespace

void TestBadSettings::init() {
    m_env = std::make_unique<TestEnvironment>();
}

void TestBadSettings::cleanup() {
    m_env.reset();
}

void TestBadSettings::malformedValues_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<bool>("minimized");
    QTest::addColumn<bool>("autoSave");
    QTest::newRow("font size text") << "FontSize"
                                    << "large" << 8 << false << false;
    QTest::newRow("font size huge") << "FontSize"
                                    << "99999999999999999999" << 8 << false << false;
    QTest::newRow("font size beyond double") << "FontSize"
                                             << "1e400" << 8 << false << false;
    QTest::newRow("font size empty") << "FontSize"
                                     << "" << 8 << false << false;
    QTest::newRow("font size zero") << "FontSize"
                                    << "0" << 0 << false << false;
    QTest::newRow("font size negative") << "FontSize"
                                        << "-12" << -12 << false << false;
    QTest::newRow("minimized text") << "RunMinimizedatStartup"
                                    << "perhaps" << 8 << false << false;
    QTest::newRow("minimized number") << "RunMinimizedatStartup"
                                      << "2" << 8 << true << false;
    QTest::newRow("minimized huge") << "RunMinimizedatStartup"
                                    << "1e999" << 8 << false << false;
    QTest::newRow("auto save text") << "AutoSave"
                                    << "on" << 8 << false << false;
    QTest::newRow("auto save huge") << "AutoSave"
                                    << "4294967297" << 8 << false << false;
    QTest::newRow("auto save one point oh") << "AutoSave"
                                            << "1.0" << 8 << false << true;
}

void TestBadSettings::malformedValues() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, fontSize);
    QFETCH(bool, minimized);
    QFETCH(bool, autoSave);
    auto& store = SettingsStore::instance();
    // The lists open on the test's own database, never on one in the program's folder.
    store.setOption(QStringLiteral("DBPath"), m_env->databaseFolder());
    if (key == QLatin1String("AutoSave"))
        store.writeAutoSave(key, value);
    else
        store.setOption(key, value);

    MainMenu menu;
    QVERIFY(menu.start());
    QCOMPARE(int(Session::instance().fontSizeSetting), fontSize);
    QCOMPARE(menu.findChild<QAction*>("RunMinimizedatStartup")->isChecked(), minimized);
    QCOMPARE(menu.autoSaveOn(), autoSave);

    // A list opens with whatever font size came of it, the desktop's own where none fits.
    CustomerList* list = WindowRegistry::instance().show<CustomerList>();
    QVERIFY(bv::test::waitForFill(list->grid()));
    QVERIFY(list->grid()->font().pointSize() > 0);
    QVERIFY2(Prompt::shown().isEmpty(), qPrintable(Prompt::shown().join('\n')));
}

void TestBadSettings::damagedSettingsFile() {
    auto& store = SettingsStore::instance();
    store.sync();
    for (const char* application : {SettingsStore::optionsApp, SettingsStore::autoSaveApp}) {
        QFile file(store.filePath(QLatin1String(application)));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray garbage;
        for (int i = 0; i < 4096; ++i)
            garbage.append(char((i * 7 + 3) % 256));
        garbage.append("\n[Options1\nFontSize\n=\n[[[\n\x00\xff", 24);
        file.write(garbage);
    }
    store.setRoot(store.root()); // a new run reads the files again
    QVERIFY(databaseInItsDefaultPlace());

    MainMenu menu;
    QVERIFY(menu.start());
    QVERIFY(menu.isVisible());
    QCOMPARE(int(Session::instance().fontSizeSetting), 8);
    QCOMPARE(Session::instance().databaseFolder, Session::defaultDatabaseFolder());
    QVERIFY(!menu.autoSaveOn());
    QVERIFY(Prompt::shown().isEmpty());
    // The options still work.
    QTest::mouseClick(menu.findChild<QRadioButton*>("Option1"), Qt::LeftButton);
    QCOMPARE(store.read("Brelvane", "AS", "AutoSave"), QStringLiteral("1"));
}

void TestBadSettings::settingsFolderCannotBeWritten() {
    // A settings folder that cannot even be made: its place is taken by a file.
    const QString blocker = m_env->scratchFolder() + QStringLiteral("/blocker");
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    SettingsStore::instance().setRoot(blocker + QStringLiteral("/Brelvane"));
    QVERIFY(databaseInItsDefaultPlace());

    MainMenu menu;
    QVERIFY(menu.start());
    QVERIFY(menu.isVisible());
    QCOMPARE(int(Session::instance().fontSizeSetting), 8);
    QTest::mouseClick(menu.findChild<QRadioButton*>("Option1"), Qt::LeftButton);
    QTest::mouseClick(menu.findChild<QRadioButton*>("Option2"), Qt::LeftButton);
    SettingsStore::instance().sync();
    QVERIFY(Prompt::shown().isEmpty());
}

void TestBadSettings::settingsFileIsAFolder() {
    auto& store = SettingsStore::instance();
    store.sync();
    const QString path = store.filePath(QLatin1String(SettingsStore::optionsApp));
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkpath(path + QStringLiteral("/kept")));
    store.setRoot(store.root());
    QVERIFY(databaseInItsDefaultPlace());

    MainMenu menu;
    QVERIFY(menu.start());
    QVERIFY(menu.isVisible());
    QCOMPARE(int(Session::instance().fontSizeSetting), 8);
    QVERIFY(Prompt::shown().isEmpty());
    // The folder in its place is not the program's to change: it stays open to its owner.
    QVERIFY(QFileInfo(path + QStringLiteral("/kept")).isDir());
    QVERIFY(QFile::permissions(path) & QFileDevice::ExeOwner);
}

QTEST_MAIN(TestBadSettings)
#include "tst_badsettings.moc"
