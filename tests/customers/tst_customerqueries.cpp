#include "customers/CustomerQueries.h"

#include <QTest>

using namespace bv;
using namespace bv::customers;

namespace {

QStringList valuesOf(const Statement& s) {
    QStringList out;
    for (const Statement::Value& v : s.values) {
        if (const auto* text = std::get_if<QString>(&v))
            out.append(QStringLiteral("'") + *text + QStringLiteral("'"));
        else if (const auto* number = std::get_if<qint64>(&v))
            out.append(QString::number(*number));
        else
            out.append(QStringLiteral("null"));
    }
    return out;
}

// Box texts from "index=text" pairs.
BoxTexts texts(const QStringList& pairs) {
    BoxTexts t;
    for (const QString& pair : pairs) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        t[size_t(pair.left(eq).toInt())] = pair.mid(eq + 1);
    }
    return t;
}

// Every editor box holding a text of its own: "v<index>".
BoxTexts editorTexts() {
    BoxTexts t;
    for (int i = 0; i < kEditorBoxCount; ++i)
        t[size_t(i)] = QStringLiteral("v") + QString::number(i);
    return t;
}

} // namespace

class TestCustomerQueries : public QObject {
    Q_OBJECT
private slots:
    void allCustomers_data();
    void allCustomers();
    void filter_data();
    void filter();
    void filterWithNotes();
    void insert();
    void update();
    void byIdAndDelete();
};

void TestCustomerQueries::allCustomers_data() {
    QTest::addColumn<bool>("showNotes");
    QTest::addColumn<QString>("sql");
    QTest::newRow("customers only")
        << false
        << QStringLiteral(
               "select    id, FirstName as 'First Name', LastName as 'Last Name', Phone1 as 'Phone 1',  Phone2 as "
               "'Phone 2', Phone3 as 'Fax Line', Phone4 as 'Mobile #',  Company,  SiteF as 'Web Site', Email1f as "
               "'Email 1', Email2f as 'Email 2',  Address1, Address2, City, State, ZipCodesF as 'Zip Code', Country, "
               "NoteF as 'Note', Memof as 'Memo', Modified as 'Date'  from ContactInfo  ");
    QTest::newRow("with notes") << true
                                << QStringLiteral(
                                       "select   a.id, a.FirstName as 'First Name', a.LastName as 'Last Name', "
                                       "a.Phone1 as 'Phone 1',  a.Phone2 as 'Phone 2', a.Phone3 as 'Fax Line', "
                                       "a.Phone4 as 'Mobile #',  a.Company,  a.SiteF as 'Web Site', a.Email1f as "
                                       "'Email 1', a.Email2f as 'Email 2',  a.Address1, a.Address2, a.City, a.State, "
                                       "a.ZipCodesF as 'Zip Code', a.Country, a.NoteF as 'Note', a.Memof as 'Memo', "
                                       "a.Modified as 'Date', b.LEadName2 as 'Note Name', b.LeadDescription as 'Note "
                                       "Description', b.LeadNote as 'Misc Information'  from ContactInfo as a left "
                                       "outer join LeadInfo as b on a.id = b.contactid ");
}

void TestCustomerQueries::allCustomers() {
    QFETCH(bool, showNotes);
    QFETCH(QString, sql);
    const Statement s = customers::allCustomers(showNotes);
    QCOMPARE(s.sql, sql);
    QVERIFY(s.values.empty());
}

void TestCustomerQueries::filter_data() {
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("conditions");
    QTest::addColumn<QStringList>("values");

    QTest::newRow("no box filled") << QStringList{} << QString() << QStringList{};
    QTest::newRow("first name contains") << QStringList{"0=an"} << " and [FirstName] like ?" << QStringList{"'%an%'"};
    QTest::newRow("zip code equals") << QStringList{"13=1234"} << " and [Zipcodesf] = ?" << QStringList{"'1234'"};
    QTest::newRow("lone blank is a condition")
        << QStringList{"1= "} << " and [LastName] like ?" << QStringList{"'% %'"};
    QTest::newRow("quote stays a character")
        << QStringList{"1=O'Brien"} << " and [LastName] like ?" << QStringList{"'%O'Brien%'"};
    QTest::newRow("blanks around the text stay")
        << QStringList{"11= York "} << " and [City] like ?" << QStringList{"'% York %'"};
    QTest::newRow("fax line box 18") << QStringList{"18=555"} << " and [Phone3] like ?" << QStringList{"'%555%'"};
    QTest::newRow("company box 19") << QStringList{"19=Acme"} << " and [Company] like ?" << QStringList{"'%Acme%'"};
    QTest::newRow("web site box 6") << QStringList{"6=.org"} << " and [SiteF] like ?" << QStringList{"'%.org%'"};
    QTest::newRow("two boxes, column order not box order")
        << QStringList{"11=York", "0=an"} << " and [FirstName] like ? and [City] like ?"
        << QStringList{"'%an%'", "'%York%'"};
    QTest::newRow("every box")
        << QStringList{"0=a",  "1=b",  "2=c",  "3=d",  "5=e",  "6=f",  "7=g",  "8=h",  "9=i",
                       "10=j", "11=k", "12=l", "13=m", "14=n", "15=o", "16=p", "18=q", "19=r"}
        << " and [FirstName] like ? and [LastName] like ? and [Address1] like ? and [Address2] like ? and [City] "
           "like ? and [State] like ? and [Zipcodesf] = ? and [country] like ? and [phone1] like ? and [phone2] like "
           "? and [Phone3] like ? and [Phone4] like ? and [email1f] like ? and [email2f] like ? and [Notef] like ? "
           "and [Memof] like ? and [Company] like ? and [SiteF] like ?"
        << QStringList{"'%a%'", "'%b%'", "'%i%'", "'%j%'", "'%k%'", "'%l%'", "'m'",   "'%n%'", "'%c%'",
                       "'%d%'", "'%q%'", "'%e%'", "'%g%'", "'%h%'", "'%o%'", "'%p%'", "'%r%'", "'%f%'"};
    // Box 4 belongs to the editor only; the panel has no such box.
    QTest::newRow("index without a panel box is ignored") << QStringList{"4=x", "17=y"} << QString() << QStringList{};
}

void TestCustomerQueries::filter() {
    QFETCH(QStringList, boxes);
    QFETCH(QString, conditions);
    QFETCH(QStringList, values);
    const Statement s = filteredCustomers(false, texts(boxes));
    QCOMPARE(s.sql, QStringLiteral("select distinct * from ContactInfo  where 1=1 ") + conditions);
    QCOMPARE(valuesOf(s), values);
}

void TestCustomerQueries::filterWithNotes() {
    const Statement s = filteredCustomers(true, texts({"1=Smith"}));
    QCOMPARE(s.sql, QStringLiteral("select distinct  * from ContactInfo as a left outer join LeadInfo as b on a.id = "
                                   "b.contactid  where 1=1  and [LastName] like ?"));
    QCOMPARE(valuesOf(s), QStringList{"'%Smith%'"});
}

void TestCustomerQueries::insert() {
    BoxTexts t = editorTexts();
    t[1] = QStringLiteral("O'Brien");
    const Statement s = insertCustomer(t, QStringLiteral("2026-03-04T14:05:09"));
    QCOMPARE(s.sql, QStringLiteral("insert into ContactInfo ([FirstName],[LastName],[phone1],[phone2],[phone3],"
                                   "[phone4],[Email1f],[Email2f],[Address1],[Address2],[City],[State],[zipcodesF],"
                                   "[Country],[NoteF],[MemoF],[SiteF],[Company],[Modified])  values "
                                   "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    QCOMPARE(valuesOf(s),
             (QStringList{"'v0'", "'O'Brien'", "'v2'", "'v3'", "'v4'", "'v5'", "'v7'", "'v8'", "'v9'", "'v10'", "'v11'",
                          "'v12'", "'v13'", "'v14'", "'v15'", "'v16'", "'v6'", "'v17'", "'2026-03-04T14:05:09'"}));
}

void TestCustomerQueries::update() {
    const Statement s = updateCustomer(editorTexts(), 40000);
    QCOMPARE(s.sql, QStringLiteral("update ContactInfo set [FirstName]= ?, [LastName]= ?,[Address1]=?,[Address2]= ?,"
                                   "[City]= ?,[State]= ?,[Zipcodesf] =?,[country]=?,[phone1]=?, [phone2]=?,"
                                   "[Phone4]= ?,[Phone3]=?,[email1f]=?,[email2f]=?,[Notef]=?,[Memof]=?  ,[SITEF] = ? "
                                   ", Company = ? where id = ?"));
    QCOMPARE(valuesOf(s),
             (QStringList{"'v0'", "'v1'", "'v9'", "'v10'", "'v11'", "'v12'", "'v13'", "'v14'", "'v2'", "'v3'", "'v5'",
                          "'v4'", "'v7'", "'v8'", "'v15'", "'v16'", "'v6'", "'v17'", "40000"}));
    QVERIFY(!s.sql.contains(QLatin1String("Modified"), Qt::CaseInsensitive));
    QVERIFY(std::holds_alternative<qint64>(s.values.back()));
}

void TestCustomerQueries::byIdAndDelete() {
    const qint64 big = 5000000000LL; // beyond 32 bits as well
    QCOMPARE(customerById(big).sql, QStringLiteral("select * from ContactInfo  where ID = ?"));
    QCOMPARE(valuesOf(customerById(big)), QStringList{"5000000000"});
    QCOMPARE(deleteCustomer(big).sql, QStringLiteral("delete from contactinfo where id = ?"));
    QCOMPARE(valuesOf(deleteCustomer(big)), QStringList{"5000000000"});
    QCOMPARE(deleteCustomerNotes(big).sql, QStringLiteral("delete from leadinfo where contactid = ?"));
    QCOMPARE(valuesOf(deleteCustomerNotes(big)), QStringList{"5000000000"});
}

QTEST_GUILESS_MAIN(TestCustomerQueries)
#include "tst_customerqueries.moc"
