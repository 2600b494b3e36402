#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace bv {

// The lines of a settings file as they lie on disk, for a value that is read and written exactly as the file
// holds it: the text after the first '=' of its line, to the end of the line, with no quoting, escapes, comments
// or lists. QSettings' INI syntax takes ';' for a comment, '"' for quotes, '\' for escapes, ',' for a list and
// a leading '@' for a type, so a password written by hand would read back changed through it.
class SettingsFileLines {
public:
    // The lines of the file; a missing or unreadable file has none.
    static SettingsFileLines read(const QString& path);

    // The value of the key in the section (both matched without regard to case); the last one where the file
    // holds several.
    std::optional<QString> value(const QString& section, const QString& key) const;
    // Puts the value on the last line of the file, in place of every line of the key (whose spelling it keeps),
    // under a header of the section of its own where the file ends in another. QSettings reads a quote or a
    // backslash at the end of a value as going on into the next line: on the last line such a value cannot take
    // another key with it. A value holding a line break cannot be kept on one line: false, and nothing changes.
    bool setValue(const QString& section, const QString& key, const QString& value);
    void remove(const QString& section, const QString& key);

    // Writes the lines in place of the file (a new file replaces it whole, readable by its owner only).
    bool write(const QString& path) const;

private:
    struct Place {
        qsizetype line;
        qsizetype equals; // the position of '=' in the line
    };
    QList<Place> placesOf(const QString& section, const QString& key) const;
    static std::optional<QString> sectionOf(const QByteArray& line);
    // Whether the last section header of the file is the section's.
    bool endsInSection(const QString& section) const;

    QList<QByteArray> m_lines; // without their line ends
    QByteArray m_lineEnd = "\n";
};

} // namespace bv
