// Placement of buffers in one arena by lifetime.
#include "exec/memory_plan.hpp"

#include <algorithm>
#include <numeric>

namespace vorx::rt {

// Places requests largest first (stable, so equal sizes keep their order), each at the lowest
// offset where its size, rounded up to 64 bytes, clears every already placed request whose
// inclusive step range meets its own. The arena size is the furthest end reached, and requests
// sharing even one step never share bytes.
ArenaLayout place_in_arena(const std::vector<ArenaRequest>& requests) {
    constexpr int64_t kAlign = 64;
    const auto aligned = [](int64_t b) { return (b + kAlign - 1) / kAlign * kAlign; };

    std::vector<size_t> order(requests.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return requests[a].bytes > requests[b].bytes; });

    ArenaLayout layout;
    layout.offsets.assign(requests.size(), 0);
    std::vector<size_t> placed;
    std::vector<std::pair<int64_t, int64_t>> busy;  // byte ranges of live, placed buffers
    for (const size_t i : order) {
        const ArenaRequest& r = requests[i];
        const int64_t size = aligned(r.bytes);
        busy.clear();
        for (const size_t j : placed) {
            const ArenaRequest& q = requests[j];
            if (q.first <= r.last && r.first <= q.last) busy.emplace_back(layout.offsets[j], layout.offsets[j] + aligned(q.bytes));
        }
        std::sort(busy.begin(), busy.end());
        int64_t offset = 0;
        for (const auto& [begin, end] : busy) {
            // busy is sorted by start. Example: size 128 against [0,64) and [256,320): offset
            // moves to 64, then the gap 256 - 64 = 192 fits, so the request goes at 64.
            if (begin - offset >= size) break;
            offset = std::max(offset, end);
        }
        layout.offsets[i] = offset;
        layout.size = std::max(layout.size, offset + size);
        placed.push_back(i);
    }
    return layout;
}

} // namespace vorx::rt
