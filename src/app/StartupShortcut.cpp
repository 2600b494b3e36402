/*
 * Works out where the installed shortcut and its log-on copy belong, then makes or removes that
 * copy. paths() only builds strings from its arguments, so the rules for either system can be
 * followed on any machine; enable() and disable() touch the disk. An empty target passes from
 * paths() to both as the sign that there is no place for the copy, and they then do nothing.
 */
#include "StartupShortcut.h"

#include "kit/Installation.h"
#include "settings/Session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace bv {
namespace {

// An XDG base directory variable counts only when it holds an absolute path; otherwise its default applies.
QString baseDirectory(const QProcessEnvironment& environment, const QString& variable, const QString& homeRelative) {
    // An unset variable gives an empty string, which is not an absolute path and so falls through
    // to the default. With HOME=/home/u and ".local/share" that is /home/u/.local/share; without
    // an absolute HOME the result is empty and callers leave the folder out.
    const QString value = environment.value(variable);
    if (QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    const QString home = environment.value(QStringLiteral("HOME"));
    if (!QDir::isAbsolutePath(home))
        return {};
    return QDir::cleanPath(home + QLatin1Char('/') + homeRelative);
}

} // namespace

// Decided when the program is built; any system other than Windows is treated as following the XDG
// rules.
StartupShortcut::System StartupShortcut::currentSystem() {
#ifdef Q_OS_WIN
    return System::Windows;
#else
    return System::FreeDesktop;
#endif
}

StartupShortcut::Paths StartupShortcut::paths(System system, const QProcessEnvironment& environment,
                                              const QString& name, const QString& programFolder) {
    Paths paths;
    if (system == System::Windows) {
        // The comparison is exact, letter case included; any other value means the old Windows layout.
        if (environment.value(QStringLiteral("os")) == QLatin1String("Windows_NT")) {
            const QString profile = environment.value(QStringLiteral("userprofile"));
            // The installed shortcut lies in a program group of its own name,
            // Programs\name\name.LNK, while the copy goes straight into StartUp.
            paths.sources.append(profile + QStringLiteral("\\Start Menu\\Programs\\") + name + QLatin1Char('\\') +
                                 name + QStringLiteral(".LNK"));
            paths.target =
                profile + QStringLiteral("\\Start Menu\\Programs\\StartUp\\") + name + QStringLiteral(".LNK");
        } else {
            paths.sources.append(QStringLiteral("C:\\WINDOWS\\Start Menu\\Programs\\") + name + QLatin1Char('\\') +
                                 name + QStringLiteral(".LNK"));
            paths.target =
                QStringLiteral("c:\\WINDOWS\\Start Menu\\Programs\\StartUp\\") + name + QStringLiteral(".LNK");
        }
        return paths;
    }

    const QString entry = QStringLiteral("/applications/") + name + QStringLiteral(".desktop");
    // The entry installed beside this very executable (<prefix>/bin -> <prefix>/share) comes first, then
    // the data folders in the order the XDG rules give them.
    QStringList dataFolders;
    // With the program in /opt/app/bin this gives /opt/app/share. It comes first so that, of
    // several installations, the running one supplies the shortcut.
    if (!programFolder.isEmpty())
        dataFolders.append(QDir::cleanPath(programFolder + QStringLiteral("/../share")));
    const QString dataHome =
        baseDirectory(environment, QStringLiteral("XDG_DATA_HOME"), QStringLiteral(".local/share"));
    if (!dataHome.isEmpty())
        dataFolders.append(dataHome);
    QString dataDirs = environment.value(QStringLiteral("XDG_DATA_DIRS"));
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    // Relative entries are dropped and the others cleaned, so "/usr/share/" and "/usr/share" yield
    // the same path for the duplicate test below.
    for (const QString& folder : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(folder))
            dataFolders.append(QDir::cleanPath(folder));
    }
    for (const QString& folder : dataFolders) {
        const QString source = folder + entry;
        // A program in /usr/bin already contributes /usr/share, which the default data folders
        // name again; only the first, higher-ranking mention is kept.
        if (!paths.sources.contains(source))
            paths.sources.append(source);
    }

    const QString configHome = baseDirectory(environment, QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral(".config"));
    if (!configHome.isEmpty())
        paths.target = configHome + QStringLiteral("/autostart/") + name + QStringLiteral(".desktop");
    return paths;
}

StartupShortcut::Paths StartupShortcut::installedPaths() {
    return paths(currentSystem(), QProcessEnvironment::systemEnvironment(), Installation::shortcutName(),
                 Session::programFolder());
}

void StartupShortcut::enable(const Paths& paths) {
    if (paths.target.isEmpty())
        return;
    QString source;
    // The source is settled before the target is touched, so a missing installed shortcut leaves
    // an existing copy in place. isFile() also passes over a folder that happens to bear the name.
    for (const QString& candidate : paths.sources) {
        if (QFileInfo(candidate).isFile()) {
            source = candidate;
            break;
        }
    }
    if (source.isEmpty())
        return;
    // A fresh account often has no autostart folder yet; the desktop reads it as soon as it exists.
    if (currentSystem() == System::FreeDesktop)
        QDir().mkpath(QFileInfo(paths.target).absolutePath());
    // QFile::copy does not overwrite an existing file, so without this removal an outdated copy
    // would stay.
    QFile::remove(paths.target);
    QFile::copy(source, paths.target);
}

void StartupShortcut::disable(const Paths& paths) {
    if (!paths.target.isEmpty())
        QFile::remove(paths.target);
}

} // namespace bv
