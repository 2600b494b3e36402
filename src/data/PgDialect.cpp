#include "PgDialect.h"

#include "Columns.h"

#include <QHash>

#include <vector>

namespace bv {
namespace {

// --- the program's names ---------------------------------------------------------------------------------------

QString qstring(std::string_view text) {
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

struct Names {
    QHash<QString, QString> byLowerName; // every table and column name, by its lower-case spelling
    QHash<QString, bool> isText;         // the column names, and whether they hold text
};

const Names& names() {
    static const Names n = [] {
        Names made;
        for (const columns::Table* table : columns::kTables) {
            made.byLowerName.insert(qstring(table->name).toLower(), qstring(table->name));
            for (const columns::Column& column : table->columns) {
                made.byLowerName.insert(qstring(column.name).toLower(), qstring(column.name));
                made.isText.insert(qstring(column.name), column.isText());
            }
        }
        return made;
    }();
    return n;
}

QString quoted(const QString& name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// --- tokens ----------------------------------------------------------------------------------------------------

struct Token {
    enum Kind {
        Literal,      // 'text', with '' for a quote inside
        Bracketed,    // [name]
        DoubleQuoted, // "name", already in the server's form
        Placeholder,  // ?
        Word,         // a bare word: keyword, name or alias
        Space,
        Symbol, // any other character
    };
    Kind kind;
    QStringView text; // the token as written
};

bool isWordStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The end of a literal that starts at `start`; an unclosed literal runs to the end.
qsizetype literalEnd(QStringView sql, qsizetype start) {
    qsizetype j = start + 1;
    while (j < sql.size()) {
        if (sql[j] == QLatin1Char('\'')) {
            if (j + 1 < sql.size() && sql[j + 1] == QLatin1Char('\'')) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return sql.size();
}

// The end of a name closed by `close`; an unclosed name runs to the end.
qsizetype closedBy(QStringView sql, qsizetype start, QChar close) {
    const qsizetype at = sql.indexOf(close, start + 1);
    return at < 0 ? sql.size() : at + 1;
}

std::vector<Token> tokenize(QStringView sql) {
    std::vector<Token> tokens;
    qsizetype i = 0;
    while (i < sql.size()) {
        const QChar c = sql[i];
        Token::Kind kind = Token::Symbol;
        qsizetype end = i + 1;
        if (c == QLatin1Char('\'')) {
            kind = Token::Literal;
            end = literalEnd(sql, i);
        } else if (c == QLatin1Char('[')) {
            kind = Token::Bracketed;
            end = closedBy(sql, i, QLatin1Char(']'));
        } else if (c == QLatin1Char('"')) {
            kind = Token::DoubleQuoted;
            end = closedBy(sql, i, QLatin1Char('"'));
        } else if (c == QLatin1Char('?')) {
            kind = Token::Placeholder;
        } else if (isWordStart(c)) {
            kind = Token::Word;
            while (end < sql.size() && isWordChar(sql[end]))
                ++end;
        } else if (c.isSpace()) {
            kind = Token::Space;
        }
        tokens.push_back({kind, sql.mid(i, end - i)});
        i = end;
    }
    return tokens;
}

// The text of a literal without its quotes, a doubled quote as one.
QString literalText(QStringView literal) {
    QStringView inner = literal.mid(1);
    if (inner.endsWith(QLatin1Char('\'')))
        inner.chop(1);
    return inner.toString().replace(QLatin1String("''"), QLatin1String("'"));
}

// The name inside brackets, as written.
QString bracketedName(QStringView token) {
    QStringView inner = token.mid(1);
    if (inner.endsWith(QLatin1Char(']')))
        inner.chop(1);
    return inner.toString();
}

// --- rules -----------------------------------------------------------------------------------------------------

class Translation {
public:
    explicit Translation(const std::vector<Token>& tokens)
        : m_tokens(tokens) {}

    QString run() {
        for (m_at = 0; m_at < m_tokens.size(); ++m_at)
            translate(m_tokens[m_at]);
        return m_out;
    }

private:
    void translate(const Token& token) {
        switch (token.kind) {
        case Token::Literal:
            // A literal after "as" is a caption, which keeps its spelling as a quoted identifier.
            m_out += m_lastWord == QLatin1String("as") ? quoted(literalText(token.text)) : token.text.toString();
            m_lastWord.clear();
            break;
        case Token::Bracketed: {
            const QString name = bracketedName(token.text);
            const QString canonical = PgDialect::canonicalName(name);
            if (canonical.isEmpty())
                m_out += quoted(name);
            else
                emitName(canonical);
            m_lastWord.clear();
            break;
        }
        case Token::DoubleQuoted:
            m_out += token.text;
            m_lastWord.clear();
            break;
        case Token::Placeholder:
            emitPlaceholder();
            // A typed backslash is a plain character, as it is on the file.
            if (m_lastWord == QLatin1String("like"))
                m_out += QLatin1String(" ESCAPE ''");
            m_lastWord.clear();
            break;
        case Token::Word:
            translateWord(token.text);
            break;
        case Token::Space:
            m_out += token.text;
            break;
        case Token::Symbol:
            m_out += token.text;
            m_lastWord.clear();
            break;
        }
    }

    void translateWord(QStringView word) {
        const QString lower = word.toString().toLower();
        // A word right before a dot is a table's alias (a.ID), not one of the program's names.
        const bool beforeDot = next(m_at).kind == Token::Symbol && next(m_at).text == QLatin1String(".");
        const QString canonical = beforeDot ? QString() : PgDialect::canonicalName(word);
        if (lower == QLatin1String("set"))
            m_inSet = true;
        else if (lower == QLatin1String("where"))
            m_inSet = false;
        if (lower == QLatin1String("like"))
            m_out += QLatin1String("ILIKE");
        else if (!canonical.isEmpty())
            emitName(canonical);
        else if (m_lastWord == QLatin1String("as") && word != lower)
            m_out += quoted(word.toString()); // an alias keeps its spelling, as the list's headers show it
        else
            m_out += word;
        m_lastWord = lower;
    }

    // A name of the program; a text column compared with '=' to a placeholder (outside SET) is compared without
    // regard to case, as the file compares it.
    void emitName(const QString& canonical) {
        const size_t equals = nextSolid(m_at);
        const size_t placeholder = nextSolid(equals);
        if (!m_inSet && PgDialect::isTextColumn(canonical) && isSymbol(equals, u'=') && placeholder < m_tokens.size() &&
            m_tokens[placeholder].kind == Token::Placeholder) {
            m_out += QStringLiteral("lower(%1) = lower(").arg(quoted(canonical));
            emitPlaceholder();
            m_out += QLatin1Char(')');
            m_at = placeholder;
            return;
        }
        m_out += quoted(canonical);
    }

    void emitPlaceholder() { m_out += QLatin1Char('$') + QString::number(++m_placeholders); }

    // The token after `at`, or a space past the end.
    Token next(size_t at) const { return at + 1 < m_tokens.size() ? m_tokens[at + 1] : Token{Token::Space, {}}; }
    // The index of the first token after `at` that is no space; the end when there is none.
    size_t nextSolid(size_t at) const {
        size_t i = at + 1;
        while (i < m_tokens.size() && m_tokens[i].kind == Token::Space)
            ++i;
        return i;
    }
    bool isSymbol(size_t at, char16_t symbol) const {
        return at < m_tokens.size() && m_tokens[at].kind == Token::Symbol && m_tokens[at].text == QChar(symbol);
    }

    const std::vector<Token>& m_tokens;
    size_t m_at = 0;
    QString m_out;
    int m_placeholders = 0;
    QString m_lastWord;   // the last bare word in lower case: an alias follows "as", a pattern follows "like"
    bool m_inSet = false; // between SET and WHERE, "=" assigns instead of comparing
};

} // namespace

QString PgDialect::canonicalName(QStringView word) {
    return names().byLowerName.value(word.toString().toLower());
}

bool PgDialect::isTextColumn(QStringView name) {
    return names().isText.value(name.toString(), false);
}

QString PgDialect::translate(const QString& sql) {
    const std::vector<Token> tokens = tokenize(sql);
    return Translation(tokens).run();
}

} // namespace bv
