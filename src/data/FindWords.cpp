#include "FindWords.h"

#include "TextFolding.h"

#include <QRegularExpression>

#include <algorithm>

namespace bv {
namespace {

constexpr int kTrigram = 3;

bool isPhoneMark(char32_t c) {
    return c == ' ' || c == '-' || c == '(' || c == ')' || c == '.' || c == '/' || c == '+';
}

std::u32string digitsOf(const std::u32string& word) {
    std::u32string digits;
    for (char32_t c : word) {
        if (c >= '0' && c <= '9')
            digits.push_back(c);
        else if (!isPhoneMark(c))
            return {};
    }
    return digits.size() == word.size() ? std::u32string() : digits;
}

QString quoted(const std::u32string& text) {
    QString s = QString::fromUcs4(text.data(), qsizetype(text.size()));
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

} // namespace

FindWords::FindWords(const QString& typed) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString& part : typed.split(blanks, Qt::SkipEmptyParts)) {
        Word w;
        w.typed = part;
        text::decodeSearchFolded(part.toUtf8().toStdString(), w.folded);
        if (w.folded.empty())
            continue;
        w.digits = digitsOf(w.folded);
        m_words.push_back(std::move(w));
    }
}

QStringList FindWords::typedWords() const {
    QStringList list;
    for (const Word& w : m_words)
        list << w.typed;
    return list;
}

std::vector<std::pair<QString, QString>> FindWords::foldedWords() const {
    std::vector<std::pair<QString, QString>> list;
    for (const Word& w : m_words)
        list.emplace_back(QString::fromUcs4(w.folded.data(), qsizetype(w.folded.size())),
                          QString::fromUcs4(w.digits.data(), qsizetype(w.digits.size())));
    return list;
}

QString FindWords::trigrams(const std::u32string& text) {
    QStringList parts;
    for (size_t i = 0; i + kTrigram <= text.size(); ++i)
        parts << quoted(text.substr(i, kTrigram));
    parts.removeDuplicates();
    return parts.join(QLatin1String(" AND "));
}

QString FindWords::trigramQuery() const {
    QStringList terms;
    for (const Word& w : m_words) {
        const QString asTyped = trigrams(w.folded);
        if (asTyped.isEmpty())
            continue;
        if (w.digits.empty()) {
            terms << QLatin1Char('(') + asTyped + QLatin1Char(')');
            continue;
        }
        // Either form may be the one that occurs; a form too short for trigrams narrows nothing.
        const QString digits = trigrams(w.digits);
        if (!digits.isEmpty())
            terms << QStringLiteral("((%1) OR (%2))").arg(asTyped, digits);
    }
    return terms.join(QLatin1String(" AND "));
}

bool FindWords::matches(const std::vector<std::string_view>& values, size_t phones) const {
    // The values in the searches' form, one after the other, each ended by a line break, which no word holds:
    // a word found in the text lies within one value. Kept for the thread's next record, as a search checks
    // thousands of them.
    thread_local std::u32string text;
    thread_local std::u32string value;
    thread_local std::string digits;
    text.clear();
    for (size_t i = 0; i < values.size(); ++i) {
        text::decodeSearchFolded(values[i], value);
        text += value;
        text += U'\n';
        if (i + phones >= values.size()) {
            // The marks taken out before folding, as the index's entry takes them out (Schema::findValues).
            digits.clear();
            for (const char c : values[i])
                if (!isPhoneMark(char32_t(static_cast<unsigned char>(c))))
                    digits += c;
            text::decodeSearchFolded(digits, value);
            text += value;
            text += U'\n';
        }
    }
    const auto occurs = [&](const std::u32string& needle) { return text.find(needle) != std::u32string::npos; };
    return std::all_of(m_words.begin(), m_words.end(),
                       [&](const Word& w) { return occurs(w.folded) || (!w.digits.empty() && occurs(w.digits)); });
}

} // namespace bv
