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

std::optional<QDateTime> isoDate(const QString& text) {
    if (text.size() != 19 || text.at(10) != QLatin1Char('T'))
        return std::nullopt;
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return wallClock(date, time);
}

} // namespace

std::optional<QString> storedModified(const QString& value, bool dateColumn, bool dayFirst) {
    const QString text = value.trimmed();
    if (text.isEmpty())
        return QString();
    if (const std::optional<QDateTime> iso = isoDate(text))
        return DateText::stored(*iso);
    if (dateColumn)
        return std::nullopt;
    const std::optional<QDateTime> general = generalDate(text, dayFirst);
    if (!general)
        return std::nullopt;
    return DateText::stored(*general);
}

} // namespace bv::exchange
