// Test helpers for the convolution kernels: a double-precision naive convolution written from the
// layer definition (scatter form for transposed layers), seeded random layers and inputs, and the
// relative error measure the kernels are held to.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "conv.hpp"

namespace vorx::rt::kernels::testing {

// One layer with its parameters and an input shape to run it on.
struct ConvCase {
    std::string name;
    ConvSpec spec;
    std::vector<PostOp> post_ops;
    int32_t n = 1, h = 1, w = 1;
};
inline void PrintTo(const ConvCase& c, std::ostream* os) { *os << c.name; }

// A case's random weights, bias and input (deterministic per seed).
struct ConvData {
    std::vector<float> weight;
    std::vector<float> bias;
    std::vector<float> src;
};
ConvData make_conv_data(const ConvCase& c, uint32_t seed);

// Output spatial size of a case, from the layer definition.
int64_t reference_extent(int64_t in, int32_t k, int32_t stride, int32_t dilate, int32_t pad_begin,
                         int32_t pad_end, bool transposed);

// The layer's output [n][oh][ow][out] computed in double.
std::vector<double> reference_conv(const ConvCase& c, const ConvData& d);

// max |got - want| / max |want|.
double relative_error(const std::vector<float>& got, const std::vector<double>& want);

// The bound on relative_error for a layer computed in float: 2e-6 up to 1024 products per
// output, growing with the square root of the count beyond (rounding errors of a float sum
// accumulate like a random walk; a 1440-term sum already reaches 2e-6 in exact-order loops).
double tolerance(const ConvCase& c);

// The bound for the Winograd kernel, whose transforms add and subtract values of different
// sizes (inputs scaled by up to 5 and weights by down to 1/24) before and after the products.
double winograd_tolerance(const ConvCase& c);

// The bound for the layer ConvLayer::create makes for the case (Winograd or not).
double layer_tolerance(const ConvCase& c);

// Creates the layer through `create`, prepares it for the case's shape and runs it.
using ConvFactory = std::unique_ptr<ConvLayer> (*)(const ConvSpec&, std::vector<float>,
                                                   std::vector<float>, std::vector<PostOp>,
                                                   std::string*);
std::vector<float> run_case(ConvFactory create, const ConvCase& c, const ConvData& d);

// Runs a prepared layer with the scratch memory it asks for.
void run_layer(ConvLayer& layer, int32_t n, int32_t h, int32_t w, const float* src, float* dst);

// A table of layers covering every class the networks use and the unusual geometries.
std::vector<ConvCase> conv_cases();

} // namespace vorx::rt::kernels::testing
