#pragma once

#include <QString>
#include <QStringList>

namespace bv::test {

// Database files as the earlier versions of the program wrote them: SQLCipher 3's format, written by Debian's
// SQLCipher 3 command-line tool with the program's own tables.
class EarlierFormat {
public:
    // The tool, or an empty text with the test failed when it is not installed (make test installs it).
    static QString tool();

    // Writes a file with `customers` customers (named "First<n>" "Last<n>", with accents in every tenth), a note
    // on each, and a lead for every third. Returns false, with the test failed, when the tool refuses.
    static bool write(const QString& path, const QString& password, int customers);

    // Runs SQL through the tool on a file of the earlier format; returns what it printed on both channels.
    static QString run(const QString& path, const QString& password, const QString& sql);

    // The customers write() stores, as "FirstName|LastName|City" in ID order.
    static QStringList customers(int count);
};

} // namespace bv::test
