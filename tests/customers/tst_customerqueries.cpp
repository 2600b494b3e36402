#include "customers/CustomerQueries.h"
#include "data/Connection.h"
#include "support/TestEnvironment.h"

#include <QLocale>
#include <QTest>

#include <map>

using namespace bv;
using namespace bv::customers;
using bv::test::TestEnvironment;

namespace {

// The column that each box of the filter panel and the editor stands for.
const std::map<int, const char*> kBoxColumns{
    {0, "FirstName"}, {1, "LastName"},   {2, "Phone1"},   {3, "Phone2"},   {4, "Phone3"},    {5, "Phone4"},
    {6, "SiteF"},     {7, "Email1f"},    {8, "Email2f"},  {9, "Address1"}, {10, "Address2"}, {11, "City"},
    {12, "State"},    {13, "ZipCodesF"}, {14, "Country"}, {15, "NoteF"},   {16, "MemoF"},    {17, "Company"}};
// The filter panel's own numbering for two of them.
const std::map<int, const char*> kPanelOnlyBoxes{{18, "Phone3"}, {19, "Company"}};

// Box texts from "index=text" pairs.
BoxTexts texts(const QStringList& pairs) {
    BoxTexts t;
    for (const QString& pair : pairs) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        t[size_t(pair.left(eq).toInt())] = pair.mid(eq + 1);
    }
    return t;
}

// Every customer of these tests was last changed at the same time.
constexpr const char* kModified = "2026-03-04T14:05:09";

// The first names of the customers that a statement finds, sorted.
QStringList firstNamesFound(const TestEnvironment& env, const Statement& statement) {
    Connection c = env.connection();
    c.open();
    QStringList names;
    for (Result r = c.query(statement); !r.eof(); r.moveNext())
        names.append(r.value(QStringLiteral("FirstName")));
    names.sort();
    return names;
}

// Every column of the customer, by column name.
std::map<QString, QString> customerColumns(const TestEnvironment& env, qint64 id) {
    Connection c = env.connection();
    c.open();
    Result r = c.query(Statement("select * from ContactInfo where ID = ?").bind(id));
    std::map<QString, QString> out;
    if (r.eof())
        return out;
    for (int i = 0; i < r.fieldCount(); ++i)
        out[r.fieldName(i).toLower()] = r.value(i);
    return out;
}

} // namespace

class TestCustomerQueries : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void allCustomers_data();
    void allCustomers();
    void filter_data();
    void filter();
    void filterWithNotes();
    void insert();
    void update();
    void byIdAndDelete();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

void TestCustomerQueries::initTestCase() {
    // Dates show in the user's general date format: the tests read them in one of their own.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestCustomerQueries::init() {
    m_env = std::make_unique<TestEnvironment>();
}

void TestCustomerQueries::cleanup() {
    m_env.reset();
}

void TestCustomerQueries::allCustomers_data() {
    QTest::addColumn<bool>("showNotes");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QStringList>("rows"); // without the ID
    const QStringList customerHeaders{"First Name", "Last Name", "Phone 1",  "Phone 2", "Fax Line", "Mobile #",
                                      "Company",    "Web Site",  "Email 1",  "Email 2", "Address1", "Address2",
                                      "City",       "State",     "Zip Code", "Country", "Note",     "Memo"};
    const QString customer = "v0|v1|v2|v3|v4|v5|v17|v6|v7|v8|v9|v10|v11|v12|v13|v14|v15|v16|3/4/2026 2:05:09 PM";
    // A customer with nothing but a first name: 17 empty fields, then the date.
    const QString onlyName = "w0" + QString(18, QLatin1Char('|')) + "3/4/2026 2:05:09 PM";
    QTest::newRow("customers only") << false << customerHeaders + QStringList{"Date"}
                                    << QStringList{customer, onlyName};
    QTest::newRow("with notes") << true
                                << customerHeaders +
                                       QStringList{"Date", "Note Name", "Note Description", "Misc Information"}
                                << QStringList{customer + "|first note|d1|m1", customer + "|second note|d2|m2",
                                               onlyName + "|||"};
}

// The captions of the list's columns, and each customer field under its own caption.
void TestCustomerQueries::allCustomers() {
    QFETCH(bool, showNotes);
    QFETCH(QStringList, headers);
    QFETCH(QStringList, rows);
    std::map<QString, QString> every;
    for (const auto& [box, column] : kBoxColumns)
        every[QLatin1String(column)] = QStringLiteral("v") + QString::number(box);
    const qint64 id = m_env->addCustomer(every, 0, kModified);
    m_env->addCustomer({{"FirstName", "w0"}}, 0, kModified);
    m_env->addNote(id, "first note", "d1", "m1");
    m_env->addNote(id, "second note", "d2", "m2");

    Connection c = m_env->connection();
    c.open();
    Result r = c.query(customers::allCustomers(showNotes).append(showNotes ? " order by 1, 21" : " order by 1"));
    QStringList names;
    for (int i = 1; i < r.fieldCount(); ++i)
        names.append(QString(r.fieldName(i)).remove(QLatin1Char('\'')));
    QCOMPARE(names, headers);
    QStringList got;
    for (; !r.eof(); r.moveNext()) {
        QStringList fields;
        for (int i = 1; i < r.fieldCount(); ++i)
            fields.append(r.value(i));
        got.append(fields.join(QLatin1Char('|')));
    }
    QCOMPARE(got, rows);
}

void TestCustomerQueries::filter_data() {
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("found");

    QTest::newRow("no box filled") << QStringList{} << QStringList{"Ann", "Bob", "Dan", "t0x", "t0x swapped"};
    QTest::newRow("first name contains") << QStringList{"0=an"} << QStringList{"Ann", "Dan"};
    QTest::newRow("zip code equals, not contains") << QStringList{"13=1234"} << QStringList{"Ann"};
    QTest::newRow("lone blank is a condition") << QStringList{"1= "} << QStringList{"Bob"};
    QTest::newRow("quote stays a character") << QStringList{"1=O'Brien"} << QStringList{"Dan"};
    QTest::newRow("blanks around the text stay") << QStringList{"11= York "} << QStringList{"Bob"};
    QTest::newRow("fax line box 18") << QStringList{"18=555"} << QStringList{"Ann"};
    QTest::newRow("company box 19") << QStringList{"19=Acme"} << QStringList{"Ann"};
    QTest::newRow("web site box 6") << QStringList{"6=.org"} << QStringList{"Ann"};
    QTest::newRow("two boxes, both must match") << QStringList{"11=York", "0=an"} << QStringList{"Ann", "Dan"};
    QStringList everyBox;
    for (int box : {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19})
        everyBox.append(QStringLiteral("%1=t%1").arg(box));
    QTest::newRow("every box, each on its own column") << everyBox << QStringList{"t0x"};
    // Box 4 and box 17 belong to the editor only; the panel has no such boxes.
    QTest::newRow("index without a panel box is ignored")
        << QStringList{"4=x", "17=y"} << QStringList{"Ann", "Bob", "Dan", "t0x", "t0x swapped"};
}

// Each box searches its own column, with the text bound as typed.
void TestCustomerQueries::filter() {
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, found);
    // The texts of one box sit in other columns of other customers, so that a box on the wrong column finds them.
    m_env->addCustomer({{"FirstName", "Ann"},
                        {"LastName", "Smith"},
                        {"City", "New York"},
                        {"ZipCodesF", "1234"},
                        {"Phone3", "555-1"},
                        {"Company", "Acme"},
                        {"SiteF", "ann.org"}},
                       0, kModified);
    m_env->addCustomer({{"FirstName", "Dan"},
                        {"LastName", "O'Brien"},
                        {"City", "York"},
                        {"ZipCodesF", "12345"},
                        {"Phone1", "555-2"},
                        {"Email1f", "dan@x.org"},
                        {"NoteF", "Acme"}},
                       0, kModified);
    m_env->addCustomer({{"FirstName", "Bob"}, {"LastName", "Van Dyke"}, {"City", "Old York Road"}}, 0, kModified);
    // Every panel box's column holds "t<box>x" (the zip code "t13" itself); a second customer has two of them
    // swapped, so that two boxes bound the other way round would find it instead.
    std::map<QString, QString> every;
    for (const auto& [box, column] : kBoxColumns)
        every[QLatin1String(column)] = QStringLiteral("t%1x").arg(box);
    for (const auto& [box, column] : kPanelOnlyBoxes)
        every[QLatin1String(column)] = QStringLiteral("t%1x").arg(box);
    every["ZipCodesF"] = QStringLiteral("t13");
    every["FirstName"] = QStringLiteral("t0x");
    std::map<QString, QString> swapped = every;
    std::swap(swapped["City"], swapped["State"]);
    swapped["FirstName"] = QStringLiteral("t0x swapped");
    m_env->addCustomer(every, 0, kModified);
    m_env->addCustomer(swapped, 0, kModified);
    QStringList expected = found;
    expected.sort();
    QCOMPARE(firstNamesFound(*m_env, filteredCustomers(false, texts(boxes))), expected);
}

void TestCustomerQueries::filterWithNotes() {
    const qint64 smith = m_env->addCustomer("Ann", "Smith");
    m_env->addCustomer("Bo", "Jones");
    m_env->addNote(smith, "first note");
    m_env->addNote(smith, "second note");
    Connection c = m_env->connection();
    c.open();
    QStringList notes;
    for (Result r = c.query(filteredCustomers(true, texts({"1=Smith"})).append(" order by 1")); !r.eof(); r.moveNext())
        notes.append(r.value(QStringLiteral("FirstName")) + QLatin1Char('|') + r.value(QStringLiteral("LeadName2")));
    notes.sort();
    QCOMPARE(notes, (QStringList{"Ann|first note", "Ann|second note"}));
}

// Every editor box lands in its own column, exactly as typed.
void TestCustomerQueries::insert() {
    BoxTexts t;
    for (const auto& [box, column] : kBoxColumns)
        t[size_t(box)] = QStringLiteral("v%1").arg(box);
    t[1] = QStringLiteral("O'Brien");
    {
        Connection c = m_env->connection();
        c.open();
        c.execute(insertCustomer(t, QStringLiteral("2026-03-04T14:05:09")));
    }
    const QString id = m_env->scalar(Statement("select max(ID) from ContactInfo"));
    const auto stored = customerColumns(*m_env, id.toLongLong());
    for (const auto& [box, column] : kBoxColumns)
        QVERIFY2(stored.at(QString::fromLatin1(column).toLower()) == t[size_t(box)], column);
    QCOMPARE(m_env->scalar(Statement("select Modified || '' from ContactInfo")).left(10), QStringLiteral("2026-03-04"));
}

// The update writes every box to its column of that customer alone and keeps the date of the insert.
void TestCustomerQueries::update() {
    const qint64 other = m_env->addCustomer({{"FirstName", "Other"}}, 0, kModified);
    const qint64 id = m_env->addCustomer({{"FirstName", "Before"}}, 0, kModified);
    const auto otherBefore = customerColumns(*m_env, other);
    const QString modified = customerColumns(*m_env, id).at(QStringLiteral("modified"));
    BoxTexts t;
    for (const auto& [box, column] : kBoxColumns)
        t[size_t(box)] = QStringLiteral("u%1'").arg(box);
    QCOMPARE(m_env->execute(updateCustomer(t, id)), qint64(1));
    const auto stored = customerColumns(*m_env, id);
    for (const auto& [box, column] : kBoxColumns)
        QVERIFY2(stored.at(QString::fromLatin1(column).toLower()) == t[size_t(box)], column);
    QCOMPARE(stored.at(QStringLiteral("modified")), modified);
    QCOMPARE(customerColumns(*m_env, other), otherBefore);
}

void TestCustomerQueries::byIdAndDelete() {
    const qint64 big = 5000000000LL; // beyond 32 bits as well
    m_env->addCustomer({{"FirstName", "Big"}}, big, kModified);
    const qint64 small = m_env->addCustomer("Small", "One");
    m_env->addNote(big, "big's note");
    m_env->addNote(small, "small's note");
    QCOMPARE(firstNamesFound(*m_env, customerById(big)), QStringList{"Big"});
    QCOMPARE(m_env->execute(deleteCustomerNotes(big)), qint64(1));
    QCOMPARE(m_env->rows(Statement("select LeadName2 from LeadInfo")), QStringList{"small's note"});
    QCOMPARE(m_env->execute(deleteCustomer(big)), qint64(1));
    QCOMPARE(m_env->rows(Statement("select FirstName from ContactInfo")), QStringList{"Small"});
}

QTEST_GUILESS_MAIN(TestCustomerQueries)
#include "tst_customerqueries.moc"
