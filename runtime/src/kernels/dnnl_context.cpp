// The process-wide oneDNN engine and stream.
#include "dnnl_context.hpp"

namespace vorx::rt::kernels {

const dnnl::engine& dnnl_cpu_engine() {
    static const dnnl::engine engine(dnnl::engine::kind::cpu, 0);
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
