// The op types the runtime runs: MNN's op type number, its name and its decoder.
#pragma once

#include <cstdint>
#include <string>

#include "ops/decode.hpp"

namespace vorx::rt {

struct OpDef {
    int32_t type;
    const char* name;
    DecodeFn decode;
};

// The definition of an op type, or null when the runtime does not run it.
const OpDef* find_op_def(int32_t type);

// A readable name of an op type for messages ("Convolution", or "type 512").
std::string op_type_name(int32_t type);

} // namespace vorx::rt
