/*
 * Edits a settings file as a list of raw lines: read splits the file, placesOf finds the lines of
 * a key, setValue and remove change the list in memory, and only write touches the disk. Lines
 * that are not edited keep their text, comments included.
 */
#include "SettingsFileLines.h"

#include <QFile>
#include <QSaveFile>

namespace bv {

SettingsFileLines SettingsFileLines::read(const QString& path) {
    SettingsFileLines file;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return file;
    const QByteArray bytes = in.readAll();
    file.m_lines = bytes.split('\n');
    // Text ending in a line break splits into one empty piece too many: "a\n" gives "a" and "".
    // Kept, it would come back from write as an extra blank line.
    if (!bytes.isEmpty() && bytes.endsWith('\n'))
        file.m_lines.removeLast();
    // The first line decides the line end for the whole file, and must be looked at before the
    // loop below strips it.
    if (!file.m_lines.isEmpty() && file.m_lines.first().endsWith('\r'))
        file.m_lineEnd = "\r\n";
    for (QByteArray& line : file.m_lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return file;
}

std::optional<QString> SettingsFileLines::sectionOf(const QByteArray& line) {
    const QByteArray t = line.trimmed();
    if (t.size() < 2 || !t.startsWith('[') || !t.endsWith(']'))
        return std::nullopt;
    return QString::fromUtf8(t.mid(1, t.size() - 2));
}

QList<SettingsFileLines::Place> SettingsFileLines::placesOf(const QString& section, const QString& key) const {
    QList<Place> places;
    bool inSection = false;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QByteArray& line = m_lines.at(i);
        if (const std::optional<QString> name = sectionOf(line)) {
            // A section may appear under several headers; each header switches the match on or off
            // again.
            inSection = name->compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inSection || equals < 0 || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (QString::fromUtf8(line.left(equals).trimmed()).compare(key, Qt::CaseInsensitive) == 0)
            places.append({i, equals});
    }
    return places;
}

std::optional<QString> SettingsFileLines::value(const QString& section, const QString& key) const {
    const QList<Place> places = placesOf(section, key);
    if (places.isEmpty())
        return std::nullopt;
    const Place& last = places.last();
    // Nothing is trimmed here, so spaces around the value belong to it: "k= a" gives " a".
    return QString::fromUtf8(m_lines.at(last.line).mid(last.equals + 1));
}

bool SettingsFileLines::setValue(const QString& section, const QString& key, const QString& value) {
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        return false;
    const QList<Place> places = placesOf(section, key);
    // The key keeps the spelling it has in the file.
    const QByteArray name = places.isEmpty() ? key.toUtf8() : m_lines.at(places.last().line).left(places.last().equals);
    // The name had to be copied first, since this removes the lines it comes from.
    remove(section, key);
    while (!m_lines.isEmpty() && m_lines.last().trimmed().isEmpty())
        m_lines.removeLast();
    // With k=1 under [A] followed by [B], setting k to 5 in A leaves the first [A] header standing
    // and appends a blank line, a second [A] and k=5.
    if (!endsInSection(section)) {
        if (!m_lines.isEmpty())
            m_lines.append(QByteArray());
        m_lines.append('[' + section.toUtf8() + ']');
    }
    m_lines.append(name + '=' + value.toUtf8());
    return true;
}

bool SettingsFileLines::endsInSection(const QString& section) const {
    for (auto it = m_lines.crbegin(); it != m_lines.crend(); ++it) {
        if (const std::optional<QString> name = sectionOf(*it))
            return name->compare(section, Qt::CaseInsensitive) == 0;
    }
    return false;
}

void SettingsFileLines::remove(const QString& section, const QString& key) {
    const QList<Place> places = placesOf(section, key);
    // Going from the last place to the first keeps the remaining line numbers valid.
    for (auto it = places.crbegin(); it != places.crend(); ++it)
        m_lines.removeAt(it->line);
}

bool SettingsFileLines::write(const QString& path) const {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // The rights are narrowed before any content is written.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (const QByteArray& line : m_lines)
        out.write(line + m_lineEnd);
    // A failed write above makes commit return false and leaves the old file in place.
    return out.commit();
}

} // namespace bv
