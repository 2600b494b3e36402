#pragma once

#include <QString>

namespace bv {
struct ConnectionSettings;
}

namespace bv::bench {

// Fills a new database with customers of realistic names, phones, addresses and notes, one to three notes per
// customer and as many quick leads as customers. The last names are drawn so that each of them stands on
// about one customer in a hundred.
struct SampleSize {
    int customers = 0;
    qint64 notes = 0;
    qint64 leads = 0;
};

SampleSize createSampleDatabase(const ConnectionSettings& settings, int customers);

// A last name that about one customer in a hundred has, and a text no customer has.
QString onePercentLastName();
QString absentText();

} // namespace bv::bench
