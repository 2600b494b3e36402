#pragma once

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QSettings;

namespace bv {

// The per-user settings: text values addressed by application, section and key. Each application is one
// file, <config>/Brelvane/<application>.conf, readable by its owner only. Key and section names match
// without regard to case: the Auto Save flag is written as "AUTOSAVE" and read as "AutoSave".
//
// The values are kept in QSettings' INI syntax, except DBPassword, which is read and written exactly as the
// file holds it: everything after "DBPassword=" to the end of its line, kept as the file's last line (see
// SettingsFileLines). The file of the options is written to disk at each change.
class SettingsStore {
public:
    static constexpr const char* optionsApp = "Brelvane 2.1";
    static constexpr const char* optionsSection = "Options1";
    static constexpr const char* autoSaveApp = "Brelvane";
    static constexpr const char* autoSaveSection = "AS";

    static SettingsStore& instance();

    // The folder of the settings files; tests point it at a temporary folder.
    void setRoot(const QString& folder);
    QString root() const;
    QString filePath(const QString& application) const;

    QString read(const QString& application, const QString& section, const QString& key, const QString& fallback = {});
    void write(const QString& application, const QString& section, const QString& key, const QString& value);
    void removeKey(const QString& application, const QString& section, const QString& key);
    void removeSection(const QString& application, const QString& section);
    // Writes pending changes to disk now; otherwise they are written on the next pass of the event loop.
    void sync();

    // Conversions of the readers. Text that is no well-formed value gives the fallback.
    static bool toBool(const QString& text, bool fallback);
    static qint16 toInt16(const QString& text, qint16 fallback);
    // A number (point as decimal separator) rounded to the nearest whole one, halves to the even neighbour;
    // nothing when the text is no number or the number leaves the 16-bit range.
    static std::optional<qint16> parseInt16(const QString& text);

    // Shorthands for the options and auto-save applications.
    QString option(const QString& key, const QString& fallback = {}) {
        return read(QLatin1String(optionsApp), QLatin1String(optionsSection), key, fallback);
    }
    void setOption(const QString& key, const QString& value) {
        write(QLatin1String(optionsApp), QLatin1String(optionsSection), key, value);
    }
    void writeAutoSave(const QString& key, const QString& value) {
        write(QLatin1String(autoSaveApp), QLatin1String(autoSaveSection), key, value);
    }

    // The database password of the installation, exactly as the settings file holds it. The program never
    // shows it.
    QString databasePassword();

private:
    SettingsStore() = default;
    QSettings& settings(const QString& application);
    std::optional<QString> exactValue(const QString& application);
    // Sets the exact value's line, or removes it (nullopt).
    void changeExactValue(const QString& application, const std::optional<QString>& value);
    void changeThroughQSettings(const QString& application, const std::function<void(QSettings&)>& change,
                                bool removesExactValue = false);
    QString findSection(QSettings& s, const QString& section);
    QString findKey(QSettings& s, const QString& key);

    QString m_root;
    std::map<QString, std::unique_ptr<QSettings>> m_files;
};

} // namespace bv
