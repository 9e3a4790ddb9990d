// Greedy CTC decoding.
#include "pipeline/ctc_decode.hpp"

#include <algorithm>
#include <limits>

#include "common/numeric.hpp"
#include "common/vector_clones.hpp"

namespace vorx {

namespace {

constexpr float kLowest = std::numeric_limits<float>::lowest();

// The largest of `n` values that lies above kLowest, NaN ignored; kLowest when there is none.
// Sixteen independent maxima let the loop run in vector registers; the maximum of a set does
// not depend on the order it is taken in.
VORX_VECTOR_CLONES float block_max(const float* v, size_t n) {
    constexpr size_t kLanes = 16;
    float lane[kLanes];
    std::fill(lane, lane + kLanes, kLowest);
    size_t k = 0;
    for (; k + kLanes <= n; k += kLanes)
        for (size_t j = 0; j < kLanes; ++j) lane[j] = v[k + j] > lane[j] ? v[k + j] : lane[j];
    float best = kLowest;
    for (; k < n; ++k) best = v[k] > best ? v[k] : best;
    for (float m : lane) best = m > best ? m : best;
    return best;
}

struct StepBest {
    size_t class_id = 0;
    float probability = kLowest;
};

// The class of the first value greater than every value before it and kLowest: the first of
// equal maxima, never a NaN. Blocks are scanned for their maximum first; only a block that holds
// a new best is searched for its first position, so the row is read about once.
StepBest step_best(const float* row, size_t classes) {
    constexpr size_t kBlock = 256;
    StepBest best;
    for (size_t start = 0; start < classes; start += kBlock) {
        const size_t n = std::min(kBlock, classes - start);
        const float m = block_max(row + start, n);
        if (!(m > best.probability)) continue;
        const size_t at = static_cast<size_t>(std::find(row + start, row + start + n, m) - row);
        // The value itself: of a +0.0 and -0.0 maximum the first one in the row is kept.
        best = {at, row[at]};
    }
    return best;
}

} // namespace

float round5(float p) { return round_half_away(p * 100000.0f) / 100000.0f; }

CtcDecoding ctc_greedy_decode(std::span<const float> values, size_t steps, size_t classes,
                              std::span<const std::string> dictionary) {
    CtcDecoding out;
    size_t previous = 0;
    for (size_t t = 0; t < steps; ++t) {
        const StepBest best = step_best(values.data() + t * classes, classes);
        if (best.class_id != 0 && (t == 0 || best.class_id != previous)) {
            out.kept_steps.push_back(static_cast<uint32_t>(t));
            out.confidences.push_back(round5(best.probability));
            if (best.class_id < dictionary.size()) out.text += dictionary[best.class_id];
        }
        previous = best.class_id;
    }
    if (out.confidences.empty()) out.confidences.push_back(0.0f);

    float sum = 0.0f;
    for (float c : out.confidences) sum += c;
    out.score = sum / static_cast<float>(out.confidences.size());
    return out;
}

} // namespace vorx
