/*
 * Checks the two ways in which texts are matched. compareCaseless orders whole values and ignores
 * only case, so accents and letters such as ß still make a difference. LikePattern and the search
 * form go further: they also drop accents and spell out letters, so that Weiß is found by weiss.
 * The data functions hold the examples, and the test functions pass them as UTF-8 and compare the
 * outcome. The search form is also checked through its QString version.
 */
#include "data/TextFolding.h"

#include <QTest>

using namespace bv::text;

class TestTextFolding : public QObject {
    Q_OBJECT
private slots:
    void compare_data();
    void compare();
    void sortsAccentedNamesWithTheirBaseLetters();
    void like_data();
    void like();
    void escape();
    void invalidUtf8NeverFails();
    void searchForm_data();
    void searchForm();
};

static std::string utf8(const char* s) {
    return std::string(s);
}

void TestTextFolding::compare_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("sign");
    QTest::newRow("ascii case") << "smith"
                                << "SMITH" << 0;
    QTest::newRow("umlaut case") << "Müller"
                                 << "müller" << 0;
    QTest::newRow("capital accented") << "ÉMILE"
                                      << "émile" << 0;
    // With equal base letters the accented text comes after the plain one.
    QTest::newRow("accent differs") << "émile"
                                    << "emile" << 1;
    // Accents decide only when the base letters are equal. Here the fifth letters, e and i, differ
    // first, so Émile comes before emilia although its accent alone would put it later.
    QTest::newRow("accent before next letter") << "Émile"
                                               << "emilia" << -1;
    QTest::newRow("greek") << "ΣΟΦΙΑ"
                           << "σοφια" << 0;
    QTest::newRow("prefix") << "Ann"
                            << "anna" << -1;
    QTest::newRow("empty") << ""
                           << "a" << -1;
    QTest::newRow("both empty") << ""
                                << "" << 0;
    // The accent is a character of its own here, U+0301 after a plain e, and must count like the
    // one in a composed é.
    QTest::newRow("combining accent equals base then accent") << QString::fromUtf8("e\u0301mile") << "emile" << 1;
    // What the unique index takes for one value: only case is ignored, so stored customers that a search finds
    // alike stay two values.
    QTest::newRow("sharp s is not ss") << "Weiß"
                                       << "Weiss" << 1;
    QTest::newRow("l with stroke is not l") << "Łukasz"
                                            << "lukasz" << 1;
    QTest::newRow("l with stroke, case only") << "Łukasz"
                                              << "łUKASZ" << 0;
    QTest::newRow("o with stroke is not o") << "Ørsted"
                                            << "orsted" << 1;
}

void TestTextFolding::compare() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, sign);
    // The byte arrays need names, since the string_views below only point into them.
    const QByteArray ua = a.toUtf8(), ub = b.toUtf8();
    const int r = compareCaseless(std::string_view(ua.constData(), size_t(ua.size())),
                                  std::string_view(ub.constData(), size_t(ub.size())));
    // Only the sign of the result has a meaning, so it is reduced to -1, 0 or 1 before it is
    // compared.
    QCOMPARE((r > 0) - (r < 0), sign);
    // Swapping the texts must turn the sign round. An order without this property would break
    // std::sort and any index built on it.
    const int reverse = compareCaseless(std::string_view(ub.constData(), size_t(ub.size())),
                                        std::string_view(ua.constData(), size_t(ua.size())));
    QCOMPARE((reverse > 0) - (reverse < 0), -sign);
}

void TestTextFolding::sortsAccentedNamesWithTheirBaseLetters() {
    std::vector<std::string> names = {utf8("Zoe"), utf8("emile"),    utf8("Émile"), utf8("Edgar"),
                                      utf8("Eve"), utf8("Ångström"), utf8("anders")};
    // Ångström lands between anders and Edgar, as its letters without accents do: n follows n,
    // then d comes before g. In an order by code points it would come after Zoe.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return compareCaseless(a, b) < 0; });
    const std::vector<std::string> expected = {utf8("anders"), utf8("Ångström"), utf8("Edgar"), utf8("emile"),
                                               utf8("Émile"),  utf8("Eve"),      utf8("Zoe")};
    QCOMPARE(names, expected);
}

void TestTextFolding::like_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<bool>("matches");
    QTest::newRow("contains") << "%an%"
                              << "Joanne" << true;
    QTest::newRow("contains, case") << "%AN%"
                                    << "joanne" << true;
    QTest::newRow("contains umlaut case") << "%MÜLL%"
                                          << "Herr müller" << true;
    QTest::newRow("accent ignored") << "%emile%"
                                    << "Émile" << true;
    QTest::newRow("letters without decomposition") << "%lodz%"
                                                   << "Łódź" << true;
    QTest::newRow("sharp s as ss") << "%WEISS%"
                                   << "Herr Weiß" << true;
    QTest::newRow("sharp s typed") << "%weiß"
                                   << "Weiss" << true;
    // ß is matched as ss, so the single letter takes two underscores.
    QTest::newRow("underscore is one letter of the spelled form") << "wei__"
                                                                  << "Weiß" << true;
    QTest::newRow("ae spelled out") << "%aer%"
                                    << "Ærin" << true;
    QTest::newRow("other letter") << "%lodz%"
                                  << "Lodi" << false;
    QTest::newRow("ends with") << "%Smith"
                               << "John Smith" << true;
    QTest::newRow("ends with, not longer") << "%Smith"
                                           << "Smithson" << false;
    // Without a wildcard the pattern must cover the whole text, so a mere beginning is no match.
    QTest::newRow("equals") << "1234"
                            << "12345" << false;
    QTest::newRow("underscore one char") << "%J_n%"
                                         << "Jan" << true;
    QTest::newRow("underscore needs a char") << "%J_n%"
                                             << "Jn" << false;
    QTest::newRow("percent inside") << "%a%e%"
                                    << "Anne" << true;
    QTest::newRow("blank") << "% %"
                           << "Mary Ann" << true;
    QTest::newRow("blank absent") << "% %"
                                  << "Mary" << false;
    QTest::newRow("quote") << "%O'Br%"
                           << "o'brien" << true;
    QTest::newRow("empty pattern matches empty only") << ""
                                                      << "" << true;
    QTest::newRow("empty pattern") << ""
                                   << "a" << false;
    QTest::newRow("all wildcard") << "%%"
                                  << "" << true;
    QTest::newRow("emoji") << "%🙂%"
                           << "hi 🙂 there" << true;
    // The first tries at aab, from the first and second a, fail at the third letter. The matcher
    // must go back and start later, where the last three letters fit.
    QTest::newRow("backtracking") << "%aab"
                                  << "aaaab" << true;
}

void TestTextFolding::like() {
    QFETCH(QString, pattern);
    QFETCH(QString, subject);
    QFETCH(bool, matches);
    const QByteArray p = pattern.toUtf8(), s = subject.toUtf8();
    const LikePattern compiled(std::string_view(p.constData(), size_t(p.size())));
    QCOMPARE(compiled.matches(std::string_view(s.constData(), size_t(s.size()))), matches);
}

void TestTextFolding::escape() {
    // After C++ has read the literal, the pattern is %100\%%: anything, 100, a real percent sign,
    // anything. In "a 1000 match" a 0 follows the 100, so that text fails.
    const LikePattern percent("%100\\%%", U'\\');
    QVERIFY(percent.matches("a 100% match"));
    QVERIFY(!percent.matches("a 1000 match"));
}

void TestTextFolding::invalidUtf8NeverFails() {
    // Contains bytes that never occur in UTF-8, a lead byte without its continuation, and a
    // sequence cut off at the end. The bracket after the lead byte must survive as a letter of its
    // own, which the last check relies on.
    const std::string bad = "\xff\xfe\xc3(\xe2\x82";
    QVERIFY(compareCaseless(bad, bad) == 0);
    QVERIFY(compareCaseless(bad, "abc") != 0);
    QVERIFY(LikePattern("%(%").matches(bad));
}

void TestTextFolding::searchForm_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("form");
    // The form is not always plain ASCII. The final ς becomes σ, the Korean syllable falls apart
    // into its three letters, and ə or the emoji stays as it is. One letter may also become
    // several, as in Þ to th.
    const std::pair<const char*, const char*> rows[] = {
        {"Łódź", "lodz"},
        {"ŁUKASZ", "lukasz"},
        {"Ørsted", "orsted"},
        {"TROMSØ", "tromso"},
        {"Weiß", "weiss"},
        {"WEIẞ", "weiss"},
        {"Ærin", "aerin"},
        {"Œuvre", "oeuvre"},
        {"Þórunn", "thorunn"},
        {"Guðrún", "gudrun"},
        {"ÐĐđ", "ddd"},
        {"Ħal", "hal"},
        {"Kırıkkale", "kirikkale"},
        {"İstanbul", "istanbul"},
        {"Ĳssel", "ijssel"},
        {"ĸ", "k"},
        {"Paraŀlel Ŀ", "parallel l"},
        {"Iŋgá Ŋ", "inga n"},
        {"Ŧŧ", "tt"},
        {"ſ", "s"},
        {"ǄǅǆǱǲǳ", "dzdzdzdzdzdz"},
        {"ǇǈǉǊǋǌ", "ljljljnjnjnj"},
        {"ƁɓƊɗƉɖƘƙƳƴ", "bbddddkkyy"},
        {"ǿ Ǽ", "o ae"},
        {"ΣΟΦΙΑΣ σοφιας", "σοφιασ σοφιασ"},
        {"Άλφα", "αλφα"},
        {"e\u0301mile", "emile"},
        {"김", "\u1100\u1175\u11b7"},
        {"Müller", "muller"},
        {"Ǝ ə Ɔ", "ǝ ə ɔ"},
        {"µm", "μm"},
        {"🙂", "🙂"},
    };
    // The text itself names the row, so a failure shows which one is concerned.
    for (const auto& [text, form] : rows)
        QTest::newRow(text) << QString::fromUtf8(text) << QString::fromUtf8(form);
}

// The searches' form of texts, through the UTF-8 and the UTF-16 ways in.
void TestTextFolding::searchForm() {
    QFETCH(QString, text);
    QFETCH(QString, form);
    const QByteArray utf8 = text.toUtf8();
    std::u32string decoded;
    // The result is written to decoded as one code point per element, so it is turned back into a
    // QString for the comparison.
    decodeSearchFolded(std::string_view(utf8.constData(), size_t(utf8.size())), decoded);
    QCOMPARE(QString::fromUcs4(decoded.data(), qsizetype(decoded.size())), form);
    // Both ways in must give the same form, or a text folded by one would not match a text folded
    // by the other.
    QCOMPARE(searchFolded(text), form);
}

QTEST_GUILESS_MAIN(TestTextFolding)
#include "tst_textfolding.moc"
