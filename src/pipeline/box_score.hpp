// The box score of detection: the mean probability of the map pixels whose centres lie
// inside a quadrilateral.
#pragma once

#include <cstdint>
#include <span>

#include "pipeline/types.hpp"

namespace vorx {

// A row-major probability map of width x height values.
struct ProbabilityMap {
    std::span<const float> values;
    int32_t width = 0;
    int32_t height = 0;
};

// The mean, in visiting order and single precision, of the map values at pixels inside the
// box's clipped bounding rectangle whose centres lie inside the box by the even-odd rule; 0
// when that rectangle is a single row or column, lies outside the map, or holds no such pixel.
float box_score(const Box& box, const ProbabilityMap& map);

} // namespace vorx
