#include "PgDialect.h"

#include <QHash>

namespace bv {
namespace {

const QStringList& schemaNames() {
    static const QStringList names = {
        "ContactInfo", "LeadInfo", "QuickLead", "ID",       "FirstName",       "LastName",   "Phone1",
        "Phone2",      "Phone3",   "Phone4",    "Company",  "SiteF",           "Email1f",    "Email2f",
        "Address1",    "Address2", "City",      "State",    "ZipCodesF",       "Country",    "NoteF",
        "Memof",       "Modified", "LeadName2", "LeadNote", "LeadDescription", "LeadSource", "ContactID",
        "Name",        "Phone",    "Email",     "Lead",     "Status"};
    return names;
}

const QHash<QString, QString>& byLowerName() {
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        for (const QString& n : schemaNames())
            m.insert(n.toLower(), n);
        return m;
    }();
    return map;
}

bool isWordStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}
bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

QString quoted(const QString& name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

} // namespace

QString PgDialect::canonicalName(QStringView word) {
    return byLowerName().value(word.toString().toLower());
}

bool PgDialect::isTextColumn(QStringView name) {
    return name != QLatin1String("ID") && name != QLatin1String("ContactID") && name != QLatin1String("Modified") &&
           name != QLatin1String("ContactInfo") && name != QLatin1String("LeadInfo") &&
           name != QLatin1String("QuickLead");
}

QString PgDialect::translate(const QString& sql) {
    QString out;
    out.reserve(sql.size() + 32);
    int placeholder = 0;
    QString lastWord;   // the last bare word in lower case, to know an alias ("as") and LIKE
    bool inSet = false; // between SET and WHERE, "=" assigns instead of comparing
    const int n = int(sql.size());

    // Emits a name; a text column followed by "= ?" is compared without regard to case.
    auto emitName = [&](const QString& canonical, int& i) {
        int j = i;
        while (j < n && sql[j].isSpace())
            ++j;
        if (!inSet && isTextColumn(canonical) && j < n && sql[j] == QLatin1Char('=')) {
            int k = j + 1;
            while (k < n && sql[k].isSpace())
                ++k;
            if (k < n && sql[k] == QLatin1Char('?')) {
                out += QStringLiteral("lower(%1) = lower($%2)").arg(quoted(canonical)).arg(++placeholder);
                i = k + 1;
                return;
            }
        }
        out += quoted(canonical);
    };

    int i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'')) {
            int j = i + 1;
            QString text;
            while (j < n) {
                if (sql[j] == QLatin1Char('\'')) {
                    if (j + 1 < n && sql[j + 1] == QLatin1Char('\'')) {
                        text += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += sql[j++];
            }
            if (lastWord == QLatin1String("as"))
                out += quoted(text);
            else
                out += sql.mid(i, j + 1 - i);
            lastWord.clear();
            i = j + 1;
        } else if (c == QLatin1Char('[')) {
            const int close = int(sql.indexOf(QLatin1Char(']'), i + 1));
            const int end = close < 0 ? n : close;
            const QString name = sql.mid(i + 1, end - i - 1);
            const QString canonical = canonicalName(name);
            i = end + 1;
            if (canonical.isEmpty())
                out += quoted(name);
            else
                emitName(canonical, i);
            lastWord.clear();
        } else if (c == QLatin1Char('"')) {
            const int close = int(sql.indexOf(QLatin1Char('"'), i + 1));
            const int end = close < 0 ? n : close;
            out += sql.mid(i, end + 1 - i);
            i = end + 1;
            lastWord.clear();
        } else if (c == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++placeholder);
            if (lastWord == QLatin1String("like"))
                out += QLatin1String(" ESCAPE ''");
            lastWord.clear();
            ++i;
        } else if (isWordStart(c)) {
            int j = i;
            while (j < n && isWordChar(sql[j]))
                ++j;
            const QString word = sql.mid(i, j - i);
            const QString lower = word.toLower();
            i = j;
            // A word right after a dot is a column of a table alias (a.id); a word before one is the alias.
            const bool followedByDot = i < n && sql[i] == QLatin1Char('.');
            const QString canonical = followedByDot ? QString() : canonicalName(word);
            if (lower == QLatin1String("set"))
                inSet = true;
            else if (lower == QLatin1String("where"))
                inSet = false;
            if (lower == QLatin1String("like")) {
                out += QLatin1String("ILIKE");
            } else if (!canonical.isEmpty()) {
                emitName(canonical, i);
            } else if (lastWord == QLatin1String("as") && word != lower) {
                out += quoted(word); // an alias keeps its spelling, as the list's headers show it
            } else {
                out += word;
            }
            lastWord = lower;
        } else {
            if (!c.isSpace())
                lastWord.clear();
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace bv
