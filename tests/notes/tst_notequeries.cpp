/*
 * Runs the statements that list, filter, save and delete notes against a database and compares the
 * rows that come back, then checks how entries of the customer picker are put together and taken
 * apart. A customer's entry is the display text, 250 blanks and the customer's number; a choice
 * gives back the source text and that number. Each database test builds its own TestEnvironment,
 * so no rows pass from one test or data row to the next. The picker tests need no database.
 */
#include "data/Connection.h"
#include "notes/CustomerPickerModel.h"
#include "notes/NoteQueries.h"
#include "support/TestEnvironment.h"
#include "support/WindowDriving.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace bv;
using bv::test::TestEnvironment;
using namespace bv::test;

namespace {

QString blanks(int n) {
    return QString(n, QLatin1Char(' '));
}

} // namespace

class TestNoteQueries : public QObject {
    Q_OBJECT
private slots:
    void listStatements();
    void filterMatchesEndsOfValues_data();
    void filterMatchesEndsOfValues();
    void saveStatements();
    void pickerChoice_data();
    void pickerChoice();
    void pickerEntries();
    void pickerModelIsAWellBehavedModel();
};

// The list's select gives the grid its key and the headers it shows, in that order; the delete removes exactly
// the note whose key it is given; the picker reads every customer once, in ID order.
void TestNoteQueries::listStatements() {
    TestEnvironment env;
    env.addNote(7, QStringLiteral("First"), QStringLiteral("d1"), QStringLiteral("m1"), QStringLiteral("s1"));
    const qint64 second = env.addNote(8, QStringLiteral("Second"), QStringLiteral("d2"));
    Connection c = env.connection();
    {
        Connection::Scope scope(c);
        Result r = c.query(NoteQueries::allNotes(QStringLiteral(" order by 1 Desc")));
        QStringList names;
        // Apostrophes are taken off, so the comparison holds whether or not the field names come
        // back with quotes round them.
        for (int i = 0; i < r.fieldCount(); ++i)
            names << r.fieldName(i).remove(QLatin1Char('\''));
        QCOMPARE(names, (QStringList{"ID", "Name", "Description", "Misc", "Source", "Modified"}));
        QCOMPARE(r.value(1), QStringLiteral("Second")); // the order asked for
        QCOMPARE(c.execute(NoteQueries::deleteNote(second)), 1);
    }
    QCOMPARE(env.rows(Statement("select LeadName2 from LeadInfo")), QStringList{QStringLiteral("First")});

    env.addCustomer(QStringLiteral("Zoe"), QStringLiteral("Adams"));
    env.addCustomer(QStringLiteral("Al"), QStringLiteral("Zed"));
    QStringList picked;
    // Field 0, the ID, is left out. Zoe was added first and comes first, so the rows are not
    // sorted by first name.
    for (const QString& row : env.rows(NoteQueries::pickerCustomers()))
        picked << row.section(QLatin1Char('|'), 1, 2);
    QCOMPARE(picked, (QStringList{"Zoe|Adams", "Al|Zed"}));
}

void TestNoteQueries::filterMatchesEndsOfValues_data() {
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("names");

    // Notes: name | description | misc | source
    const QStringList every{"John Smith",  "Smith",       "Smithson", "Anna SMITH",
                            "Mary O'Neil", "Jörg Müller", "Ver a",    "Null misc"};
    // An empty box sets no condition. The note with the null LeadNote is therefore listed too,
    // which a match on that column would have prevented.
    QTest::newRow("all empty") << QStringList{"", "", "", ""} << every;
    QTest::newRow("blanks only add nothing") << QStringList{"   ", "", " ", ""} << every;
    QTest::newRow("ends with, any case") << QStringList{"smith", "", "", ""}
                                         << QStringList{"John Smith", "Smith", "Anna SMITH"};
    QTest::newRow("leading blank kept") << QStringList{" a", "", "", ""} << QStringList{"Ver a"};
    QTest::newRow("apostrophe") << QStringList{"O'Neil", "", "", ""} << QStringList{"Mary O'Neil"};
    QTest::newRow("accent") << QStringList{"müller", "", "", ""} << QStringList{"Jörg Müller"};
    // Only "please call back" ends with the text; Anna SMITH's "call back later" merely contains
    // it.
    QTest::newRow("description") << QStringList{"", "call back", "", ""} << QStringList{"Smith"};
    QTest::newRow("misc never matches a null") << QStringList{"", "", "x", ""} << QStringList{"Ver a"};
    QTest::newRow("source") << QStringList{"", "", "", "Acme"} << QStringList{"John Smith", "Smithson"};
    QTest::newRow("every filled box must match") << QStringList{"Smith", "", "", "Acme"} << QStringList{"John Smith"};
    // The percent sign stands for any run of characters, so Sm%h finds names ending in Smith in
    // any case, but not Smithson, which ends in n.
    QTest::newRow("percent typed stays a wildcard")
        << QStringList{"Sm%h", "", "", ""} << QStringList{"John Smith", "Smith", "Anna SMITH"};
}

void TestNoteQueries::filterMatchesEndsOfValues() {
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, names);
    TestEnvironment env;
    env.addNote(1, "John Smith", "x", "m", "Acme");
    env.addNote(1, "Smith", "please call back", "m", "Other");
    env.addNote(2, "Smithson", "x", "m", "Big Acme");
    env.addNote(2, "Anna SMITH", "call back later", "", "");
    env.addNote(3, "Mary O'Neil", "x", "m", "y");
    env.addNote(3, "Jörg Müller", "x", "m", "y");
    env.addNote(3, "Ver a", "x", "x", "y");
    // Written in SQL to get a real null in LeadNote; Anna SMITH's misc is given as an empty text
    // instead.
    env.execute(Statement("insert into LeadInfo (LeadName2, LeadNote, ContactID) values ('Null misc', null, 0)"));

    const Statement s = NoteQueries::filteredNotes({boxes[0], boxes[1], boxes[2], boxes[3]}, " order by 1");
    QStringList got;
    for (const QString& row : env.rows(s))
        got.append(row.section(QLatin1Char('|'), 1, 1));
    QCOMPARE(got, names);
}

// The insert stores every text as typed with its customer; the update changes the texts of exactly the note
// whose key it is given (one beyond 32 bits here) and never its customer.
void TestNoteQueries::saveStatements() {
    TestEnvironment env;
    const NoteQueries::NoteText note{"Name 'q'", "line 1\r\nline 2", "misc", "Source"};
    // The result is the number of rows written. The customer number 40000 is above 32767, the
    // limit of a signed 16-bit value, and must come back whole.
    QCOMPARE(env.execute(NoteQueries::insertNote(note, "2026-03-04T14:05:09", 40000)), 1);
    const QString stored = QStringLiteral("Name 'q'|line 1\r\nline 2|misc|Source|40000");
    const Statement read("select LeadName2, LeadDescription, LeadNote, LeadSource, ContactID from LeadInfo "
                         "order by ID");
    QCOMPARE(env.rows(read), QStringList{stored});
    QVERIFY(!env.scalar(Statement("select Modified from LeadInfo")).isEmpty());

    // The ID is given outright to get a key above 4294967295, the 32-bit limit. It also sorts this
    // row after the first note, and its ContactID 12 must still be there after the update.
    env.execute(Statement("insert into LeadInfo (ID, LeadName2, ContactID) values (5000000000, 'Old', 12)"));
    const NoteQueries::NoteText changed{"New", "d", "", "S"};
    QCOMPARE(env.execute(NoteQueries::updateNote(changed, "2026-03-04T14:05:09", 5000000000LL)), 1);
    QCOMPARE(env.rows(read), (QStringList{stored, QStringLiteral("New|d||S|12")}));
}

void TestNoteQueries::pickerChoice_data() {
    QTest::addColumn<QString>("entry");
    // Together with number this describes an optional: number counts only when hasNumber is true.
    // That keeps an entry without a number apart from -None-, whose number is 0.
    QTest::addColumn<bool>("hasNumber");
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("source");
    QTest::addColumn<qint64>("contactId");

    const QString customer = NoteQueries::customerDisplayText("Mary", "O'Neil", "Acme");
    QTest::newRow("nothing chosen") << "" << false << qint64(0) << "" << qint64(0);
    QTest::newRow("none") << NoteQueries::entryText("-None-", 0) << true << qint64(0) << "-None-" << qint64(0);
    QTest::newRow("customer") << NoteQueries::entryText(customer, 12) << true << qint64(12) << "Mary, O'Neil, Acme"
                              << qint64(12);
    QTest::newRow("customer above 16 bits")
        << NoteQueries::entryText(customer, 70000) << true << qint64(70000) << "Mary, O'Neil, Acme" << qint64(70000);
    QTest::newRow("ID longer than ten digits")
        << NoteQueries::entryText(customer, 123456789012345LL) << true << qint64(123456789012345LL)
        << "Mary, O'Neil, Acme" << qint64(123456789012345LL);
    QTest::newRow("blanks around display text")
        << NoteQueries::entryText("  , Lee, ", 3) << true << qint64(3) << ", Lee," << qint64(3);
    const QString longName = QString(150, QLatin1Char('A')) + QStringLiteral(" ") + QString(100, QLatin1Char('B'));
    // The source holds at most 200 characters: of 150 A, a blank and 100 B, all the A, the blank
    // and 49 B are left.
    QTest::newRow("display text cut to 200")
        << NoteQueries::entryText(longName, 8) << true << qint64(8) << longName.left(200) << qint64(8);
    const QString cutAtBlank = QString(199, QLatin1Char('C')) + QStringLiteral("  D");
    // Cutting comes before trimming: the first 200 characters are 199 C and one blank, and that
    // blank is then removed. Trimming first would leave it at the end.
    QTest::newRow("cut then trailing blank removed")
        << NoteQueries::entryText(cutAtBlank, 9) << true << qint64(9) << QString(199, QLatin1Char('C')) << qint64(9);
    QTest::newRow("source entry without number")
        << "Mary, O'Neil, Acme" << false << qint64(0) << "Mary, O'Neil, Acme" << qint64(0);
    // With no number passed along, digits at the end are part of the text: the contact is 0 and
    // all 26 characters come back.
    QTest::newRow("source entry ending in digits")
        << "Room" + blanks(20) + "42" << false << qint64(0) << "Room" + blanks(20) + "42" << qint64(0);
}

void TestNoteQueries::pickerChoice() {
    QFETCH(QString, entry);
    QFETCH(bool, hasNumber);
    QFETCH(qint64, number);
    QFETCH(QString, source);
    QFETCH(qint64, contactId);
    const auto choice = NoteQueries::pickerChoice(entry, hasNumber ? std::optional<qint64>(number) : std::nullopt);
    QCOMPARE(choice.source, source);
    QCOMPARE(choice.contactId, contactId);
}

void TestNoteQueries::pickerEntries() {
    QCOMPARE(NoteQueries::entryText("-None-", 0), "-None-" + blanks(250) + "0");
    // Empty parts keep their separators, so the last name stays in second place.
    QCOMPARE(NoteQueries::customerDisplayText("", "Lee", ""), QStringLiteral(", Lee, "));

    PickerEntries entries;
    entries.add("-None-", 0);
    entries.add("Ann, Lee, ", 7);
    PickerEntries batch;
    batch.add("Émile, Zoé, Café 'Le Coin'", 40000);
    batch.add("", 41000);
    // Moves both entries of the batch behind the two already there. The insert at index 1 then
    // shifts Ann to 2, Émile to 3 and the entry with the empty text to 4.
    entries.takeFrom(batch);
    QVERIFY(batch.isEmpty());
    entries.insert(1, "Old source", std::nullopt);

    QCOMPARE(entries.count(), 5);
    QCOMPARE(entries.entryText(0), "-None-" + blanks(250) + "0");
    // An entry without a number is its bare text, with no blanks or digits added.
    QCOMPARE(entries.entryText(1), QStringLiteral("Old source"));
    QCOMPARE(entries.contactNumber(1), std::nullopt);
    QCOMPARE(entries.entryText(2), "Ann, Lee, " + blanks(250) + "7");
    QCOMPARE(entries.entryText(3), "Émile, Zoé, Café 'Le Coin'" + blanks(250) + "40000");
    QCOMPARE(entries.contactNumber(3), std::optional<qint64>(40000));
    QCOMPARE(entries.entryText(4), blanks(250) + "41000");
    QCOMPARE(entries.displayText(3), QStringLiteral("Émile, Zoé, Café 'Le Coin'"));
}

void TestNoteQueries::pickerModelIsAWellBehavedModel() {
    CustomerPickerModel model;
    // The tester checks the model as it signals its changes, so it is attached before the first
    // append. Declared after the model, it is also destroyed before it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.append("-None-", 0);
    PickerEntries batch;
    for (int i = 1; i <= 300; ++i)
        batch.add(QStringLiteral("First%1, Last, Co").arg(i), i);
    model.append(batch);
    model.insert(1, "Source text", std::nullopt);
    // Also goes in at index 1, pushing "Source text" to 2 and the first customer to 3. That makes
    // 1 + 300 + 2 = 303 rows, the last at index 302.
    model.insert(1, "Second source", std::nullopt);
    QCOMPARE(model.rowCount(), 303);
    QCOMPARE(model.index(2).data().toString(), QStringLiteral("Source text"));
    QCOMPARE(model.index(3).data().toString(), "First1, Last, Co" + blanks(250) + "1");
    QCOMPARE(model.index(302).data().toString(), "First300, Last, Co" + blanks(250) + "300");
    model.clear();
    QCOMPARE(model.rowCount(), 0);
}

QTEST_MAIN(TestNoteQueries)
#include "tst_notequeries.moc"
