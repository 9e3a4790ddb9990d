// Greedy CTC decoding.
#include "pipeline/ctc_decode.hpp"

#include <limits>

#include "common/numeric.hpp"

namespace vorx {

float round5(float p) { return round_half_away(p * 100000.0f) / 100000.0f; }

CtcDecoding ctc_greedy_decode(std::span<const float> values, size_t steps, size_t classes,
                              std::span<const std::string> dictionary) {
    CtcDecoding out;
    size_t previous = 0;
    for (size_t t = 0; t < steps; ++t) {
        const float* row = values.data() + t * classes;
        float best = std::numeric_limits<float>::lowest();
        size_t best_class = 0;
        for (size_t k = 0; k < classes; ++k) {
            if (row[k] > best) {
                best = row[k];
                best_class = k;
            }
        }
        if (best_class != 0 && (t == 0 || best_class != previous)) {
            out.kept_steps.push_back(static_cast<uint32_t>(t));
            out.confidences.push_back(round5(best));
            if (best_class < dictionary.size()) out.text += dictionary[best_class];
        }
        previous = best_class;
    }
    if (out.confidences.empty()) out.confidences.push_back(0.0f);

    float sum = 0.0f;
    for (float c : out.confidences) sum += c;
    out.score = sum / static_cast<float>(out.confidences.size());
    return out;
}

} // namespace vorx
