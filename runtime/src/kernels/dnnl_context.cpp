// The process-wide oneDNN engine and stream.
#include "dnnl_context.hpp"

#include <cstdlib>

namespace vorx::rt::kernels {

namespace {

bool cache_capacity_named_by_environment() {
    return std::getenv("ONEDNN_PRIMITIVE_CACHE_CAPACITY") != nullptr ||
           std::getenv("DNNL_PRIMITIVE_CACHE_CAPACITY") != nullptr;
}

dnnl::engine make_engine() {
    if (!cache_capacity_named_by_environment()) {
        // Best effort: oneDNN keeps its own capacity when it refuses this one.
        dnnl_set_primitive_cache_capacity(kPrimitiveCacheCapacity);
    }
    return dnnl::engine(dnnl::engine::kind::cpu, 0);
}

} // namespace

const dnnl::engine& dnnl_cpu_engine() {
    static const dnnl::engine engine = make_engine();
    return engine;
}

dnnl::stream& dnnl_cpu_stream() {
    // Primitives run synchronously on the caller's OpenMP team, so one stream per thread serves
    // every layer; kernels prepared side by side on the team reorder their weights each on
    // their own thread's stream.
    thread_local dnnl::stream stream(dnnl_cpu_engine());
    return stream;
}

} // namespace vorx::rt::kernels
