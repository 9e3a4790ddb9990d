// MnnError: the model runtime's error, a kind and a message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorx {

struct MnnError {
    enum class Kind : uint8_t {
        InterpreterCreation,
        SessionCreation,
        TensorAccess,
        TensorCopy,
        SessionRun,
    };
    Kind kind;
    std::string message;

    std::string_view kind_name() const;
    // The kind's display form with the message in place of "{}",
    // for example "Failed to run session: Error code: 3".
    std::string to_string() const;
    // The kind's name and the debug-quoted message: SessionRun("Error code: 3").
    std::string debug_string() const;
    bool operator==(const MnnError&) const = default;
};

} // namespace vorx
