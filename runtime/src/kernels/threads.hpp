// Set-up of the OpenMP team that runs the kernels.
#pragma once

namespace vorx::rt::kernels {

// Makes every thread of the calling thread's OpenMP team (omp_get_max_threads() threads,
// including the caller) flush subnormal results and operands to zero. The flags live in each
// thread's own MXCSR register, so call this on the inference thread after setting its thread
// count, and again whenever the count changes.
void init_thread_team();

} // namespace vorx::rt::kernels
