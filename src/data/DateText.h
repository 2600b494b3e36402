#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

namespace bv {

// Dates and times of the Modified columns. They are stored as ISO 8601 local time ("2026-03-04T14:05:09"),
// which every desktop reads the same way and which sorts as time, and shown in the user's general date
// format: the short date with a four-digit year, a blank and the time with seconds; midnight shows the date
// alone.
class DateText {
public:
    // The current local date and time of every date text the program writes; a test can set the clock.
    static QDateTime now();
    // A clock of the test's own; an empty function goes back to the system clock.
    static void setClockForTesting(std::function<QDateTime()> clock);

    static QString nowStored();
    static QString nowGeneral();
    static QString stored(const QDateTime& dateTime);
    // The general date text of a stored value; text that is not a stored date is shown unchanged.
    static QString display(const QString& stored);
    static QString general(const QDateTime& dateTime);
};

} // namespace bv
