#include "TextFolding.h"

#include <QChar>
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

} // namespace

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

void decodePrimary(std::string_view utf8, std::u32string& out) {
    out.clear();
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size())
        if (const char32_t c = foldPrimary(nextCodePoint(utf8, i)))
            out.push_back(c);
}

LikePattern::LikePattern(std::string_view pattern, char32_t escape) {
    size_t i = 0;
    bool escaped = false;
    while (i < pattern.size()) {
        const char32_t c = nextCodePoint(pattern, i);
        if (escaped) {
            m_tokens.push_back(foldCase(c));
            escaped = false;
        } else if (escape != 0 && c == escape) {
            escaped = true;
        } else if (c == '%') {
            if (m_tokens.empty() || m_tokens.back() != AnyRun)
                m_tokens.push_back(AnyRun);
        } else if (c == '_') {
            m_tokens.push_back(AnyOne);
        } else {
            m_tokens.push_back(foldCase(c));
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
    decodeFolded(subject, text);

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
