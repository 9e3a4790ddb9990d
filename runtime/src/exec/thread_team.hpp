// The process-wide thread pool: the OpenMP team of the thread that plans and runs sessions.
#pragma once

namespace vorx::rt {

// Sets the team size of the calling thread to `threads` (1..32). The first call with a new
// size starts the workers that are missing (none for one thread) and sets flush-to-zero on
// every thread of the team; later calls with the same size do nothing.
void use_thread_team(int threads);

// The team for one call into a session: use_thread_team(threads) on construction, and the
// calling thread's own floating-point modes back on destruction. The workers keep flushing
// subnormals; the caller's thread, which runs its share of the kernels too, only while the
// scope lasts, so the caller's own arithmetic after a run is unchanged.
class [[nodiscard]] TeamScope {
public:
    explicit TeamScope(int threads);
    ~TeamScope();
    TeamScope(const TeamScope&) = delete;
    TeamScope& operator=(const TeamScope&) = delete;

private:
    unsigned caller_modes_;
};

// A session's thread count from the configured one: clamped to 1..32.
int clamp_threads(int requested);

} // namespace vorx::rt
