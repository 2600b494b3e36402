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
//  - LIKE becomes ILIKE with no escape character (a typed backslash is a plain character, as on the file);
//  - a text column compared with '=' to a placeholder is compared without regard to case.
// Literal texts stay as they are.
class PgDialect {
public:
    static QString translate(const QString& sql);
    // The quoted name of a table or column of the program, or an empty text for other words.
    static QString canonicalName(QStringView word);
    static bool isTextColumn(QStringView canonicalName);
};

} // namespace bv
