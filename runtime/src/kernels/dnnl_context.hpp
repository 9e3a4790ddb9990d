// The one oneDNN CPU engine of the process and a stream per thread, made on first use. oneDNN
// runs its primitives on the OpenMP team of the calling thread.
#pragma once

#include <dnnl.hpp>

namespace vorx::rt::kernels {

// Both throw dnnl::error when oneDNN cannot make them.
const dnnl::engine& dnnl_cpu_engine();
dnnl::stream& dnnl_cpu_stream();

} // namespace vorx::rt::kernels
