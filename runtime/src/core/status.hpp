// Error values of the runtime: a Result carrying a message, and helpers to make one.
#pragma once

#include <string>
#include <utility>

#include "common/result.hpp"

namespace vorx::rt {

struct Error {
    std::string message;
};

template <class T> using Result = vorx::Result<T, Error>;
using Status = vorx::Result<void, Error>;

inline vorx::Err<Error> fail(std::string message) { return vorx::Err(Error{std::move(message)}); }

} // namespace vorx::rt
