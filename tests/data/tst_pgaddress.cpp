// Server addresses with passwords written into them: the password taken out, the keychain entry they name.
#include "data/PgAddress.h"

#include <QTest>

using namespace bv;

class TestPgAddress : public QObject {
    Q_OBJECT
private slots:
    void passwordTakenOut_data();
    void passwordTakenOut();
};

void TestPgAddress::passwordTakenOut_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("password"); // as libpq reads it
    QTest::addColumn<QString>("kept");     // the address without it
    QTest::addColumn<QString>("entry");    // the keychain entry of the server

    QTest::newRow("user and password") << "postgresql://brel:s3cret@dbhost/brelvane"
                                       << "s3cret"
                                       << "postgresql://brel@dbhost/brelvane"
                                       << "postgresql://brel@dbhost:5432/brelvane";
    QTest::newRow("percent-encoded password, port, parameters")
        << "postgresql://brel:a%40b%3Fc@dbhost:6543/office?sslmode=verify-full&sslrootcert=/etc/ca.crt"
        << "a@b?c"
        << "postgresql://brel@dbhost:6543/office?sslmode=verify-full&sslrootcert=/etc/ca.crt"
        << "postgresql://brel@dbhost:6543/office";
    QTest::newRow("'?' typed into the password") << "postgres://brel:a?b@dbhost/brelvane"
                                                 << "a?b"
                                                 << "postgres://brel@dbhost/brelvane"
                                                 << "postgresql://brel@dbhost:5432/brelvane";
    QTest::newRow("password parameter first") << "postgresql://dbhost/brelvane?password=p1&user=brel"
                                              << "p1"
                                              << "postgresql://dbhost/brelvane?user=brel"
                                              << "postgresql://brel@dbhost:5432/brelvane";
    QTest::newRow("password parameter last") << "postgresql://brel@dbhost/brelvane?sslmode=require&password=p2"
                                             << "p2"
                                             << "postgresql://brel@dbhost/brelvane?sslmode=require"
                                             << "postgresql://brel@dbhost:5432/brelvane";
    QTest::newRow("password parameter alone") << "postgresql://brel@dbhost/brelvane?password=p3"
                                              << "p3"
                                              << "postgresql://brel@dbhost/brelvane"
                                              << "postgresql://brel@dbhost:5432/brelvane";
    QTest::newRow("percent-encoded parameter name") << "postgresql://brel@dbhost/brelvane?pass%77ord=p4"
                                                    << "p4"
                                                    << "postgresql://brel@dbhost/brelvane"
                                                    << "postgresql://brel@dbhost:5432/brelvane";
    QTest::newRow("no database named") << "postgresql://brel:s@dbhost"
                                       << "s"
                                       << "postgresql://brel@dbhost"
                                       << "postgresql://brel@dbhost:5432/brel";
    QTest::newRow("no password") << "postgresql://brel@dbhost:5433/brelvane"
                                 << ""
                                 << "postgresql://brel@dbhost:5433/brelvane"
                                 << "postgresql://brel@dbhost:5433/brelvane";
}

void TestPgAddress::passwordTakenOut() {
    QFETCH(QString, typed);
    QFETCH(QString, password);
    QFETCH(QString, kept);
    QFETCH(QString, entry);
    QCOMPARE(PgAddress::passwordOf(typed), password);
    QCOMPARE(PgAddress::withoutPassword(typed), kept);
    QCOMPARE(PgAddress::passwordOf(kept), QString());
    QCOMPARE(PgAddress::passwordEntry(typed), entry);
    QCOMPARE(PgAddress::passwordEntry(kept), entry);
    if (!password.isEmpty())
        QVERIFY(!PgAddress::display(typed).contains(password));
}

QTEST_GUILESS_MAIN(TestPgAddress)
#include "tst_pgaddress.moc"
