#include "PgDialect.h"

#include "Columns.h"
#include "TextFolding.h"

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
        if (beforeDot)
            m_qualifierStart = m_out.size();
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

    // A name of the program. A text column compared to a placeholder (outside SET) is compared as the file
    // compares it: with '=' without regard to case, with LIKE in the searches' form.
    void emitName(const QString& canonical) {
        const size_t comparison = nextSolid(m_at);
        const size_t placeholder = nextSolid(comparison);
        const bool comparedToPlaceholder = !m_inSet && PgDialect::isTextColumn(canonical) &&
                                           placeholder < m_tokens.size() &&
                                           m_tokens[placeholder].kind == Token::Placeholder;
        const bool equals = isSymbol(comparison, u'=');
        const bool like = isWord(comparison, u"like");
        if (!comparedToPlaceholder || !(equals || like)) {
            m_out += quoted(canonical);
            return;
        }
        // The column with its table's alias, when it has one.
        const qsizetype start = isQualified() ? m_qualifierStart : m_out.size();
        const QString column = m_out.mid(start) + quoted(canonical);
        m_out.truncate(start);
        const QString value = nextPlaceholder();
        if (equals)
            m_out += QStringLiteral("lower(%1) = lower(%2)").arg(column, value);
        else
            m_out += PgDialect::searchFolded(column) + QLatin1String(" LIKE ") + PgDialect::searchFolded(value) +
                     QLatin1String(" ESCAPE ''");
        m_at = placeholder;
    }

    QString nextPlaceholder() { return QLatin1Char('$') + QString::number(++m_placeholders); }
    void emitPlaceholder() { m_out += nextPlaceholder(); }

    // Whether the name at the current token follows its table's alias and a dot ("a.FirstName").
    bool isQualified() const {
        return m_at >= 2 && isSymbol(m_at - 1, u'.') && m_tokens[m_at - 2].kind == Token::Word && m_qualifierStart >= 0;
    }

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
    bool isWord(size_t at, QStringView word) const {
        return at < m_tokens.size() && m_tokens[at].kind == Token::Word &&
               m_tokens[at].text.compare(word, Qt::CaseInsensitive) == 0;
    }

    const std::vector<Token>& m_tokens;
    size_t m_at = 0;
    QString m_out;
    int m_placeholders = 0;
    QString m_lastWord;   // the last bare word in lower case: an alias follows "as", a pattern follows "like"
    bool m_inSet = false; // between SET and WHERE, "=" assigns instead of comparing
    qsizetype m_qualifierStart = -1; // where in the output the last alias before a dot starts
};

// --- the searches' form ----------------------------------------------------------------------------------

QString sqlText(std::u32string_view text) {
    return QString::fromUcs4(text.data(), qsizetype(text.size())).replace(QLatin1Char('\''), QLatin1String("''"));
}

// A code point as an escape of the server's regular expressions, its backslash doubled for an E'' literal.
QString regexEscape(char32_t c) {
    return c > 0xFFFF ? QStringLiteral("\\\\U%1").arg(uint(c), 8, 16, QLatin1Char('0'))
                      : QStringLiteral("\\\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
}

// The marks that the searches leave out, as an E'' literal of a bracket expression of the server's regular
// expressions: every nonspacing and enclosing mark, in ranges of code points.
QString marksExpression() {
    QString expression = QStringLiteral("E'[");
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        if (!text::isSearchIgnoredMark(c))
            continue;
        char32_t last = c;
        while (last < 0x10FFFF && text::isSearchIgnoredMark(last + 1))
            ++last;
        expression += regexEscape(c);
        if (last > c)
            expression += QLatin1Char('-') + regexEscape(last);
        c = last;
    }
    return expression + QLatin1String("]'");
}

// The letters of text::transliterations() as the function's body needs them: all of them as a bracket
// expression; those spelled as one character, and that character, for translate(); the others as the cases of
// a CASE.
struct Spelling {
    QString letters;
    QString single, into;
    QString severalCases;
};

Spelling spelling() {
    Spelling made;
    for (const text::Transliteration& t : text::transliterations()) {
        const QString letter = sqlText(std::u32string_view(&t.letter, 1));
        made.letters += letter;
        if (t.spelled.size() == 1) {
            made.single += letter;
            made.into += sqlText(t.spelled);
        } else {
            made.severalCases += QStringLiteral(" WHEN '%1' THEN '%2'").arg(letter, sqlText(t.spelled));
        }
    }
    return made;
}

} // namespace

QString PgDialect::canonicalName(QStringView word) {
    return names().byLowerName.value(word.toString().toLower());
}

bool PgDialect::isTextColumn(QStringView name) {
    return names().isText.value(name.toString(), false);
}

QString PgDialect::searchFormFunction() {
    return QStringLiteral("brelvane_search_form_%1").arg(text::kSearchFoldingVersion);
}

QString PgDialect::searchFolded(const QString& sql) {
    return searchFormFunction() + QLatin1String("((") + sql + QLatin1String(")::text)");
}

// Lowered by the server's root collation whatever the value's own. A text of ASCII alone is then in its form;
// any other is decomposed and loses its marks, and each letter to be spelled out is replaced everywhere, one
// letter after the other: translate() over the whole table costs the server far more for each character of
// every text than these steps do for the few texts that hold such a letter.
QString PgDialect::searchFormFunctionStatement() {
    const Spelling s = spelling();
    return QStringLiteral(
               "CREATE OR REPLACE FUNCTION %1(value text) RETURNS text LANGUAGE plpgsql IMMUTABLE STRICT "
               "PARALLEL SAFE AS $form$\n"
               "DECLARE\n"
               "    folded text := lower(value COLLATE \"und-x-icu\");\n"
               "    letter text;\n"
               "BEGIN\n"
               "    IF folded !~ E'[^\\\\x01-\\\\x7f]' THEN\n"
               "        RETURN folded;\n"
               "    END IF;\n"
               "    folded := regexp_replace(normalize(folded, NFD), %2, '', 'g');\n"
               "    LOOP\n"
               "        letter := substring(folded FROM '[%3]');\n"
               "        EXIT WHEN letter IS NULL;\n"
               "        folded := replace(folded, letter, CASE letter%4 ELSE translate(letter, '%5', '%6') END);\n"
               "    END LOOP;\n"
               "    RETURN folded;\n"
               "END\n"
               "$form$")
        .arg(searchFormFunction(), marksExpression(), s.letters, s.severalCases, s.single, s.into);
}

QString PgDialect::translate(const QString& sql) {
    const std::vector<Token> tokens = tokenize(sql);
    return Translation(tokens).run();
}

} // namespace bv
