// Times every conv-like layer of the detection network (1x3x736x736) and of the recognition
// network (6x3x48x320) with random weights, at 1 and 4 threads, and prints per-class totals of
// the per-layer medians so tuning can see where the time goes.
//
//   vorx_bench_conv [passes] [threads...]     (defaults: 7 passes, 1 and 4 threads)
//
// Each layer's input is rewritten just before it runs, as its producer would have done.
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <dnnl.hpp>

#include "conv_checks.hpp"
#include "dnnl_conv.hpp"
#include "network_layers.hpp"
#include "threads.hpp"

namespace {

using namespace vorx::rt::kernels;
using vorx::rt::kernels::testing::NetworkLayer;

struct Prepared {
    const NetworkLayer* layer;
    std::unique_ptr<ConvLayer> conv;
    std::size_t in_size, out_size;
    double gflop;
    std::vector<double> ms;
};

std::vector<float> random_values(std::size_t count, std::mt19937& rng, float scale) {
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<float> v(count);
    for (float& x : v) x = unit(rng) * scale;
    return v;
}

// Weights are drawn in ±2/sqrt(fan-in), where fan-in is in_channels/group (integer division) times
// the kernel area; for example, a 3x3 kernel over 64 channels in one group has a fan-in of 576 and
// a scale of 2/24, about 0.083. Biases are drawn in ±0.5. Any failure to create, prepare or size
// the layer prints the layer class and the error, then ends the process.
Prepared prepare_layer(const NetworkLayer& l, std::mt19937& rng) {
    const ConvSpec& s = l.spec;
    const std::size_t weights = conv_weight_count(s);
    const float scale = 2.0f / std::sqrt(float(s.in_channels / s.group) * s.kernel_h * s.kernel_w);
    std::string error;
    auto conv = ConvLayer::create(s, random_values(weights, rng, scale),
                                  random_values(std::size_t(s.out_channels), rng, 0.5f),
                                  l.post_ops, &error);
    int64_t oh = 0, ow = 0;
    if (!conv || !conv->prepare(l.n, l.h, l.w, &error) ||
        !conv_output_size(s, l.n, l.h, l.w, &oh, &ow, &error)) {
        std::fprintf(stderr, "cannot prepare a %s layer: %s\n", l.layer_class.c_str(),
                     error.c_str());
        std::exit(1);
    }
    // Work counts 2 flops, a multiply and an add, per output per input tap. A transposed layer
    // counts its outputs over the input grid l.h by l.w, while the others use the computed oh by
    // ow.
    const double inputs_per_output = double(s.in_channels / s.group) * s.kernel_h * s.kernel_w;
    const double outputs = s.transposed ? double(l.n) * l.h * l.w * s.out_channels
                                        : double(l.n) * oh * ow * s.out_channels;
    return {&l, std::move(conv), std::size_t(l.n) * l.h * l.w * s.in_channels,
            std::size_t(l.n * oh * ow) * s.out_channels, 2.0 * outputs * inputs_per_output / 1e9,
            {}};
}

// ISAs that are not listed print as "other".
const char* isa_name(dnnl::cpu_isa isa) {
    switch (isa) {
    case dnnl::cpu_isa::sse41: return "sse41";
    case dnnl::cpu_isa::avx: return "avx";
    case dnnl::cpu_isa::avx2: return "avx2";
    case dnnl::cpu_isa::avx2_vnni: return "avx2_vnni";
    case dnnl::cpu_isa::avx512_core: return "avx512_core";
    case dnnl::cpu_isa::avx512_core_vnni: return "avx512_core_vnni";
    case dnnl::cpu_isa::avx512_core_bf16: return "avx512_core_bf16";
    case dnnl::cpu_isa::avx512_core_amx: return "avx512_core_amx";
    default: return "other";
    }
}

// Returns the element at size/2 without averaging, so for an even count it is the upper of the two
// middle values. Each p.ms here holds `passes` entries, and main never passes fewer than 5.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void bench_network(const char* name, const std::vector<NetworkLayer>& layers, int threads,
                   int passes) {
    omp_set_num_threads(threads);
    init_thread_team();
    // A fixed seed is set on every call, so each thread count times the same weights and the same
    // producer data.
    std::mt19937 rng(1234);
    std::vector<Prepared> prepared;
    // The buffers are sized to the largest input, output and scratch of any layer, so one set
    // serves every layer in turn.
    std::size_t in_max = 0, out_max = 0, scratch_max = 0;
    for (const NetworkLayer& l : layers) {
        prepared.push_back(prepare_layer(l, rng));
        in_max = std::max(in_max, prepared.back().in_size);
        out_max = std::max(out_max, prepared.back().out_size);
        scratch_max = std::max(scratch_max, prepared.back().conv->scratch_floats(l.n, l.h, l.w));
    }
    // The copy of the producer into src happens before the clock starts, so it is not part of the
    // layer's time.
    const std::vector<float> producer = random_values(in_max, rng, 2.0f);
    std::vector<float> src(in_max), dst(out_max), scratch(scratch_max);

    using clock = std::chrono::steady_clock;
    // There are passes+1 sweeps in all; only the sweeps after the first are recorded.
    for (int pass = 0; pass <= passes; ++pass) {  // pass 0 warms up
        for (Prepared& p : prepared) {
            std::copy_n(producer.begin(), p.in_size, src.begin());
            const auto start = clock::now();
            p.conv->run(p.layer->n, p.layer->h, p.layer->w, src.data(), dst.data(), scratch);
            const double ms = std::chrono::duration<double, std::milli>(clock::now() - start).count();
            if (pass > 0) p.ms.push_back(ms);
        }
    }

    struct Total {
        int layers = 0;
        double ms = 0, gflop = 0;
        std::string impl;
    };
    std::map<std::string, Total> classes;
    Total all;
    for (const Prepared& p : prepared) {
        // A layer that occurs `repeat` times in the network is timed once and counted `repeat`
        // times; for example, a median of 0.8 ms with a repeat of 3 adds 2.4 ms and 3 layers.
        const double ms = median(p.ms) * p.layer->repeat;
        Total& t = classes[p.layer->layer_class];
        t.layers += p.layer->repeat;
        t.ms += ms;
        t.gflop += p.gflop * p.layer->repeat;
        const std::string impl = p.conv->implementation(p.layer->n, p.layer->h, p.layer->w);
        // Each implementation string is appended once, comma-separated. The test is a substring
        // search, so a name contained in one already listed is not added again.
        if (t.impl.find(impl) == std::string::npos) t.impl += (t.impl.empty() ? "" : ", ") + impl;
        all.layers += p.layer->repeat;
        all.ms += ms;
        all.gflop += p.gflop * p.layer->repeat;
    }
    std::printf("%s, %d thread%s, median of %d passes\n", name, threads, threads == 1 ? "" : "s",
                passes);
    std::printf("  %-14s %6s %9s %8s  %s\n", "class", "layers", "ms", "GFLOP/s", "kernels");
    // The std::map prints the classes in name order.
    for (const auto& [cls, t] : classes) {
        // GFLOP per millisecond times 1e3 gives GFLOP/s; for example, 12 GFLOP in 40 ms gives 300.
        std::printf("  %-14s %6d %9.2f %8.1f  %s\n", cls.c_str(), t.layers, t.ms,
                    t.gflop / t.ms * 1e3, t.impl.c_str());
    }
    std::printf("  %-14s %6d %9.2f %8.1f\n\n", "total", all.layers, all.ms,
                all.gflop / all.ms * 1e3);
}

} // namespace

int main(int argc, char** argv) {
    // A given pass count is raised to at least 5, and an unparsable one reads as 0 and becomes 5.
    // Each thread count is at least 1.
    const int passes = argc > 1 ? std::max(5, std::atoi(argv[1])) : 7;
    std::vector<int> threads;
    for (int i = 2; i < argc; ++i) threads.push_back(std::max(1, std::atoi(argv[i])));
    if (threads.empty()) threads = {1, 4};
    std::printf("oneDNN CPU ISA: %s\n\n", isa_name(dnnl::get_effective_cpu_isa()));
    // The layer lists are built once and reused for every thread count.
    const auto det = vorx::rt::kernels::testing::detection_layers();
    const auto rec = vorx::rt::kernels::testing::recognition_layers();
    for (int t : threads) {
        bench_network("det 1x3x736x736", det, t, passes);
        bench_network("rec 6x3x48x320", rec, t, passes);
    }
    return 0;
}
