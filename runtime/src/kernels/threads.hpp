// Set-up of the OpenMP team that runs the kernels.
#pragma once

namespace vorx::rt::kernels {

// Makes every thread of the calling thread's OpenMP team (omp_get_max_threads() threads,
// including the caller) flush subnormal results and operands to zero. The flags live in each
// thread's own MXCSR register, so call this on the inference thread after setting its thread
// count, and again whenever the count changes.
void init_thread_team();

// Flush-to-zero and denormals-are-zero on the calling thread only.
void flush_subnormals();

// The calling thread's floating-point control state (MXCSR on x86, nothing elsewhere), so that
// a caller whose thread joined the team gets its own rounding and subnormal handling back.
unsigned float_modes();
void set_float_modes(unsigned modes);

} // namespace vorx::rt::kernels
