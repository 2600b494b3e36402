#pragma once

#include <QString>

namespace bv {

// The program writes its statements once, in the dialect of the embedded engine: names in square brackets,
// captions as aliases in single quotes, '?' placeholders, LIKE without regard to case. The server takes
// them translated:
//  - a name of the program's tables and columns, bracketed or bare, becomes its quoted name as created
//    ("FirstName"), so that result columns keep their spelling;
//  - an alias, single-quoted ("as 'First Name'") or bare ("as Description"), becomes a quoted identifier
//    that keeps its spelling;
//  - '?' becomes $1, $2, ...;
//  - a text column compared with LIKE to a placeholder is compared in the searches' form (searchFolded, both
//    sides), as the file's LIKE compares; any other LIKE becomes ILIKE; neither has an escape character (a
//    typed backslash is a plain character, as on the file);
//  - a text column compared with '=' to a placeholder is compared without regard to case.
// Literal texts stay as they are.
class PgDialect {
public:
    static QString translate(const QString& sql);
    // The text of an SQL expression in the searches' form, as text::decodeSearchFolded gives it, by the
    // server's function for it (searchFormFunctionStatement): lowered, decomposed (NFD) without its nonspacing
    // and enclosing marks, the letters of text::transliterations() spelled out. The function is immutable, so
    // that an index can hold the expression.
    static QString searchFolded(const QString& sql);
    // The function's name, which carries the version of the searches' form (text::kSearchFoldingVersion), and
    // the statement that creates it.
    static QString searchFormFunction();
    static QString searchFormFunctionStatement();
    // The quoted name of a table or column of the program, or an empty text for other words.
    static QString canonicalName(QStringView word);
    static bool isTextColumn(QStringView canonicalName);
};

} // namespace bv
