// Greedy CTC decoding of one output row of the recognition model: the best class of every
// step, repeats and blanks (class 0) collapsed, characters from the dictionary.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vorx {

struct CtcDecoding {
    std::string text;                  // dictionary entries of the kept steps, joined
    float score = 0.0f;                // mean of `confidences`
    std::vector<uint32_t> kept_steps;  // steps that start a character, increasing
    std::vector<float> confidences;    // per kept step its probability to 5 decimals; [0.0] if none
};

// Rounds to five decimal places in 32-bit floats, half away from zero.
float round5(float p);

// Decodes `steps` x `classes` values in row order. The first of equal maxima wins and a NaN is
// never chosen; a kept class beyond the dictionary adds no character but keeps its confidence.
CtcDecoding ctc_greedy_decode(std::span<const float> values, size_t steps, size_t classes,
                              std::span<const std::string> dictionary);

} // namespace vorx
