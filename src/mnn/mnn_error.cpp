// Display and debug texts of MnnError.
#include "mnn/mnn_error.hpp"

#include "common/debug_quote.hpp"

namespace vorx {

std::string_view MnnError::kind_name() const {
    switch (kind) {
    case Kind::InterpreterCreation: return "InterpreterCreation";
    case Kind::SessionCreation: return "SessionCreation";
    case Kind::TensorAccess: return "TensorAccess";
    case Kind::TensorCopy: return "TensorCopy";
    case Kind::SessionRun: return "SessionRun";
    }
    // Reached only when `kind` holds a value outside the five enumerators; such a value is named
    // SessionRun.
    return "SessionRun";
}

std::string MnnError::to_string() const {
    std::string_view prefix;
    switch (kind) {
    case Kind::InterpreterCreation: prefix = "Failed to create interpreter: "; break;
    case Kind::SessionCreation: prefix = "Failed to create session: "; break;
    case Kind::TensorAccess: prefix = "Failed to get tensor: "; break;
    case Kind::TensorCopy: prefix = "Failed to copy tensor data: "; break;
    case Kind::SessionRun: prefix = "Failed to run session: "; break;
    }
    // For a kind outside the enumerators, `prefix` stays empty and the message alone is returned;
    // SessionRun with "Error code: 3" gives "Failed to run session: Error code: 3".
    return std::string(prefix) + message;
}

std::string MnnError::debug_string() const {
    // The message goes through debug_quote, so it appears quoted and escaped inside the
    // parentheses.
    return std::string(kind_name()) + "(" + debug_quote(message) + ")";
}

} // namespace vorx
