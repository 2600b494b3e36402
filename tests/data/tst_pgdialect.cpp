/*
 * Checks by exact text how PgDialect::translate turns the program's SQL, with bracketed names, ?
 * placeholders and quoted aliases, into PostgreSQL's. translate_data fills a table of statement
 * pairs, and translate runs once for each row of it. The expected LIKE conditions are built with
 * PgDialect::searchFolded itself, so those rows prove where the folding is applied, not what it
 * does to a text. No database is opened.
 */
#include "data/PgDialect.h"

#include <QTest>

using namespace bv;

class TestPgDialect : public QObject {
    Q_OBJECT
private slots:
    void translate_data();
    void translate();
};

namespace {

// A text column's LIKE as the server compares it: both sides in the searches' form, no escape character.
QString folded(const QString& column, const QString& placeholder) {
    return QString(PgDialect::searchFolded(column) + " LIKE " + PgDialect::searchFolded(placeholder) + " ESCAPE ''");
}

} // namespace

void TestPgDialect::translate_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    QTest::newRow("bracketed filter")
        << "select distinct * from ContactInfo  where 1=1  and [FirstName] like ? order by 1"
        << QString("select distinct * from \"ContactInfo\"  where 1=1  and " + folded("\"FirstName\"", "$1") +
                   " order by 1");
    // Placeholders are numbered from left to right, and an equals on a text column is made
    // caseless by lower on both sides.
    QTest::newRow("filter with the table's alias")
        << "select * from ContactInfo as a where a.FirstName like ? and a.[City] = ?"
        << QString("select * from \"ContactInfo\" as a where " + folded("a.\"FirstName\"", "$1") +
                   " and lower(a.\"City\") = lower($2)");
    // The left side is no plain column here, so the condition becomes ILIKE instead of the folded
    // comparison.
    QTest::newRow("like of an expression") << "select 1 where lower('x') like ?"
                                           << "select 1 where lower('x') ILIKE $1 ESCAPE ''";
    QTest::newRow("caption aliases") << "select  id, FirstName as 'First Name', Modified as 'Date' from ContactInfo  "
                                     << "select  \"ID\", \"FirstName\" as \"First Name\", \"Modified\" as \"Date\" "
                                        "from \"ContactInfo\"  ";
    // PostgreSQL compares quoted names by exact case, so LEadName2 and contactid must come out in
    // the table's own spelling.
    QTest::newRow("table aliases") << "select a.id, b.LEadName2 as 'Note Name' from ContactInfo as a left outer join "
                                      "LeadInfo as b on a.id = b.contactid "
                                   << "select a.\"ID\", b.\"LeadName2\" as \"Note Name\" from \"ContactInfo\" as a "
                                      "left outer join \"LeadInfo\" as b on a.\"ID\" = b.\"ContactID\" ";
    QTest::newRow("text column equals, caseless") << " and [Zipcodesf] = ? and ID = ?"
                                                  << " and lower(\"ZipCodesF\") = lower($1) and \"ID\" = $2";
    // Brackets and the question mark inside the literal stay, and the doubled quote does not end
    // it, so the later placeholder is still $1.
    QTest::newRow("literal kept") << "select 'O''Neil [x] ?' from QuickLead where [Name] Like ?"
                                  << QString("select 'O''Neil [x] ?' from \"QuickLead\" where " +
                                             folded("\"Name\"", "$1"));
    QTest::newRow("bare alias word") << " Select ID, LeadName2 as Name,  LeadDescription as Description from LeadInfo "
                                     << " Select \"ID\", \"LeadName2\" as \"Name\",  \"LeadDescription\" as "
                                        "\"Description\" from \"LeadInfo\" ";
    QTest::newRow("insert") << "insert into QuickLead ([Name],[Phone],[Email],[Lead],[Modified],[Status])  values "
                               "(?, ?, ?, ?, ?, ?)"
                            << "insert into \"QuickLead\" (\"Name\",\"Phone\",\"Email\",\"Lead\",\"Modified\","
                               "\"Status\")  values ($1, $2, $3, $4, $5, $6)";
    // In a set list = assigns, and lower(...) on its left would be a syntax error.
    QTest::newRow("update set is no comparison")
        << "update ContactInfo set [FirstName]= ?, [City]= ? where id = ?"
        << "update \"ContactInfo\" set \"FirstName\"= $1, \"City\"= $2 where \"ID\" = $3";
}

void TestPgDialect::translate() {
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    QCOMPARE(PgDialect::translate(sql), expected);
}

QTEST_GUILESS_MAIN(TestPgDialect)
#include "tst_pgdialect.moc"
