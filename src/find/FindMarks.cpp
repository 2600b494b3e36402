#include "FindMarks.h"

#include "data/FindWords.h"
#include "data/TextFolding.h"

#include <algorithm>
#include <string>
#include <vector>

namespace bv {
namespace {

bool isPhoneMark(char32_t c) {
    return c == ' ' || c == '-' || c == '(' || c == ')' || c == '.' || c == '/' || c == '+';
}

// A text in the searches' form, code point by code point, each folded character remembering the character it
// came from: the two of "ß" ("ss") both stand where "ß" stands, so that a word that ends or starts inside them
// marks the whole letter.
struct Folded {
    std::u32string text;
    std::vector<int> start; // UTF-16 position of the character each folded character came from
    std::vector<int> end;   // and just after it
};

Folded fold(const QString& text, bool digitsOnly) {
    Folded f;
    std::u32string parts;
    for (int i = 0; i < text.size();) {
        const int from = i;
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        ++i;
        if (digitsOnly && isPhoneMark(c))
            continue;
        parts.clear();
        text::appendSearchFolded(c, parts);
        if (parts.empty() && !f.end.empty())
            f.end.back() = i; // a combining mark belongs to the letter before it
        for (const char32_t part : parts) {
            f.text.push_back(part);
            f.start.push_back(from);
            f.end.push_back(i);
        }
    }
    return f;
}

void addOccurrences(const Folded& f, const QString& word, QList<MarkedRun>& runs) {
    const std::u32string needle = word.toStdU32String();
    if (needle.empty())
        return;
    for (size_t at = f.text.find(needle); at != std::u32string::npos; at = f.text.find(needle, at + 1)) {
        const int start = f.start[at];
        runs.append({start, f.end[at + needle.size() - 1] - start});
    }
}

QList<MarkedRun> merged(QList<MarkedRun> runs) {
    std::sort(runs.begin(), runs.end(), [](const MarkedRun& a, const MarkedRun& b) { return a.start < b.start; });
    QList<MarkedRun> out;
    for (const MarkedRun& r : runs) {
        if (!out.isEmpty() && r.start <= out.last().start + out.last().length)
            out.last().length = std::max(out.last().length, r.start + r.length - out.last().start);
        else
            out.append(r);
    }
    return out;
}

} // namespace

QList<MarkedRun> findMarks(const QString& text, const QString& typed) {
    return findMarks(text, FindWords(typed));
}

QList<MarkedRun> findMarks(const QString& text, const FindWords& words) {
    if (words.isEmpty() || text.isEmpty())
        return {};
    const Folded plain = fold(text, false);
    const Folded digits = fold(text, true);
    QList<MarkedRun> runs;
    for (const auto& [folded, digitForm] : words.foldedWords()) {
        addOccurrences(plain, folded, runs);
        // Digits typed with or without marks also stand across the marks of a phone number.
        const QString asDigits = digitForm.isEmpty() ? folded : digitForm;
        if (std::all_of(asDigits.begin(), asDigits.end(), [](QChar c) { return c.isDigit(); }))
            addOccurrences(digits, asDigits, runs);
    }
    return merged(runs);
}

QString markedHtml(const QString& text, const QList<MarkedRun>& runs) {
    QString html;
    int at = 0;
    for (const MarkedRun& r : runs) {
        html += text.mid(at, r.start - at).toHtmlEscaped();
        html += QLatin1String("<b>") + text.mid(r.start, r.length).toHtmlEscaped() + QLatin1String("</b>");
        at = r.start + r.length;
    }
    return html + text.mid(at).toHtmlEscaped();
}

} // namespace bv
