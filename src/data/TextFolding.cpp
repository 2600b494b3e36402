#include "TextFolding.h"

#include <QChar>
#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <mutex>

namespace bv::text {
namespace {

// Tables for the Basic Multilingual Plane, built once; other planes are folded through QChar directly.
struct FoldTables {
    std::array<char16_t, 0x10000> fold{};
    std::array<char16_t, 0x10000> primary{};
};

char32_t baseLetter(char32_t c) {
    // Follow canonical decompositions down to their first character: "ǖ" -> "ü" -> "u".
    for (int depth = 0; depth < 4; ++depth) {
        if (QChar::decompositionTag(c) != QChar::Canonical)
            break;
        const QString d = QChar::decomposition(c);
        if (d.isEmpty())
            break;
        const char32_t first = d.at(0).isHighSurrogate() && d.size() > 1 ? QChar::surrogateToUcs4(d.at(0), d.at(1))
                                                                         : char32_t(d.at(0).unicode());
        c = first;
    }
    return c;
}

const FoldTables& tables() {
    static std::unique_ptr<FoldTables> t;
    static std::once_flag once;
    std::call_once(once, [] {
        t = std::make_unique<FoldTables>();
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) {
                t->fold[c] = t->primary[c] = char16_t(c);
                continue;
            }
            const char32_t f = QChar::toCaseFolded(c);
            t->fold[c] = f < 0x10000 ? char16_t(f) : char16_t(c);
            const QChar::Category cat = QChar::category(c);
            if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_Enclosing) {
                t->primary[c] = 0;
                continue;
            }
            const char32_t p = QChar::toCaseFolded(baseLetter(t->fold[c]));
            t->primary[c] = p < 0x10000 ? char16_t(p) : t->fold[c];
        }
    });
    return *t;
}

// Reads one code point at position i and advances i.
inline char32_t nextCodePoint(std::string_view s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    auto cont = [&](size_t k) -> int {
        if (i + k >= s.size())
            return -1;
        const auto b = static_cast<unsigned char>(s[i + k]);
        return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
    };
    if ((b0 & 0xE0) == 0xC0 && b0 >= 0xC2) {
        const int c1 = cont(1);
        if (c1 >= 0) {
            i += 2;
            return (char32_t(b0 & 0x1F) << 6) | char32_t(c1);
        }
    } else if ((b0 & 0xF0) == 0xE0) {
        const int c1 = cont(1), c2 = c1 >= 0 ? cont(2) : -1;
        if (c2 >= 0) {
            const char32_t c = (char32_t(b0 & 0x0F) << 12) | (char32_t(c1) << 6) | char32_t(c2);
            if (c >= 0x800) {
                i += 3;
                return c;
            }
        }
    } else if ((b0 & 0xF8) == 0xF0 && b0 <= 0xF4) {
        const int c1 = cont(1), c2 = c1 >= 0 ? cont(2) : -1, c3 = c2 >= 0 ? cont(3) : -1;
        if (c3 >= 0) {
            const char32_t c = (char32_t(b0 & 0x07) << 18) | (char32_t(c1) << 12) | (char32_t(c2) << 6) | char32_t(c3);
            if (c >= 0x10000 && c <= 0x10FFFF) {
                i += 4;
                return c;
            }
        }
    }
    ++i; // invalid sequence: the byte stands for itself
    return b0;
}

inline char32_t asciiLower(char32_t c) {
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

// --- the searches' form ----------------------------------------------------------------------------------

// The Latin letters that no canonical decomposition takes to a base letter: the stroke, bar, hook, tail, curl
// or middle dot is part of the letter (Unicode names them "L WITH STROKE" and so on), or the letter is a
// ligature or digraph of base letters, or one of the letters eth, thorn, sharp s, dotless i and j, kra, eng and
// long s. Each is spelled as it is customarily transliterated, in lower case, the form its capital lowers to.
// Letters that are letters of their own and not a base letter with something added (schwa, ezh, open o,
// turned and reversed letters) stay as they are. Two Greek forms join their letter: the final sigma, which
// lowering a capital Σ at a word's end gives, and the micro sign.
constexpr Transliteration kTransliterations[] = {
    // Latin-1 Supplement
    {U'\u00b5', U"\u03bc"}, // µ micro sign -> μ
    {U'\u00df', U"ss"},     // ß (and ẞ)
    {U'\u00e6', U"ae"},     // æ
    {U'\u00f0', U"d"},      // ð
    {U'\u00f8', U"o"},      // ø
    {U'\u00fe', U"th"},     // þ
    // Latin Extended-A
    {U'\u0111', U"d"},  // đ
    {U'\u0127', U"h"},  // ħ
    {U'\u0131', U"i"},  // ı
    {U'\u0133', U"ij"}, // ĳ
    {U'\u0138', U"k"},  // ĸ
    {U'\u0140', U"l"},  // ŀ
    {U'\u0142', U"l"},  // ł
    {U'\u0149', U"n"},  // ŉ
    {U'\u014b', U"n"},  // ŋ
    {U'\u0153', U"oe"}, // œ
    {U'\u0167', U"t"},  // ŧ
    {U'\u017f', U"s"},  // ſ
    // Latin Extended-B, with the lower-case forms that lie in other blocks
    {U'\u0180', U"b"},  // ƀ
    {U'\u0183', U"b"},  // ƃ
    {U'\u0188', U"c"},  // ƈ
    {U'\u018c', U"d"},  // ƌ
    {U'\u0192', U"f"},  // ƒ
    {U'\u0199', U"k"},  // ƙ
    {U'\u019a', U"l"},  // ƚ
    {U'\u019e', U"n"},  // ƞ
    {U'\u01a5', U"p"},  // ƥ
    {U'\u01ab', U"t"},  // ƫ
    {U'\u01ad', U"t"},  // ƭ
    {U'\u01b4', U"y"},  // ƴ
    {U'\u01b6', U"z"},  // ƶ
    {U'\u01c6', U"dz"}, // ǆ (and Ǆ, ǅ)
    {U'\u01c9', U"lj"}, // ǉ
    {U'\u01cc', U"nj"}, // ǌ
    {U'\u01e5', U"g"},  // ǥ
    {U'\u01f3', U"dz"}, // ǳ
    {U'\u0221', U"d"},  // ȡ
    {U'\u0225', U"z"},  // ȥ
    {U'\u0234', U"l"},  // ȴ
    {U'\u0235', U"n"},  // ȵ
    {U'\u0236', U"t"},  // ȶ
    {U'\u0237', U"j"},  // ȷ
    {U'\u023c', U"c"},  // ȼ
    {U'\u023f', U"s"},  // ȿ
    {U'\u0240', U"z"},  // ɀ
    {U'\u0247', U"e"},  // ɇ
    {U'\u0249', U"j"},  // ɉ
    {U'\u024b', U"q"},  // ɋ
    {U'\u024d', U"r"},  // ɍ
    {U'\u024f', U"y"},  // ɏ
    {U'\u0253', U"b"},  // ɓ
    {U'\u0256', U"d"},  // ɖ
    {U'\u0257', U"d"},  // ɗ
    {U'\u0260', U"g"},  // ɠ
    {U'\u0268', U"i"},  // ɨ
    {U'\u0272', U"n"},  // ɲ
    {U'\u0275', U"o"},  // ɵ
    {U'\u0288', U"t"},  // ʈ
    {U'\u028b', U"v"},  // ʋ
    {U'\u2c65', U"a"},  // ⱥ
    {U'\u2c66', U"t"},  // ⱦ
    // Latin Extended Additional
    {U'\u1e9c', U"s"},  // ẜ
    {U'\u1e9d', U"s"},  // ẝ
    {U'\u1efb', U"ll"}, // ỻ
    {U'\u1eff', U"y"},  // ỿ
    // Greek
    {U'\u03c2', U"\u03c3"}, // ς -> σ
};

bool isMark(char32_t c) {
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing;
}

// The full canonical decomposition of a code point: "ǖ" gives "u" and two marks, a Hangul syllable its
// letters.
void appendDecomposed(char32_t c, std::u32string& out) {
    if (QChar::decompositionTag(c) != QChar::Canonical) {
        out.push_back(c);
        return;
    }
    for (const char32_t part : QChar::decomposition(c).toUcs4())
        appendDecomposed(part, out);
}

const Transliteration* transliterationOf(char32_t c) {
    for (const Transliteration& t : kTransliterations)
        if (t.letter == c)
            return &t;
    return nullptr;
}

// The searches' form of one code point, worked out from the Unicode data.
void computeSearchFolded(char32_t c, std::u32string& out) {
    if (isMark(c))
        return;
    std::u32string decomposed;
    appendDecomposed(QChar::toLower(c), decomposed);
    for (const char32_t part : decomposed) {
        if (isMark(part))
            continue;
        // Lowered once more: a capital whose lower case is more than one code point ("İ" is "i" and a dot
        // above) keeps its case in the simple mapping, and loses it only with its mark.
        const char32_t lowered = QChar::toLower(part);
        if (const Transliteration* t = transliterationOf(lowered))
            out.append(t->spelled);
        else
            out.push_back(lowered);
    }
}

// The searches' form of the Basic Multilingual Plane, worked out once: a code point that gives exactly one
// keeps it in its entry; one that gives none or several keeps where its code points lie in `several`.
struct SearchTable {
    static constexpr uint32_t kSeveral = 0x80000000u;
    std::array<uint32_t, 0x10000> entry{};
    std::u32string several;
};

const SearchTable& searchTable() {
    static std::unique_ptr<SearchTable> t;
    static std::once_flag once;
    std::call_once(once, [] {
        t = std::make_unique<SearchTable>();
        std::u32string folded;
        for (char32_t c = 0; c < 0x10000; ++c) {
            folded.clear();
            if (c >= 0xD800 && c <= 0xDFFF)
                folded.push_back(c); // a lone surrogate, as a broken text may hold, stands for itself
            else
                computeSearchFolded(c, folded);
            if (folded.size() == 1) {
                t->entry[c] = uint32_t(folded.front());
                continue;
            }
            t->entry[c] = SearchTable::kSeveral | uint32_t(t->several.size() << 4) | uint32_t(folded.size());
            t->several += folded;
        }
    });
    return *t;
}

} // namespace

std::span<const Transliteration> transliterations() {
    return kTransliterations;
}

bool isSearchIgnoredMark(char32_t c) {
    return c >= 0x80 && isMark(c);
}

void appendSearchFolded(char32_t c, std::u32string& out) {
    if (c < 0x80) {
        out.push_back(asciiLower(c));
        return;
    }
    if (c >= 0x10000) {
        computeSearchFolded(c, out);
        return;
    }
    const SearchTable& t = searchTable();
    const uint32_t e = t.entry[c];
    if (!(e & SearchTable::kSeveral)) {
        out.push_back(char32_t(e));
        return;
    }
    out.append(t.several, (e & ~SearchTable::kSeveral) >> 4, e & 0xF);
}

void decodeSearchFolded(std::string_view utf8, std::u32string& out) {
    out.clear();
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size())
        appendSearchFolded(nextCodePoint(utf8, i), out);
}

QString searchFolded(QStringView text) {
    QString out;
    out.reserve(text.size());
    std::u32string parts;
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = text[i++].unicode();
        if (QChar::isHighSurrogate(c) && i < text.size() && text[i].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[i++].unicode());
        if (c < 0x80) {
            out.append(QChar(char16_t(asciiLower(c))));
            continue;
        }
        parts.clear();
        appendSearchFolded(c, parts);
        for (const char32_t part : parts) {
            if (QChar::requiresSurrogates(part)) {
                out.append(QChar(QChar::highSurrogate(part)));
                out.append(QChar(QChar::lowSurrogate(part)));
            } else {
                out.append(QChar(char16_t(part)));
            }
        }
    }
    return out;
}

char32_t foldCase(char32_t c) {
    if (c < 0x80)
        return asciiLower(c);
    if (c < 0x10000)
        return tables().fold[c];
    return QChar::toCaseFolded(c);
}

char32_t foldPrimary(char32_t c) {
    if (c < 0x80)
        return asciiLower(c);
    if (c < 0x10000)
        return tables().primary[c];
    return QChar::toCaseFolded(c);
}

int compareCaseless(std::string_view a, std::string_view b) {
    // First pass: base letters; combining marks (primary 0) are skipped.
    size_t i = 0, j = 0;
    for (;;) {
        char32_t ca = 0, cb = 0;
        while (i < a.size() && ca == 0)
            ca = foldPrimary(nextCodePoint(a, i));
        while (j < b.size() && cb == 0)
            cb = foldPrimary(nextCodePoint(b, j));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            break; // both ended
    }
    // Second pass: letters with their accents, without case.
    i = j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t ca = foldCase(nextCodePoint(a, i));
        const char32_t cb = foldCase(nextCodePoint(b, j));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

void decodeFolded(std::string_view utf8, std::u32string& out) {
    out.clear();
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size())
        out.push_back(foldCase(nextCodePoint(utf8, i)));
}

LikePattern::LikePattern(std::string_view pattern, char32_t escape) {
    size_t i = 0;
    bool escaped = false;
    while (i < pattern.size()) {
        const char32_t c = nextCodePoint(pattern, i);
        if (escaped) {
            appendSearchFolded(c, m_tokens);
            escaped = false;
        } else if (escape != 0 && c == escape) {
            escaped = true;
        } else if (c == '%') {
            if (m_tokens.empty() || m_tokens.back() != AnyRun)
                m_tokens.push_back(AnyRun);
        } else if (c == '_') {
            m_tokens.push_back(AnyOne);
        } else {
            appendSearchFolded(c, m_tokens);
        }
    }
    if (m_tokens.size() >= 2 && m_tokens.front() == AnyRun && m_tokens.back() == AnyRun) {
        const std::u32string_view inner(m_tokens.data() + 1, m_tokens.size() - 2);
        if (std::none_of(inner.begin(), inner.end(), [](char32_t t) { return t == AnyRun || t == AnyOne; })) {
            m_containsOnly = true;
            m_literal.assign(inner);
        }
    }
}

bool LikePattern::matches(std::string_view subject) const {
    thread_local std::u32string text;
    decodeSearchFolded(subject, text);

    if (m_containsOnly) {
        if (m_literal.empty())
            return true;
        const auto searcher = std::boyer_moore_horspool_searcher(m_literal.begin(), m_literal.end());
        return std::search(text.begin(), text.end(), searcher) != text.end();
    }

    // Wildcard matching with backtracking to the last '%': linear in practice, never recursive.
    size_t t = 0, p = 0;
    size_t starP = std::u32string::npos, starT = 0;
    const size_t n = text.size(), m = m_tokens.size();
    while (t < n) {
        if (p < m && m_tokens[p] == AnyRun) {
            starP = p++;
            starT = t;
        } else if (p < m && (m_tokens[p] == AnyOne || m_tokens[p] == text[t])) {
            ++p;
            ++t;
        } else if (starP != std::u32string::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < m && m_tokens[p] == AnyRun)
        ++p;
    return p == m;
}

} // namespace bv::text
