// The order of the layouts' stable sorts: ascending, with every NaN after all numbers and equal
// to every other NaN. It is a strict weak order, as std::stable_sort requires, and agrees with
// plain ascending order wherever no NaN is met (boxes from the pass never hold one).
#pragma once

#include <cmath>

namespace vorx {

inline bool float_before(float a, float b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

// True when `a` sorts before `b` by the first key, or when the first keys are equivalent and
// `a` sorts before `b` by the second.
inline bool float_pair_before(float a_first, float a_second, float b_first, float b_second) {
    if (float_before(a_first, b_first)) return true;
    if (float_before(b_first, a_first)) return false;
    return float_before(a_second, b_second);
}

} // namespace vorx
