/*
 * Runs the statements that LeadQueries builds against a real database and checks the rows that
 * come back, rather than comparing SQL text. Every test makes its own TestEnvironment, fills it,
 * and reads the outcome through rows, scalar or execute. Where the key of a new lead is needed
 * from an insert statement, the test opens a Connection itself and takes lastInsertId from it. The
 * tables cover texts with quotes, wildcards, accents and line breaks, in each of the lead's text
 * columns.
 */
#include "data/Connection.h"
#include "leads/LeadQueries.h"
#include "support/TestEnvironment.h"
#include "support/WindowDriving.h"

#include <QTest>

using namespace bv;
using bv::test::TestEnvironment;
using namespace bv::test;
using LeadQueries::LeadTexts;

// Lets the test tables carry LeadTexts, since addColumn and QFETCH go through Qt's meta type
// system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(LeadTexts)

namespace {

// Leads whose texts are awkward for hand-built SQL; every one must be stored and found as typed.
QStringList awkwardTexts() {
    // None of these holds a '|', the sign that rows puts between fields. Those with '%' or '_'
    // still find themselves, because a wildcard also matches its own character.
    return {QStringLiteral("O'Brien"),
            QStringLiteral("Zoë Müller-Ångström"),
            QStringLiteral("50% off"),
            QStringLiteral("snake_case"),
            QStringLiteral("say \"hi\""),
            QStringLiteral("x'); drop table QuickLead; --"),
            QStringLiteral("back\\slash [bracket]"),
            QStringLiteral("two\nlines")};
}

} // namespace

class TestLeadQueries : public QObject {
    Q_OBJECT
private slots:
    void selectStatement_data();
    void selectStatement();
    void storedExactly_data();
    void storedExactly();
    void foundByEachColumn_data();
    void foundByEachColumn();
    void wildcardsAndBlanks_data();
    void wildcardsAndBlanks();
    void updateChangesOnlyItsRow();
};

void TestLeadQueries::selectStatement_data() {
    QTest::addColumn<bool>("filter");
    QTest::addColumn<LeadTexts>("texts");
    QTest::addColumn<QStringList>("found"); // names, in ID order
    const QStringList all{"Ann", "O'Brien", "abcde", "bacde", "Blank"};
    // As a filter these two boxes would leave Ann alone; with filter false all five leads must
    // come.
    QTest::newRow("show all ignores the boxes") << false << LeadTexts{"Ann", "555", "", "", ""} << all;
    QTest::newRow("filter with empty boxes") << true << LeadTexts{} << all;
    QTest::newRow("name only, quote as typed")
        << true << LeadTexts{"O'Brien", "", "", "", ""} << QStringList{"O'Brien"};
    // "bacde" holds the same texts with the first two columns swapped.
    QTest::newRow("every box on its own column") << true << LeadTexts{"a", "b", "c", "d", "e"} << QStringList{"abcde"};
    // If the boxes were trimmed, the phone would set no condition and the status "x" would find
    // O'Brien as well as Blank.
    QTest::newRow("blanks are a condition, untrimmed")
        << true << LeadTexts{"", " ", "", "", " x "} << QStringList{"Blank"};
}

// The list's select, run: each box searches its own column with the text as typed; Show All ignores them.
void TestLeadQueries::selectStatement() {
    QFETCH(bool, filter);
    QFETCH(LeadTexts, texts);
    QFETCH(QStringList, found);
    TestEnvironment env;
    env.addLead(QStringLiteral("Ann"), QStringLiteral("5550100"), {}, {}, QStringLiteral("open"));
    env.addLead(QStringLiteral("O'Brien"), QStringLiteral("5550101"), {}, {}, QStringLiteral("x"));
    env.addLead(QStringLiteral("abcde"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                QStringLiteral("e"));
    // The name "bacde" contains "a" too, so what keeps this lead out of the every-box row is its
    // phone "a", which lacks "b". The conditions must therefore all hold together.
    env.addLead(QStringLiteral("bacde"), QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d"),
                QStringLiteral("e"));
    env.addLead(QStringLiteral("Blank"), QStringLiteral("555 0102"), {}, {}, QStringLiteral("a x b"));
    QStringList names;
    // The select's first column is the ID, so "order by 1" gives the order of insertion. A row
    // comes as fields joined by '|', and section 1 is the second field, the name.
    for (const QString& row : env.rows(LeadQueries::select(filter, texts).append(" order by 1")))
        names.append(row.section(QLatin1Char('|'), 1, 1));
    QCOMPARE(names, found);
}

void TestLeadQueries::storedExactly_data() {
    QTest::addColumn<QString>("text");
    for (const QString& t : awkwardTexts())
        QTest::newRow(qPrintable(t)) << t;
    // A default QString is null as well as empty, so this is the row that could put a null into a
    // column.
    QTest::newRow("empty") << QString();
}

void TestLeadQueries::storedExactly() {
    QFETCH(QString, text);
    TestEnvironment env;
    Connection c = env.connection();
    c.open();
    c.execute(LeadQueries::insert(LeadTexts{text, text, text, text, text}, QStringLiteral("2026-01-02T03:04:05")));
    // The key has to be read while this connection is still open; the update further down uses it
    // after a reopen.
    const qint64 id = c.lastInsertId();
    c.close();
    // Joining an empty text to Modified turns the time into text, so that it can be compared as a
    // string.
    const QString select = QStringLiteral("select Name, Phone, Email, Lead, Status, Modified || '' from QuickLead");
    // The server keeps the time as a time and writes it with a blank where the file keeps the stored text.
    const QString stored =
        TestEnvironment::isServer() ? QStringLiteral("2026-01-02 03:04:05") : QStringLiteral("2026-01-02T03:04:05");
    const QString expected = QStringList({text, text, text, text, text, stored}).join(QLatin1Char('|'));
    // Comparing with a list of one also proves that the table still exists and holds no second
    // row, whatever the text contained.
    QCOMPARE(env.rows(Statement(select)), QStringList{expected});
    // Never a null, even for empty boxes.
    QCOMPARE(env.scalar(Statement("select count(*) from QuickLead where Name is null or Phone is null or Email is "
                                  "null or Lead is null or Status is null")),
             QStringLiteral("0"));

    c.open();
    // The added quote makes every update carry one, even for a plain text: "50% off" becomes "50%
    // off'2", and the empty text becomes "'2".
    const QString changed = text + QStringLiteral("'2");
    QCOMPARE(c.execute(LeadQueries::update(LeadTexts{changed, changed, changed, changed, changed},
                                           QStringLiteral("2026-02-03T04:05:06"), id)),
             qint64(1));
    c.close();
    // One string checks all five columns: a column that kept its old text would break the
    // repetition, and a null would make the whole concatenation null.
    QCOMPARE(env.scalar(Statement("select Name || Phone || Email || Lead || Status from QuickLead")),
             changed.repeated(5));
}

void TestLeadQueries::foundByEachColumn_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    // These names only label the rows. They follow the field order of LeadTexts, and there must be
    // one for every index below kFieldCount.
    const char* columns[] = {"name", "phone", "email", "lead", "status"};
    for (int column = 0; column < LeadQueries::kFieldCount; ++column) {
        for (const QString& t : awkwardTexts())
            QTest::addRow("%s: %s", columns[column], qPrintable(t)) << column << t;
    }
}

void TestLeadQueries::foundByEachColumn() {
    QFETCH(int, column);
    QFETCH(QString, text);
    TestEnvironment env;
    // The text sits inside the target lead's column and inside another column of a second lead: a search by
    // the target column must find the first lead alone.
    LeadTexts target{"t0", "t1", "t2", "t3", "t4"};
    // The brackets around the text make sure that the search matches inside a column and does not
    // ask for equality.
    target[column] = QStringLiteral("<") + text + QStringLiteral(">");
    LeadTexts elsewhere{"o0", "o1", "o2", "o3", "o4"};
    // The remainder wraps the last column round to the first: with five fields, column 4 puts the
    // text into column 0.
    elsewhere[(column + 1) % LeadQueries::kFieldCount] = text;
    Connection c = env.connection();
    c.open();
    c.execute(LeadQueries::insert(target, QStringLiteral("2026-01-02T03:04:05")));
    // Must be read before the next insert, which would replace it with its own key.
    const qint64 targetId = c.lastInsertId();
    c.execute(LeadQueries::insert(elsewhere, QStringLiteral("2026-01-02T03:04:05")));
    c.execute(LeadQueries::insert(LeadTexts{"x", "x", "x", "x", "x"}, QStringLiteral("2026-01-02T03:04:05")));
    // The other boxes stay empty and so set no condition; the chosen column alone decides.
    LeadTexts search;
    search[column] = text;
    QStringList ids;
    for (Result r = c.query(LeadQueries::select(true, search).append(" order by 1")); !r.eof(); r.moveNext())
        ids.append(r.value(0));
    QCOMPARE(ids, QStringList{QString::number(targetId)});
}

void TestLeadQueries::wildcardsAndBlanks_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");
    // "A%n" also fits Adrian, from its first letter to its last. The next row's "A_n" does not,
    // because nowhere in Adrian does exactly one letter stand between an "a" and an "n".
    QTest::newRow("percent matches any run") << 0 << "A%n" << QStringList{"Ann", "Adrian", "ANN LEE"};
    QTest::newRow("underscore matches one letter") << 0 << "A_n" << QStringList{"Ann", "ANN LEE"};
    QTest::newRow("caseless") << 0 << "ann" << QStringList{"Ann", "ANN LEE"};
    QTest::newRow("accented letters") << 0 << "née" << QStringList{"Renée"};
    QTest::newRow("phone of one blank") << 1 << " " << QStringList{"Adrian"};
    // No lead here is given an email, so a search in column 2 must come back empty.
    QTest::newRow("nothing matches") << 2 << "zzz" << QStringList{};
}

void TestLeadQueries::wildcardsAndBlanks() {
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    TestEnvironment env;
    env.addLead(QStringLiteral("Ann"), QStringLiteral("5550100"));
    env.addLead(QStringLiteral("Adrian"), QStringLiteral("555 0101"));
    env.addLead(QStringLiteral("ANN LEE"), QStringLiteral("5550102"));
    env.addLead(QStringLiteral("Renée"), QStringLiteral("5550103"));
    LeadTexts search;
    search[column] = text;
    QStringList names;
    for (const QString& row : env.rows(LeadQueries::select(true, search).append(" order by 1")))
        names.append(row.section(QLatin1Char('|'), 1, 1));
    QCOMPARE(names, found);
}

void TestLeadQueries::updateChangesOnlyItsRow() {
    TestEnvironment env;
    const qint64 a = env.addLead(QStringLiteral("A"));
    const qint64 b = env.addLead(QStringLiteral("B"));
    // The count that execute returns is the number of rows changed, so 1 shows that B was left
    // alone.
    QCOMPARE(
        env.execute(LeadQueries::update(LeadTexts{"A2", "", "", "", ""}, QStringLiteral("2026-01-02T03:04:05"), a)),
        qint64(1));
    QCOMPARE(env.rows(Statement("select ID, Name from QuickLead order by 1")),
             (QStringList{QString::number(a) + "|A2", QString::number(b) + "|B"}));
    // A lead deleted meanwhile: nothing matches, nothing changes.
    QCOMPARE(env.execute(
                 LeadQueries::update(LeadTexts{"C", "", "", "", ""}, QStringLiteral("2026-01-02T03:04:05"), b + 100)),
             qint64(0));
    // A key beyond 32 bits reaches its row.
    const qint64 big = 5000000000LL;
    // Sets the ID itself instead of letting the database choose it. Cut to 32 bits, 5000000000
    // would become 705032704, another key. The values bind in the order of the question marks.
    env.execute(Statement("insert into QuickLead (ID, Name, Modified) values (?, 'Big', ?)")
                    .bind(big)
                    .bind(QStringLiteral("2026-01-02T03:04:05")));
    QCOMPARE(
        env.execute(LeadQueries::update(LeadTexts{"Big2", "", "", "", ""}, QStringLiteral("2026-01-02T03:04:05"), big)),
        qint64(1));
    QCOMPARE(env.scalar(Statement("select Name from QuickLead where ID = ?").bind(big)), QStringLiteral("Big2"));
    QCOMPARE(env.execute(LeadQueries::deleteLead(big)), qint64(1));
    QCOMPARE(env.execute(LeadQueries::deleteLead(a)), qint64(1));
    // Both deletions took one row each, so B, never named in a successful update or a deletion, is
    // what remains.
    QCOMPARE(env.rows(Statement("select Name from QuickLead")), QStringList{"B"});
}

// No window is opened here, so this main makes do with a QCoreApplication and the tests run
// without a display.
QTEST_GUILESS_MAIN(TestLeadQueries)
#include "tst_leadqueries.moc"
