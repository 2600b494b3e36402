#include "SettingsStore.h"

#include "SettingsFileLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>
#include <limits>

namespace bv {
namespace {

// The database password is read and written exactly as the file holds it (see SettingsFileLines): an
// administrator writes it by hand, and a password may hold any of the characters that QSettings' INI syntax
// takes for its own.
const QLatin1String kExactKey("DBPassword");

bool isExact(const QString& application, const QString& section, const QString& key) {
    return application.compare(QLatin1String(SettingsStore::optionsApp), Qt::CaseInsensitive) == 0 &&
           section.compare(QLatin1String(SettingsStore::optionsSection), Qt::CaseInsensitive) == 0 &&
           key.compare(kExactKey, Qt::CaseInsensitive) == 0;
}

bool holdsExactValues(const QString& application) {
    return application.compare(QLatin1String(SettingsStore::optionsApp), Qt::CaseInsensitive) == 0;
}

} // namespace

SettingsStore& SettingsStore::instance() {
    static SettingsStore store;
    return store;
}

void SettingsStore::setRoot(const QString& folder) {
    sync();
    m_files.clear();
    m_root = folder;
}

QString SettingsStore::root() const {
    if (!m_root.isEmpty())
        return m_root;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Brelvane");
}

QString SettingsStore::filePath(const QString& application) const {
    return root() + QLatin1Char('/') + application + QStringLiteral(".conf");
}

QSettings& SettingsStore::settings(const QString& application) {
    const QString name = application.toLower();
    auto it = m_files.find(name);
    if (it != m_files.end())
        return *it->second;

    // The files may hold the database password: the folder and the files are for their owner only. Settings
    // files keep the rights of the file they replace, so a file created here with them keeps them.
    const QString path = filePath(application);
    QDir().mkpath(root());
    QFile::setPermissions(root(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!QFile::exists(path)) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.close();
    }
    if (QFileInfo(path).isFile()) // whatever else stands in its place is left as it is
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    auto s = std::make_unique<QSettings>(path, QSettings::IniFormat);
    return *m_files.emplace(name, std::move(s)).first->second;
}

QString SettingsStore::findSection(QSettings& s, const QString& section) {
    for (const QString& group : s.childGroups())
        if (group.compare(section, Qt::CaseInsensitive) == 0)
            return group;
    return section;
}

QString SettingsStore::findKey(QSettings& s, const QString& key) {
    for (const QString& existing : s.childKeys())
        if (existing.compare(key, Qt::CaseInsensitive) == 0)
            return existing;
    return key;
}

std::optional<QString> SettingsStore::exactValue(const QString& application) {
    settings(application); // the folder and the file exist, for their owner only
    return SettingsFileLines::read(filePath(application)).value(QLatin1String(optionsSection), kExactKey);
}

void SettingsStore::changeExactValue(const QString& application, const std::optional<QString>& value) {
    settings(application);
    const QString path = filePath(application);
    // The same lock as QSettings takes while it writes the file, so that neither writes over the other.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.lock();
    SettingsFileLines file = SettingsFileLines::read(path);
    if (file.value(QLatin1String(optionsSection), kExactKey) == value)
        return;
    if (value) {
        if (!file.setValue(QLatin1String(optionsSection), kExactKey, *value))
            return; // a value with a line break has no exact form on one line: nothing is written
    } else {
        file.remove(QLatin1String(optionsSection), kExactKey);
    }
    file.write(path);
}

void SettingsStore::changeThroughQSettings(const QString& application, const std::function<void(QSettings&)>& change,
                                           bool removesExactValue) {
    QSettings& s = settings(application);
    if (!holdsExactValues(application)) {
        change(s);
        return;
    }
    // QSettings writes the whole file in its own syntax, the exact value among the rest: the value gets its
    // line back as it was, at once.
    const std::optional<QString> kept = removesExactValue ? std::nullopt : exactValue(application);
    change(s);
    s.sync();
    changeExactValue(application, kept);
}

QString SettingsStore::read(const QString& application, const QString& section, const QString& key,
                            const QString& fallback) {
    if (isExact(application, section, key))
        return exactValue(application).value_or(fallback);
    QSettings& s = settings(application);
    s.beginGroup(findSection(s, section));
    const QVariant value = s.value(findKey(s, key));
    s.endGroup();
    if (!value.isValid())
        return fallback;
    // A value of the file that the INI reader took for a list ("a, b") is still one text.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

void SettingsStore::write(const QString& application, const QString& section, const QString& key,
                          const QString& value) {
    if (isExact(application, section, key)) {
        changeExactValue(application, value);
        return;
    }
    changeThroughQSettings(application, [&](QSettings& s) {
        s.beginGroup(findSection(s, section));
        s.setValue(findKey(s, key), value);
        s.endGroup();
    });
}

void SettingsStore::removeKey(const QString& application, const QString& section, const QString& key) {
    if (isExact(application, section, key)) {
        changeExactValue(application, std::nullopt);
        return;
    }
    changeThroughQSettings(application, [&](QSettings& s) {
        s.beginGroup(findSection(s, section));
        // Every spelling of the key goes, so that none is found afterwards.
        for (const QString& existing : s.childKeys())
            if (existing.compare(key, Qt::CaseInsensitive) == 0)
                s.remove(existing);
        s.endGroup();
    });
}

void SettingsStore::removeSection(const QString& application, const QString& section) {
    const bool removesExactValue = isExact(application, section, kExactKey);
    changeThroughQSettings(
        application,
        [&](QSettings& s) {
            for (const QString& group : s.childGroups())
                if (group.compare(section, Qt::CaseInsensitive) == 0)
                    s.remove(group);
        },
        removesExactValue);
}

void SettingsStore::sync() {
    for (auto& [name, s] : m_files)
        s->sync();
}

bool SettingsStore::toBool(const QString& text, bool fallback) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double number = t.toDouble(&ok);
    if (ok && std::isfinite(number))
        return number != 0;
    return fallback;
}

std::optional<qint16> SettingsStore::parseInt16(const QString& text) {
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    const double rounded = std::nearbyint(number); // halves go to the even neighbour
    if (rounded < std::numeric_limits<qint16>::min() || rounded > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return qint16(rounded);
}

qint16 SettingsStore::toInt16(const QString& text, qint16 fallback) {
    return parseInt16(text).value_or(fallback);
}

QString SettingsStore::databasePassword() {
    return option(QStringLiteral("DBPassword"));
}

} // namespace bv
