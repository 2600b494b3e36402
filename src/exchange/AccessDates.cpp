#include "AccessDates.h"

#include "data/DateText.h"

#include <QDateTime>
#include <QRegularExpression>

namespace bv::exchange {
namespace {

// Short date, then optionally a time of hours, minutes and seconds (seconds optional) with AM or PM or in 24
// hours. Windows lets a locale separate the date with '/', '-' or '.'.
const QRegularExpression& generalDatePattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{1,2})[/.-](\\d{1,2})[/.-](\\d{2}|\\d{4})"
                       "(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?(?:\\s*([AaPp])\\.?[Mm]\\.?)?)?$"));
    return pattern;
}

int fullYear(const QString& digits) {
    const int year = digits.toInt();
    if (digits.size() == 4)
        return year;
    return year < 30 ? 2000 + year : 1900 + year;
}

QDateTime wallClock(const QDate& date, const QTime& time);

std::optional<QDateTime> generalDate(const QString& text, bool dayFirst) {
    const QRegularExpressionMatch m = generalDatePattern().match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int first = m.captured(1).toInt();
    const int second = m.captured(2).toInt();
    const QDate date(fullYear(m.captured(3)), dayFirst ? second : first, dayFirst ? first : second);
    int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int secondOfMinute = m.captured(6).toInt();
    const QString half = m.captured(7).toUpper();
    if (!half.isEmpty()) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        hour = hour % 12 + (half == QLatin1String("P") ? 12 : 0);
    }
    const QTime time(hour, minute, secondOfMinute);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return wallClock(date, time);
}

// A date and time as written, without the local zone's gaps and folds: the text does not say which zone it is.
QDateTime wallClock(const QDate& date, const QTime& time) {
    return QDateTime(date, time, Qt::UTC);
}

// The digits of text[from, from + count) as a number, or -1.
int digitsAt(const QString& text, int from, int count) {
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The stored form itself ("2009-03-14T09:26:53"), as a Date/Time column arrives: checked digit by digit, which
// an import of hundreds of thousands of rows notices against a general date parser.
bool isStoredForm(const QString& text) {
    if (text.size() != 19 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-') ||
        text.at(10) != QLatin1Char('T') || text.at(13) != QLatin1Char(':') || text.at(16) != QLatin1Char(':'))
        return false;
    return QDate::isValid(digitsAt(text, 0, 4), digitsAt(text, 5, 2), digitsAt(text, 8, 2)) &&
           QTime::isValid(digitsAt(text, 11, 2), digitsAt(text, 14, 2), digitsAt(text, 17, 2));
}

} // namespace

std::optional<QString> storedModified(const QString& value, bool dateColumn, bool dayFirst) {
    const QString text = value.trimmed();
    if (text.isEmpty())
        return QString();
    if (isStoredForm(text))
        return text;
    if (dateColumn)
        return std::nullopt;
    const std::optional<QDateTime> general = generalDate(text, dayFirst);
    if (!general)
        return std::nullopt;
    return DateText::stored(*general);
}

} // namespace bv::exchange
