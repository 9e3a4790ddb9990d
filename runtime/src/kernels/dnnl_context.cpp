// The process-wide oneDNN engine and stream.
#include "dnnl_context.hpp"

namespace vorx::rt::kernels {

const dnnl::engine& dnnl_cpu_engine() {
    static const dnnl::engine engine(dnnl::engine::kind::cpu, 0);
    return engine;
}

dnnl::stream& dnnl_cpu_stream() {
    // A CPU stream holds no per-execution state: primitives run synchronously on the caller's
    // OpenMP team, so one stream serves every layer.
    static dnnl::stream stream(dnnl_cpu_engine());
    return stream;
}

} // namespace vorx::rt::kernels
