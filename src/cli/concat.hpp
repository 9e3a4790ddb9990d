// concat: joins text pieces into one string in a single allocation.
#pragma once

#include <string>
#include <string_view>

namespace vorx::cli {

template <class... Pieces> std::string concat(const Pieces&... pieces) {
    std::string out;
    out.reserve((std::string_view(pieces).size() + ...));
    (out.append(std::string_view(pieces)), ...);
    return out;
}

} // namespace vorx::cli
