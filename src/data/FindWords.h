#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <string_view>
#include <vector>

namespace bv {

// What the user typed into the quick find, taken apart into words. A record matches when every word occurs
// somewhere in one of its values, both in the searches' form (text::decodeSearchFolded): without regard to case
// or accents ("nunez" finds "Núñez"), letters without a decomposition as spelled without them ("lodz" finds
// "Łódź", "weiss" finds "Weiß"). A word made of a
// phone number's digits and marks also matches by its digits alone ("0349-5512" finds "03495512", the
// digits-only form under which the index keeps every phone number).
class FindWords {
public:
    explicit FindWords(const QString& typed);

    bool isEmpty() const { return m_words.empty(); }
    // The words as typed, for marking them in the results.
    QStringList typedWords() const;

    // The engine's full-text expression that narrows the records to those holding the trigrams of every word
    // of three or more letters, each trigram quoted as a string so that nothing typed acts as an operator.
    // Empty when no word is long enough: the search then checks every record.
    QString trigramQuery() const;

    // Each word in the searches' form, with its digits when it is a phone number written with marks.
    std::vector<std::pair<QString, QString>> foldedWords() const;

    // Whether every word occurs in one of the values (UTF-8). The last `phones` values are phone numbers: a
    // word also occurs in one of them when it occurs in its digits with the marks between them left out.
    bool matches(const std::vector<std::string_view>& values, size_t phones = 0) const;

private:
    struct Word {
        QString typed;
        std::u32string folded;
        std::u32string digits; // empty unless the word is a phone number written with marks
    };
    static QString trigrams(const std::u32string& text);
    std::vector<Word> m_words;
};

} // namespace bv
