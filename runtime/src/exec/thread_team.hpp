// The process-wide thread pool: the OpenMP team of the thread that plans and runs sessions.
#pragma once

namespace vorx::rt {

// Sets the team size of the calling thread to `threads` (1..32). The first call with a new
// size starts the workers that are missing (none for one thread) and sets flush-to-zero on
// every thread of the team; later calls with the same size do nothing.
void use_thread_team(int threads);

// A session's thread count from the configured one: clamped to 1..32.
int clamp_threads(int requested);

} // namespace vorx::rt
