#pragma once

#include <QElapsedTimer>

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

} // namespace bv::bench
