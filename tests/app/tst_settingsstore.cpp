#include "kit/SettingsStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace bv;

class TestSettingsStore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void readMissingGivesDefault();
    void keysMatchWithoutRegardToCase();
    void writeReplacesWhateverSpelling();
    void removeKeyAndSection();
    void survivesARestart();
    void filesAreForTheirOwnerOnly();
    void toBool_data();
    void toBool();
    void toInt16_data();
    void toInt16();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    SettingsStore& store() { return SettingsStore::instance(); }
};

void TestSettingsStore::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    store().setRoot(m_dir->path());
}

void TestSettingsStore::cleanup() {
    store().setRoot(QString());
    m_dir.reset();
}

void TestSettingsStore::readMissingGivesDefault() {
    QCOMPARE(store().read("Brelvane 2.1", "Options1", "FontSize", "8"), QStringLiteral("8"));
    QCOMPARE(store().read("Nobody", "Nowhere", "Nothing"), QString());
}

void TestSettingsStore::keysMatchWithoutRegardToCase() {
    store().write("Brelvane", "AS", "AUTOSAVE", "1");
    QCOMPARE(store().read("Brelvane", "AS", "AutoSave", "0"), QStringLiteral("1"));
    QCOMPARE(store().read("Brelvane", "as", "autosave", "0"), QStringLiteral("1"));
}

void TestSettingsStore::writeReplacesWhateverSpelling() {
    store().write("Brelvane", "AS", "AUTOSAVE", "1");
    store().write("Brelvane", "AS", "AutoSave", "0");
    store().sync();
    QFile file(store().filePath("Brelvane"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QCOMPARE(text.count("=0"), 1);
    QVERIFY(!text.contains("=1"));
}

void TestSettingsStore::removeKeyAndSection() {
    store().write("Brelvane 2.1", "Options1", "DBPath", "qq");
    store().removeKey("Brelvane 2.1", "Options1", "dbpath");
    QCOMPARE(store().read("Brelvane 2.1", "Options1", "DBPath", "none"), QStringLiteral("none"));

    store().write("Brelvane", "AS", "AUTOSAVE", "1");
    store().write("Brelvane", "AS", "Text1-3", "x");
    store().write("Brelvane", "AS", "qqqqText1-0", "ab");
    store().removeSection("Brelvane", "AS");
    QCOMPARE(store().read("Brelvane", "AS", "Text1-3"), QString());
    QCOMPARE(store().read("Brelvane", "AS", "qqqqText1-0"), QString());
    store().removeSection("Brelvane", "AS"); // a missing section is no error
    store().removeKey("Brelvane", "AS", "nothing");
}

void TestSettingsStore::survivesARestart() {
    store().write("Brelvane 2.1", "Options1", "FontSize", "12");
    store().write("Brelvane", "AS", "qqqqText1-0", "a, b = c; \"d\"");
    store().sync();
    store().setRoot(m_dir->path()); // drops the open files, as a new run would
    QCOMPARE(store().read("Brelvane 2.1", "Options1", "FontSize"), QStringLiteral("12"));
    QCOMPARE(store().read("Brelvane", "AS", "qqqqText1-0"), QStringLiteral("a, b = c; \"d\""));
}

void TestSettingsStore::filesAreForTheirOwnerOnly() {
    store().write("Brelvane 2.1", "Options1", "FontSize", "9");
    store().sync();
    const auto permissions = QFile::permissions(store().filePath("Brelvane 2.1"));
    QVERIFY(!(permissions & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther)));
}

void TestSettingsStore::toBool_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("value");
    QTest::newRow("True") << "True" << true;
    QTest::newRow("False") << "False" << false;
    QTest::newRow("lower true") << "true" << true;
    QTest::newRow("nonzero number") << "-1" << true;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("text gives fallback") << "maybe" << false;
    QTest::newRow("empty gives fallback") << "" << false;
}

void TestSettingsStore::toBool() {
    QFETCH(QString, text);
    QFETCH(bool, value);
    QCOMPARE(SettingsStore::toBool(text, false), value);
}

void TestSettingsStore::toInt16_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "12" << 12;
    QTest::newRow("half to even down") << "10.5" << 10;
    QTest::newRow("half to even up") << "11.5" << 12;
    QTest::newRow("negative") << "-3" << -3;
    QTest::newRow("text") << "abc" << 8;
    QTest::newRow("too large") << "40000" << 8;
    QTest::newRow("huge") << "1e300" << 8;
    QTest::newRow("empty") << "" << 8;
}

void TestSettingsStore::toInt16() {
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(int(SettingsStore::toInt16(text, 8)), value);
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
