// Decoding one op of a model file into its Op object, and the helpers every decoder uses.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "format/mnn_generated.h"
#include "ops/op.hpp"

namespace vorx::rt {

// The outcome of decoding one op: the op, or why the file is inconsistent (loading fails),
// or why the runtime cannot run it (sessions that need it fail).
struct Decoded {
    std::unique_ptr<Op> op;
    bool invalid = false;
    std::string message;
};

inline Decoded decoded(std::unique_ptr<Op> op) { return Decoded{std::move(op), false, {}}; }
inline Decoded invalid(std::string message) { return Decoded{nullptr, true, std::move(message)}; }
inline Decoded unsupported(std::string message) { return Decoded{nullptr, false, std::move(message)}; }

using DecodeFn = Decoded (*)(const fb::Op& op);

size_t input_count(const fb::Op& op);
size_t output_count(const fb::Op& op);

// An "unsupported" outcome when the op does not have between `min_in` and `max_in` inputs
// and exactly one output; nothing when it has.
std::optional<Decoded> check_arity(const fb::Op& op, size_t min_in, size_t max_in);

// The op's parameter table of type T. Absent: null, with `error` unset when `required` is
// false. Another table type: null with `error` set (the file is inconsistent).
template <class T>
const T* param_of(const fb::Op& op, bool required, std::optional<Decoded>* error) {
    const fb::OpParameter tag = op.main_type();
    if (tag == fb::OpParameterTraits<T>::enum_value && op.main() != nullptr) {
        return static_cast<const T*>(op.main());
    }
    if (tag == fb::OpParameter::NONE && !required) return nullptr;
    *error = invalid("parameter table " + std::to_string(static_cast<int>(tag)) +
                     " does not fit the op (expected " +
                     std::to_string(static_cast<int>(fb::OpParameterTraits<T>::enum_value)) + ")");
    return nullptr;
}

// A flatbuffers int vector as Dims (empty when absent).
Dims int_vector(const flatbuffers::Vector<int32_t>* v);

} // namespace vorx::rt
