#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <utility>

namespace bv::test {

// The committed Access fixtures (tests/access/fixtures), the reader built beside the program, and what Debian's
// mdb-export reads from a file: the independent account of a file's records that the tests compare with.
namespace AccessFiles {

QString fixture(const QString& name);
QString readerPath();

// Every row of the table as mdb-export prints it (dates as yyyy-MM-ddTHH:mm:ss), each a map from the column's
// name as the file spells it to its text. Fails the test when mdb-export is missing or fails.
QList<QMap<QString, QString>> mdbExport(const QString& file, const QString& table);

// A copy of the file at `to` with each pair's bytes replaced (every occurrence, same length): the tests' own
// cases made from a generated file (a column renamed, a table missing, a date that cannot be read).
void editedCopy(const QString& from, const QString& to, const QList<std::pair<QByteArray, QByteArray>>& replace);
// The text as the file's table definitions and catalog hold names: UTF-16LE.
QByteArray utf16(const QString& text);

// Runs the reader over the file with the password; its standard output and exit code.
std::pair<QByteArray, int> runReader(const QString& file, const QString& password);

} // namespace AccessFiles

} // namespace bv::test
