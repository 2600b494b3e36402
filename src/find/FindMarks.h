#pragma once

#include <QList>
#include <QString>

namespace bv {

class FindWords;

// Where the typed words stand in a text that a quick find shows: each word compared in the searches' form
// (without regard to case or accents, "weiss" marking "Weiß"), and a phone number's digits also across the
// marks between them ("03495512" marks "0349) 551-2"). The runs are in the text's UTF-16 positions, sorted, and
// do not overlap.
struct MarkedRun {
    int start = 0;
    int length = 0;
    bool operator==(const MarkedRun&) const = default;
};

QList<MarkedRun> findMarks(const QString& text, const QString& typed);
// The same for words already taken apart, for marking many texts.
QList<MarkedRun> findMarks(const QString& text, const FindWords& words);

// The text as rich text with the runs in bold, everything else escaped.
QString markedHtml(const QString& text, const QList<MarkedRun>& runs);

} // namespace bv
