// The daemon's accept loop: connections answered one at a time until none has been accepted
// for the idle timeout.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "cli/connection.hpp"

namespace vorx::cli {

// The idle timeout as the exit message writes it: "600s", and "0ns" for zero.
std::string format_idle_timeout(uint64_t seconds);

// Whether `elapsed` since the idle clock was set reaches the timeout: its whole seconds (none
// when the clock went backwards) are at least `idle_seconds`.
bool idle_timeout_reached(std::chrono::steady_clock::duration elapsed, uint64_t idle_seconds);

// Waits up to `wait` for a connection to arrive on the listening socket, returning as soon as
// one is waiting, so that it is accepted at once rather than after the rest of the wait; an
// interrupted wait goes on for the time left.
void wait_for_connection(int listen_fd, std::chrono::milliseconds wait);

// Accepts connections on the non-blocking listening socket and serves each with
// handle_connection. When none is waiting, it returns once the whole seconds since the last
// accepted connection (or since the call) reach `idle_seconds`, else waits up to 500 ms for a
// connection (one that arrives meanwhile is accepted at once) and tests again. Connection
// failures are logged as "conn error: {}"; transient accept failures (aborted connection, out
// of descriptors or memory) are logged and retried. Returns the error of a broken listening
// socket.
Result<void, IoError> serve_connections(int listen_fd, const Recognizer& recognize, uint64_t idle_seconds,
                                        const DaemonLimits& limits, uid_t owner);

} // namespace vorx::cli
