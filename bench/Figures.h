#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace bv::bench {

// Milliseconds since the timer started.
inline double ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// The median of the times taken; 0 for none.
inline double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The numbers of customers of the samples: BRELVANE_BENCH_SIZES ("10000,100000" when not set).
inline QList<int> sampleSizes() {
    QList<int> sizes;
    for (const QString& size :
         qEnvironmentVariable("BRELVANE_BENCH_SIZES", QStringLiteral("10000,100000")).split(QLatin1Char(',')))
        sizes.append(size.toInt());
    return sizes;
}

// The engines measured: BRELVANE_BENCH_ENGINES ("file", "server"; both when not set), the server being the one
// that make bench starts (BRELVANE_BENCH_PG_URI).
inline QStringList enginesMeasured() {
    return qEnvironmentVariable("BRELVANE_BENCH_ENGINES", QStringLiteral("file,server"))
        .split(QLatin1Char(','), Qt::SkipEmptyParts);
}

} // namespace bv::bench
