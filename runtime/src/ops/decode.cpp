// Helpers shared by the op decoders.
#include "ops/decode.hpp"

namespace vorx::rt {

// A missing index vector counts as zero inputs, so an Input op with no inputs listed passes
// check_arity(op, 0, 0).
size_t input_count(const fb::Op& op) { return op.input_indexes() ? op.input_indexes()->size() : 0; }

size_t output_count(const fb::Op& op) { return op.output_indexes() ? op.output_indexes()->size() : 0; }

std::optional<Decoded> check_arity(const fb::Op& op, size_t min_in, size_t max_in) {
    const size_t n_in = input_count(op);
    if (n_in < min_in || n_in > max_in) {
        // The range appears only when the bounds differ: check_arity(op, 1, 2) on an op with three
        // inputs gives "3 inputs (expected 1 to 2)".
        return unsupported(std::to_string(n_in) + " inputs (expected " + std::to_string(min_in) +
                           (max_in != min_in ? " to " + std::to_string(max_in) : std::string()) + ")");
    }
    if (output_count(op) != 1) {
        return unsupported(std::to_string(output_count(op)) + " outputs (expected 1)");
    }
    return std::nullopt;
}

Dims int_vector(const flatbuffers::Vector<int32_t>* v) {
    Dims dims;
    if (v != nullptr) dims.assign(v->begin(), v->end());
    return dims;
}

} // namespace vorx::rt
