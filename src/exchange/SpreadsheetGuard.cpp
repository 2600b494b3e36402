#include "SpreadsheetGuard.h"

namespace bv::exchange {
namespace {

bool startsFormula(QChar c) {
    return c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('@') ||
           c == QLatin1Char('\t') || c == QLatin1Char('\r');
}

// How many single quotes the text begins with, when a formula's first character follows them; else -1.
qsizetype quotesBeforeFormula(const QString& text) {
    qsizetype quotes = 0;
    while (quotes < text.size() && text[quotes] == QLatin1Char('\''))
        ++quotes;
    return quotes < text.size() && startsFormula(text[quotes]) ? quotes : -1;
}

} // namespace

QString guardedCell(const QString& text) {
    return quotesBeforeFormula(text) >= 0 ? QLatin1Char('\'') + text : text;
}

QString unguardedCell(const QString& cell) {
    return quotesBeforeFormula(cell) > 0 ? cell.mid(1) : cell;
}

} // namespace bv::exchange
