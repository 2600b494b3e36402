#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace bv::text {

// Caseless text comparison for the database: the customers' names come from people who type "müller" as
// often as "Müller". Comparison works on UTF-8 as stored by the engine.

// Simple Unicode case folding of one code point.
char32_t foldCase(char32_t c);

// Case folded and stripped of accents (the base letter of a canonical decomposition); 0 for combining marks,
// which then take no part in the first comparison pass.
char32_t foldPrimary(char32_t c);

// Total order used for ORDER BY and the unique index: first by letters without accents and case, then by
// letters without case. Returns 0 exactly when both texts are equal without regard to case, so
// "Müller" = "müller" while "Émile" sorts next to "emile" but stays a different value.
int compareCaseless(std::string_view a, std::string_view b);

// A LIKE pattern compiled once: '%' any run of characters, '_' exactly one character of the searches' form
// (below), letters compared in that form, so that "%lodz%" matches "Łódź". An escape character, when given,
// makes the next pattern character literal.
class LikePattern {
public:
    explicit LikePattern(std::string_view pattern, char32_t escape = 0);
    bool matches(std::string_view subject) const;

private:
    enum : char32_t { AnyRun = 0xFFFFFFFFu, AnyOne = 0xFFFFFFFEu };
    std::u32string m_tokens;     // literals in the searches' form and the two wildcard tokens
    std::u32string m_literal;    // the literal of a "%literal%" pattern, searched directly
    bool m_containsOnly = false; // the pattern is "%literal%"
};

// Decodes UTF-8 into code points; an invalid byte decodes as itself (U+0080..U+00FF) so that no input can
// make the comparison fail or loop.
void decodeFolded(std::string_view utf8, std::u32string& out);

// --- the searches' form of a text ---------------------------------------------------------------------
// The quick find, the lists' filters (LIKE) and the note editor's customer picker compare texts in one form:
// in lower case, canonically decomposed without accents and other combining marks ("Łódź" -> "łodz"), and
// with the letters that have no decomposition spelled as people type them without the letter ("łodz" ->
// "lodz", "Weiß" -> "weiss", "Ærin" -> "aerin"). A code point may so give none, one or several. The server
// builds the same form in SQL from the same rules (PgDialect::searchFolded). The unique index keeps
// compareCaseless, whose equality ignores case only: "Weiss" and "Weiß" are two values the database may hold
// side by side, and a search finds both.

// A letter that the search spells out, in lower case (its capital lowers to it first).
struct Transliteration {
    char32_t letter;
    std::u32string_view spelled;
};
std::span<const Transliteration> transliterations();

// The version of the searches' form. An index that holds texts in the form of another version is made again.
inline constexpr int kSearchFoldingVersion = 2;

// Whether the searches leave the code point out: a nonspacing or enclosing mark.
bool isSearchIgnoredMark(char32_t c);

// Appends the searches' form of one code point.
void appendSearchFolded(char32_t c, std::u32string& out);

// Decodes UTF-8 into the searches' form: "Núñez" and "NUNEZ" give the same code points, "Weiß" and "WEISS" too.
void decodeSearchFolded(std::string_view utf8, std::u32string& out);

// The searches' form of a text, as UTF-16.
QString searchFolded(QStringView text);

} // namespace bv::text
