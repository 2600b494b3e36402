/*
 * Makes database files in the earlier format by feeding SQL text to the sqlcipher command-line
 * tool. write() builds one script from the current schema and numbered rows, and run() puts the
 * key in front and pipes it in. customers() works out the same names and cities without the
 * database, so both must go on using lastNameOf() and cityOf().
 */
#include "EarlierFormat.h"

#include "data/Schema.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace bv::test {
namespace {

// Makes an SQL text literal: O'Neil becomes 'O''Neil'.
QString quoted(QString text) {
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

QString cityOf(int n) {
    return n % 10 == 0 ? QStringLiteral("Kraków") : QStringLiteral("Springfield");
}

QString lastNameOf(int n) {
    return n % 10 == 0 ? QStringLiteral("Núñez%1").arg(n) : QStringLiteral("Last%1").arg(n);
}

} // namespace

QString EarlierFormat::tool() {
    const QString path = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
    if (path.isEmpty())
        QTest::qFail("Debian's sqlcipher tool is not installed (scripts/install-deps test)", __FILE__, __LINE__);
    return path;
}

QString EarlierFormat::run(const QString& path, const QString& password, const QString& sql) {
    const QString program = tool();
    if (program.isEmpty())
        return {};
    QProcess p;
    // Error messages arrive in the same text as the results, so write() can show them when it
    // fails.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, {path});
    if (!p.waitForStarted())
        return {};
    // The key has to come before any statement that touches the file, since SQLCipher cannot read
    // its pages without it.
    p.write((QStringLiteral("PRAGMA key = %1;\n").arg(quoted(password)) + sql + QLatin1Char('\n')).toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAll());
}

QStringList EarlierFormat::customers(int count) {
    QStringList rows;
    for (int n = 1; n <= count; ++n)
        rows << QStringLiteral("First%1|%2|%3").arg(n).arg(lastNameOf(n), cityOf(n));
    return rows;
}

bool EarlierFormat::write(const QString& path, const QString& password, int customers) {
    QString sql = Schema::statements().join(QStringLiteral(";\n")) + QStringLiteral(";\nBEGIN;\n");
    for (int n = 1; n <= customers; ++n) {
        // arg(n) fills every %1 and leaves %2 and %3 to the second call, which puts in both texts
        // in one pass, so neither is searched for place markers.
        sql += QStringLiteral("INSERT INTO ContactInfo (FirstName, LastName, Phone1, Email1f, City, Modified) "
                              "VALUES ('First%1', %2, '(0349) 551-%1', 'c%1@example.com', %3, "
                              "'2016-05-04T10:11:12');\n")
                   .arg(n)
                   .arg(quoted(lastNameOf(n)), quoted(cityOf(n)));
        // Takes n as the customer's ID, which relies on a new file numbering its customers from 1.
        // The description holds a CR LF line break.
        sql += QStringLiteral("INSERT INTO LeadInfo (LeadName2, LeadDescription, LeadSource, Modified, ContactID) "
                              "VALUES ('Call %1', 'Line one' || char(13, 10) || 'line two', 'First%1 Last', "
                              "'2016-05-04T10:11:12', %1);\n")
                   .arg(n);
        // Ten customers give the leads 3, 6 and 9.
        if (n % 3 == 0)
            sql += QStringLiteral("INSERT INTO QuickLead (Name, Phone, Status, Modified) VALUES ('Lead %1', '555', "
                                  "'Hot', '2016-05-04T10:11:12');\n")
                       .arg(n);
    }
    sql += QStringLiteral("COMMIT;\nSELECT 'written', count(*) FROM ContactInfo;\n");
    const QString output = run(path, password, sql);
    // The tool separates columns by '|', so 25 customers print written|25. The count is asked for
    // after the COMMIT and covers the whole table.
    if (!output.contains(QStringLiteral("written|%1").arg(customers))) {
        QTest::qFail(qPrintable(QStringLiteral("the sqlcipher tool did not write the file: ") + output), __FILE__,
                     __LINE__);
        return false;
    }
    return true;
}

} // namespace bv::test
