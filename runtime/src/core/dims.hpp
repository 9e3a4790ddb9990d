// Tensor extents and the checked arithmetic on them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vorx::rt {

using Dims = std::vector<int32_t>;

// MNN's largest tensor rank.
inline constexpr size_t kMaxRank = 9;

// The largest element count of one tensor (4 bytes each: 8 GiB). Every product of the extents
// of a valid tensor therefore fits in an int32.
inline constexpr int64_t kMaxElements = (int64_t{1} << 31) - 1;

// Product of the extents (1 for rank 0), or -1 when an extent is negative or the product of
// the non-zero extents exceeds kMaxElements (an empty tensor's other extents are bounded too).
int64_t element_count(std::span<const int32_t> dims);

// Product of dims[begin, end), which must be a valid element count.
int64_t extent_product(std::span<const int32_t> dims, size_t begin, size_t end);

// "[1,3,48,320]".
std::string dims_text(std::span<const int32_t> dims);

// Axis `axis` (negative counts from the end) as an index below `rank`, or -1 when out of range.
int32_t normalize_axis(int64_t axis, size_t rank);

} // namespace vorx::rt
