// The one oneDNN CPU engine of the process and a stream per thread, made on first use. oneDNN
// runs its primitives on the OpenMP team of the calling thread.
#pragma once

#include <dnnl.hpp>

namespace vorx::rt::kernels {

// Compiled kernels (primitives) oneDNN keeps for reuse; its own default is 1024. Each input
// shape of a layer is a kernel of its own: a page of a new size costs some 250 of them (the
// detection layers at its size, recognition at each new batch width), far fewer once its line
// widths have been seen. With 1024, a daemon going round the same twenty page sizes compiles
// every kernel again on every round, about a quarter of its time, and the churn of compiled
// code fragments its heap. A thousand kernels hold about 90 MiB of code and tables.
// oneDNN's own ONEDNN_PRIMITIVE_CACHE_CAPACITY still decides when it is set.
inline constexpr int kPrimitiveCacheCapacity = 2048;

// Both throw dnnl::error when oneDNN cannot make them. The first call also sets the capacity.
const dnnl::engine& dnnl_cpu_engine();
dnnl::stream& dnnl_cpu_stream();

} // namespace vorx::rt::kernels
