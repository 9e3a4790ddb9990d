// Max and average pooling over NHWC tensors, shared by Pooling and Pooling3D.
#pragma once

#include <cstdint>

#include "ops/op.hpp"

namespace vorx::rt {

// One spatial axis of a pooling window: the window of output i starts at i*stride - pad_begin.
struct PoolAxis {
    int32_t in = 0, out = 0, kernel = 0, stride = 1, pad_begin = 0, pad_end = 0;
};

struct PoolGeometry {
    bool average = false;
    // Average over the window clipped to the padded input (true) or over its in-range
    // elements only (false).
    bool count_padding = false;
    int32_t batch = 0, channels = 0;
    PoolAxis y, x;
};

// Pools src [batch][y.in][x.in][channels] into dst [batch][y.out][x.out][channels].
void run_pool(const PoolGeometry& g, const float* src, float* dst);

// Global pooling: every channel of every image to one value (average accumulated in double).
// The plane is cut into spans of a fixed size, pooled by separate tasks into `partials` and then
// combined in span order, so that large planes spread over the team and the result does not
// depend on its size.
int64_t global_pool_spans(int64_t plane);
void run_global_pool(bool average, int32_t batch, int64_t plane, int32_t channels, const float* src, float* dst,
                     double* partials);  // batch * global_pool_spans(plane) * channels values

class PoolStep final : public Step {
public:
    explicit PoolStep(const PoolGeometry& g) : g_(g) {}
    void run(const StepIo& io) override {
        run_pool(g_, static_cast<const float*>(io.in[0]), static_cast<float*>(io.out[0]));
    }

private:
    PoolGeometry g_;
};

class GlobalPoolStep final : public Step {
public:
    GlobalPoolStep(bool average, const Dims& dims)
        : average_(average), batch_(dims[0]), plane_(int64_t{dims[2]} * dims[3]), channels_(dims[1]) {}
    void run(const StepIo& io) override {
        run_global_pool(average_, batch_, plane_, channels_, static_cast<const float*>(io.in[0]),
                        static_cast<float*>(io.out[0]), static_cast<double*>(io.scratch));
    }
    int64_t scratch_bytes() const override {
        return int64_t{batch_} * global_pool_spans(plane_) * channels_ * static_cast<int64_t>(sizeof(double));
    }

private:
    bool average_;
    int32_t batch_;
    int64_t plane_;
    int32_t channels_;
};

} // namespace vorx::rt
