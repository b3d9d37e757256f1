// Measures of rendered 48 kHz audio shared by the sound device tests.
#pragma once

#include <cstddef>
#include <vector>

namespace testsupport {

// The frequency of a signal from its rising zero crossings (interpolated between
// frames): 0 when it rises through zero less than twice.
template <typename Sample>
double zeroCrossingHz(const std::vector<Sample>& s) {
    double first = -1, last = -1;
    int rises = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double at = static_cast<double>(i - 1) +
                              static_cast<double>(-s[i - 1]) / static_cast<double>(s[i] - s[i - 1]);
            if (first < 0) first = at;
            last = at;
            ++rises;
        }
    }
    return rises > 1 ? (rises - 1) * 48000.0 / (last - first) : 0;
}

}  // namespace testsupport
