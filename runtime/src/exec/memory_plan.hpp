// Placement of buffers in one arena: buffers whose lifetimes (ranges of step indices)
// overlap get disjoint byte ranges; the others may share memory.
#pragma once

#include <cstdint>
#include <vector>

namespace vorx::rt {

struct ArenaRequest {
    int64_t bytes = 0;
    int32_t first = 0, last = 0;  // steps that write it first and read it last
};

struct ArenaLayout {
    std::vector<int64_t> offsets;  // per request, multiples of 64
    int64_t size = 0;
};

// Greedy placement, largest buffers first, each at the lowest offset that fits.
ArenaLayout place_in_arena(const std::vector<ArenaRequest>& requests);

} // namespace vorx::rt
