/*
 * Turns dates into two texts, a fixed one for storage and one in the user's locale for display,
 * and reads the stored one back. The current time comes from now(), so a clock set by a test
 * reaches both.
 */
#include "DateText.h"

#include <QLocale>

namespace bv {
namespace {

QString shortDateFormat(const QLocale& locale) {
    // M/d/yy becomes M/d/yyyy; a format that already has yyyy must be left alone, since replacing
    // each yy would double it.
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // A two-digit year is ambiguous in a file kept for decades.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

QString longTimeFormat(const QLocale& locale) {
    // The long format ends in a time zone name, which the stored local time does not have.
    QString format = locale.timeFormat(QLocale::LongFormat);
    // With h:mm:ss AP t, this removes the t and trimmed() the blank left before it.
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}

std::function<QDateTime()>& clock() {
    // Empty until a test sets it, and made on first use, so callers need no start-up order.
    static std::function<QDateTime()> function;
    return function;
}

} // namespace

QDateTime DateText::now() {
    return clock() ? clock()() : QDateTime::currentDateTime();
}

void DateText::setClockForTesting(std::function<QDateTime()> function) {
    clock() = std::move(function);
}

QString DateText::nowStored() {
    return stored(now());
}

QString DateText::nowGeneral() {
    return general(now());
}

QString DateText::stored(const QDateTime& dateTime) {
    return dateTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

QString DateText::general(const QDateTime& dateTime) {
    const QLocale locale;
    const QString date = locale.toString(dateTime.date(), shortDateFormat(locale));
    if (dateTime.time() == QTime(0, 0))
        return date;
    return date + QLatin1Char(' ') + locale.toString(dateTime.time(), longTimeFormat(locale));
}

QString DateText::display(const QString& stored) {
    const QDateTime dateTime = QDateTime::fromString(stored, Qt::ISODate);
    return dateTime.isValid() ? general(dateTime) : stored;
}

} // namespace bv
