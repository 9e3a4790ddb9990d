// Reading the golden vectors: NumPy .npy files of little-endian float32 in C order.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vorx::rt::testing {

struct NpyArray {
    std::vector<int> dims;
    std::vector<float> values;
};

// Null when the file is missing or not a version 1 '<f4' C-order array.
std::optional<NpyArray> read_npy(const std::string& path);

} // namespace vorx::rt::testing
