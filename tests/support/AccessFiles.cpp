/*
 * Supplies the Access tests with input files and with two outside programs that read them.
 * mdb-export's CSV output is parsed into one map per record, which serves as the reference. The
 * reader's raw output and exit code are handed back for the tests to compare. Cases that need an
 * odd file are made by patching bytes in a copy, with names encoded by utf16().
 */
#include "AccessFiles.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTest>

namespace bv::test::AccessFiles {
namespace {

// RFC 4180 as mdb-export writes it: fields in double quotes where needed, a quote doubled, line breaks kept.
QList<QStringList> parseCsv(const QString& text) {
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Looking one character ahead tells a doubled quote from a closing one: inside quotes,
            // a""b adds a"b to the field, and the extra ++i skips the second quote.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"'))
                quoted = false;
            else
                field += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
        } else if (c == QLatin1Char('\n')) {
            row << field;
            rows << row;
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    // Keeps a last row that has no line break after it. Text that ends in a line break leaves both
    // empty here, so no blank row is added.
    if (!field.isEmpty() || !row.isEmpty())
        rows << (row << field);
    return rows;
}

} // namespace

QString fixture(const QString& name) {
    return QStringLiteral(BRELVANE_ACCESS_FIXTURES "/") + name;
}

QString readerPath() {
    return QStringLiteral(BRELVANE_ACCESS_READER);
}

QList<QMap<QString, QString>> mdbExport(const QString& file, const QString& table) {
    QProcess p;
    p.start(QStringLiteral("mdb-export"), {QStringLiteral("-T"), QStringLiteral("%Y-%m-%dT%H:%M:%S"), file, table});
    // A program that cannot be started also makes waitForFinished() return false, so a missing
    // mdb-export ends here too.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        QTest::qFail("mdb-export (Debian package mdbtools) did not read the file", __FILE__, __LINE__);
        return {};
    }
    const QList<QStringList> rows = parseCsv(QString::fromUtf8(p.readAllStandardOutput()));
    QList<QMap<QString, QString>> records;
    // Row 0 holds the column names, so records start at 1. With no output the loop does not run
    // and rows[0] is never touched.
    for (qsizetype r = 1; r < rows.size(); ++r) {
        QMap<QString, QString> record;
        for (qsizetype c = 0; c < rows[0].size() && c < rows[r].size(); ++c)
            record.insert(rows[0][c], rows[r][c]);
        records << record;
    }
    return records;
}

void editedCopy(const QString& from, const QString& to, const QList<std::pair<QByteArray, QByteArray>>& replace) {
    QFile in(from);
    QVERIFY2(in.open(QIODevice::ReadOnly), qPrintable(from));
    QByteArray bytes = in.readAll();
    for (const auto& [before, after] : replace) {
        // Equal lengths keep every offset in the file where it was. A failed check returns from
        // the function before `to` is opened, so no half-edited copy is written.
        QCOMPARE(before.size(), after.size());
        QVERIFY2(bytes.contains(before), before.constData());
        bytes.replace(before, after);
    }
    QFile out(to);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(out.write(bytes), bytes.size());
}

QByteArray utf16(const QString& text) {
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

std::pair<QByteArray, int> runReader(const QString& file, const QString& password) {
    QProcess p;
    p.start(readerPath(), {file});
    p.write(password.toUtf8());
    // Closing the channel gives the reader its end of input after the password.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    return {p.readAllStandardOutput(), p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1};
}

} // namespace bv::test::AccessFiles
