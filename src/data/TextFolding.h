#pragma once

#include <cstdint>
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

// A LIKE pattern compiled once: '%' any run of characters, '_' exactly one character, letters without regard
// to case. An escape character, when given, makes the next pattern character literal.
class LikePattern {
public:
    explicit LikePattern(std::string_view pattern, char32_t escape = 0);
    bool matches(std::string_view subject) const;

private:
    enum : char32_t { AnyRun = 0xFFFFFFFFu, AnyOne = 0xFFFFFFFEu };
    std::u32string m_tokens;     // folded literals and the two wildcard tokens
    std::u32string m_literal;    // the literal of a "%literal%" pattern, searched directly
    bool m_containsOnly = false; // the pattern is "%literal%"
};

// Decodes UTF-8 into code points; an invalid byte decodes as itself (U+0080..U+00FF) so that no input can
// make the comparison fail or loop.
void decodeFolded(std::string_view utf8, std::u32string& out);

// Decodes UTF-8 into base letters without case or accents: "Núñez" and "NUNEZ" give the same code points.
void decodePrimary(std::string_view utf8, std::u32string& out);

} // namespace bv::text
