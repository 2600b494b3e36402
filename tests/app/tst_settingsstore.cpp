/*
 * Checks the settings store against real INI files in a temporary folder: lookup, replacement,
 * removal, file permissions, passwords that must come back unchanged, and the conversion of text
 * to other types. The storage tests share the single store instance, which is moved to a fresh
 * folder before a test or data row starts. Where a test is about the disk, it calls sync and then
 * sets the same root again, so that the next read has to come from the file. The password tests
 * run one table in two directions, first from a file written by hand and then from one written by
 * the store.
 */
#include "settings/SettingsStore.h"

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
    void databasePasswordWrittenByHand_data();
    void databasePasswordWrittenByHand();
    void databasePasswordWrittenByTheProgram_data();
    void databasePasswordWrittenByTheProgram();
    void toBool_data();
    void toBool();
    void toInt16_data();
    void toInt16();

private:
    // QTemporaryDir deletes its folder when it is destroyed, so resetting this pointer also
    // removes the files a test has written.
    std::unique_ptr<QTemporaryDir> m_dir;
    SettingsStore& store() { return SettingsStore::instance(); }
    // Reads the disk and not the store, so call sync first. A file that cannot be opened looks the
    // same as an empty one, and a search for a line in it then fails.
    QByteArray optionsFile() const {
        QFile file(SettingsStore::instance().filePath(QLatin1String(SettingsStore::optionsApp)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Whether the options file holds the line, whatever its line ends.
    bool optionsFileHoldsLine(const QByteArray& line) const {
        // Splitting at the line feed leaves a carriage return on CRLF lines, so one is cut off
        // before comparing. The whole line has to match, letter case included: "dbpassword=x" is
        // not found as "DBPassword=x".
        for (QByteArray l : optionsFile().split('\n'))
            if (l.endsWith('\r') ? l.chopped(1) == line : l == line)
                return true;
        return false;
    }
};

namespace {

// Passwords that hold what QSettings' INI syntax reads as its own: comments, quotes, escapes, lists, types.
void passwordRows() {
    // Both password tests take their rows from here, so a new row is run in both directions. Call
    // it from a _data function, as QTest accepts columns and rows only there.
    QTest::addColumn<QString>("password");
    QTest::newRow("semicolon") << "ab;cd";
    QTest::newRow("blank and semicolon") << "ab ;cd";
    QTest::newRow("in double quotes") << "\"quoted\"";
    QTest::newRow("double quote inside") << "a\"b";
    QTest::newRow("backslashes") << "a\\b\\\\c\\";
    // Four characters: x, backslash, n, y. Unescaping would turn the middle two into a line break.
    QTest::newRow("backslash and n") << "x\\ny";
    QTest::newRow("commas") << "a,b, c";
    QTest::newRow("equals sign") << "a=b";
    QTest::newRow("type prefix") << "@Invalid()";
    // QSettings drops one of two leading at signs when it reads a value, which would turn this
    // into "@x".
    QTest::newRow("doubled at sign") << "@@x";
    QTest::newRow("byte array form") << "@ByteArray(x)";
    // QSettings trims blanks around a value that has no quotes, so both ends are at risk here.
    QTest::newRow("blanks at both ends") << " pad ";
    QTest::newRow("percent signs") << "%41%U";
    QTest::newRow("hash sign first") << "#x;y";
    QTest::newRow("letters beyond ASCII") << "Łódź-ß-€";
}

} // namespace

void TestSettingsStore::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    store().setRoot(m_dir->path());
}

void TestSettingsStore::cleanup() {
    // The shared store outlives the folder, so it is pointed elsewhere first. In the other order
    // it would be left with paths into a deleted folder.
    store().setRoot(QString());
    m_dir.reset();
}

void TestSettingsStore::readMissingGivesDefault() {
    QCOMPARE(store().read("Brelvane 2.1", "Options1", "FontSize", "8"), QStringLiteral("8"));
    // Without a fallback a missing entry gives an empty string. QCOMPARE treats a null and an
    // empty QString as equal, so callers should not rely on the difference.
    QCOMPARE(store().read("Nobody", "Nowhere", "Nothing"), QString());
}

void TestSettingsStore::keysMatchWithoutRegardToCase() {
    store().write("Brelvane", "AS", "AUTOSAVE", "1");
    QCOMPARE(store().read("Brelvane", "AS", "AutoSave", "0"), QStringLiteral("1"));
    // The section is spelled differently here too, so both parts of the name have to match without
    // regard to case.
    QCOMPARE(store().read("Brelvane", "as", "autosave", "0"), QStringLiteral("1"));
}

void TestSettingsStore::writeReplacesWhateverSpelling() {
    store().write("Brelvane", "AS", "AUTOSAVE", "1");
    store().write("Brelvane", "AS", "AutoSave", "0");
    store().sync();
    // Looks at the file itself, because a read through the store could still give 0 if both
    // spellings were left in it. One "=0" and no "=1" show that the second write took the place of
    // the first.
    QFile file(store().filePath("Brelvane"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QCOMPARE(text.count("=0"), 1);
    QVERIFY(!text.contains("=1"));
}

void TestSettingsStore::removeKeyAndSection() {
    store().write("Brelvane 2.1", "Options1", "DBPath", "qq");
    store().removeKey("Brelvane 2.1", "Options1", "dbpath");
    // The fallback "none" tells a removed key from one that is still there with an empty value.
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
    // The comma, equals sign, semicolon and quotes all have a meaning in INI syntax, so this
    // ordinary value survives only if it is escaped on writing and unescaped on reading.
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
    // The four group and other bits must all be clear: mode 0600 passes, while 0640 fails on
    // ReadGroup.
    QVERIFY(!(permissions & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther)));
}

void TestSettingsStore::databasePasswordWrittenByHand_data() {
    passwordRows();
}

// An administrator writes "DBPassword=" and the password, to the end of the line; the program reads it as it
// stands, and keeps the line as it is when it writes other options into the file.
void TestSettingsStore::databasePasswordWrittenByHand() {
    QFETCH(QString, password);
    // The key is in lower case while the reads below ask for "DBPassword", so the line must be
    // found in any spelling and later kept in its own.
    const QByteArray line = "dbpassword=" + password.toUtf8();
    {
        // The inner block closes the file, which writes out its buffer before the store reads it.
        QFile file(store().filePath(QLatin1String(SettingsStore::optionsApp)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Options1]\r\nFontSize=9\r\n" + line + "\r\n\r\n[Installation]\r\nDatabaseFolderConfigured=1\r\n");
    }
    QCOMPARE(store().databasePassword(), password);
    QCOMPARE(store().option(QStringLiteral("DBPassword")), password);
    QCOMPARE(store().option(QStringLiteral("FontSize")), QStringLiteral("9"));

    // One option that exists and one that is new, so the store has to change a line and add a line
    // in the section that holds the password.
    store().setOption(QStringLiteral("FontSize"), QStringLiteral("12"));
    store().setOption(QStringLiteral("DBPath"), QStringLiteral("/srv/office"));
    store().sync();
    store().setRoot(m_dir->path()); // a new run
    QCOMPARE(store().databasePassword(), password);
    QCOMPARE(store().option(QStringLiteral("FontSize")), QStringLiteral("12"));
    QCOMPARE(store().option(QStringLiteral("DBPath")), QStringLiteral("/srv/office"));
    // The raw line has to survive and not just its value: for the password a"b the file must still
    // hold dbpassword=a"b, without added quotes or escapes. If it fails, the file's text is the
    // message.
    QVERIFY2(optionsFileHoldsLine(line), optionsFile().constData());
}

void TestSettingsStore::databasePasswordWrittenByTheProgram_data() {
    passwordRows();
}

void TestSettingsStore::databasePasswordWrittenByTheProgram() {
    QFETCH(QString, password);
    store().setOption(QStringLiteral("FontSize"), QStringLiteral("10"));
    // Set between two other options, so that a write before and a write after it could both
    // disturb it.
    store().setOption(QStringLiteral("DBPassword"), password);
    store().setOption(QStringLiteral("RunMinimizedatStartup"), QStringLiteral("True"));
    // Read once before sync and again after the reload, so the value must be right in both states.
    QCOMPARE(store().databasePassword(), password);
    store().sync();
    store().setRoot(m_dir->path());
    QCOMPARE(store().databasePassword(), password);
    QCOMPARE(store().option(QStringLiteral("FontSize")), QStringLiteral("10"));
    QCOMPARE(store().option(QStringLiteral("RunMinimizedatStartup")), QStringLiteral("True"));
    // The store must write the same plain form an administrator would: the "commas" row expects
    // the line DBPassword=a,b, c with no quotes around it.
    QVERIFY2(optionsFileHoldsLine("DBPassword=" + password.toUtf8()), optionsFile().constData());
    // Removed, it stays removed when other options are written.
    store().removeKey(QLatin1String(SettingsStore::optionsApp), QLatin1String(SettingsStore::optionsSection),
                      QStringLiteral("DBPassword"));
    store().setOption(QStringLiteral("FontSize"), QStringLiteral("11"));
    store().sync();
    store().setRoot(m_dir->path());
    QCOMPARE(store().option(QStringLiteral("DBPassword"), QStringLiteral("<missing>")), QStringLiteral("<missing>"));
    QVERIFY(!optionsFile().contains("DBPassword"));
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
    // The fallback is false, so a row that expects true passes only if the text itself was
    // understood.
    QCOMPARE(SettingsStore::toBool(text, false), value);
}

void TestSettingsStore::toInt16_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "12" << 12;
    // Halves go to the even neighbour: 10.5 gives 10 and 11.5 gives 12, where rounding halves up
    // would give 11 and 12.
    QTest::newRow("half to even down") << "10.5" << 10;
    QTest::newRow("half to even up") << "11.5" << 12;
    QTest::newRow("negative") << "-3" << -3;
    QTest::newRow("text") << "abc" << 8;
    // A 16-bit integer ends at 32767, so this must give the fallback 8 and not the wrapped value
    // -25536.
    QTest::newRow("too large") << "40000" << 8;
    // A valid double far beyond any integer type. The range has to be checked before the
    // conversion, which C++ leaves undefined for a value that does not fit.
    QTest::newRow("huge") << "1e300" << 8;
    QTest::newRow("empty") << "" << 8;
}

void TestSettingsStore::toInt16() {
    QFETCH(QString, text);
    QFETCH(int, value);
    // QCOMPARE wants the same type on both sides, hence the cast to the column's int.
    QCOMPARE(int(SettingsStore::toInt16(text, 8)), value);
}

// Starts a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
