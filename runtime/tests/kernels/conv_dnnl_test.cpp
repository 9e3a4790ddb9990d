// The oneDNN path of ConvLayer: the layer table against the double-precision reference, the
// same results at 1 and 4 threads, several shapes per layer, and the real network layer
// classes landing on fast oneDNN implementations.
#include <omp.h>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "conv_reference.hpp"
#include "dnnl_context.hpp"
#include "dnnl_conv.hpp"
#include "network_layers.hpp"

namespace vorx::rt::kernels::testing {
namespace {

// Runs a test body with the calling thread's OpenMP team set to `threads`.
class TeamSize {
public:
    explicit TeamSize(int threads) : saved_(omp_get_max_threads()) { omp_set_num_threads(threads); }
    ~TeamSize() { omp_set_num_threads(saved_); }

private:
    int saved_;
};

class DnnlConvCase : public ::testing::TestWithParam<ConvCase> {};

TEST_P(DnnlConvCase, MatchesReference) {
    const ConvCase& c = GetParam();
    const ConvData d = make_conv_data(c, 11);
    const std::vector<float> got = run_case(&ConvLayer::create, c, d);
    EXPECT_LE(relative_error(got, reference_conv(c, d)), layer_tolerance(c));
}

TEST_P(DnnlConvCase, SameBitsAtOneAndFourThreads) {
    const ConvCase& c = GetParam();
    const ConvData d = make_conv_data(c, 13);
    std::vector<float> one, four;
    {
        TeamSize team(1);
        one = run_case(&ConvLayer::create, c, d);
    }
    {
        TeamSize team(4);
        four = run_case(&ConvLayer::create, c, d);
    }
    ASSERT_EQ(one.size(), four.size());
    EXPECT_EQ(0, std::memcmp(one.data(), four.data(), one.size() * sizeof(float)));
}

INSTANTIATE_TEST_SUITE_P(Layers, DnnlConvCase, ::testing::ValuesIn(conv_cases()),
                         [](const auto& info) { return info.param.name; });

// One layer prepared for more shapes than it keeps plans for, then run on all of them in turn:
// evicted shapes are rebuilt and every result stays right.
TEST(DnnlConvLayer, RunsManyShapesOnOneLayer) {
    ConvSpec spec;
    spec.in_channels = 12;
    spec.out_channels = 20;
    spec.kernel_h = spec.kernel_w = 3;
    spec.pad_top = spec.pad_left = spec.pad_bottom = spec.pad_right = 1;
    const std::vector<PostOp> ops{{PostOp::Kind::HardSwish}};
    ConvCase base{"many_shapes", spec, ops, 1, 1, 1};
    const ConvData params = make_conv_data({"", spec, ops, 1, 1, 1}, 17);
    std::string error;
    auto layer = ConvLayer::create(spec, params.weight, params.bias, ops, &error);
    ASSERT_NE(layer, nullptr) << error;

    std::vector<ConvCase> shapes;
    for (int32_t i = 0; i < 12; ++i) {
        ConvCase c = base;
        c.n = 1 + i % 3;
        c.h = 1 + i;
        c.w = 9 - i % 5;
        shapes.push_back(c);
        ASSERT_TRUE(layer->prepare(c.n, c.h, c.w, &error)) << error;
    }
    for (const ConvCase& c : shapes) {
        ConvData d = make_conv_data(c, 19 + uint32_t(c.h));
        d.weight = params.weight;
        d.bias = params.bias;
        const std::vector<double> want = reference_conv(c, d);
        std::vector<float> got(want.size());
        run_layer(*layer, c.n, c.h, c.w, d.src.data(), got.data());
        EXPECT_LE(relative_error(got, want), layer_tolerance(c)) << c.n << "x" << c.h << "x" << c.w;
    }
}

// A layer prepared at one team size and run at another builds the plan it needs on the way.
TEST(DnnlConvLayer, RunsAtATeamSizeItWasNotPreparedFor) {
    for (const ConvCase& c : conv_cases()) {
        if (c.name != "depthwise_5x5_s21_hsw" && c.name != "deconv_2x2_s2_relu") continue;
        const ConvData d = make_conv_data(c, 5);
        std::string error;
        auto layer = ConvLayer::create(c.spec, d.weight, d.bias, c.post_ops, &error);
        ASSERT_NE(layer, nullptr) << error;
        {
            TeamSize team(2);
            ASSERT_TRUE(layer->prepare(c.n, c.h, c.w, &error)) << error;
        }
        TeamSize team(3);
        EXPECT_EQ(layer->implementation(c.n, c.h, c.w), "") << c.name;
        const std::vector<double> want = reference_conv(c, d);
        std::vector<float> got(want.size());
        run_layer(*layer, c.n, c.h, c.w, d.src.data(), got.data());
        EXPECT_LE(relative_error(got, want), layer_tolerance(c)) << c.name;
        EXPECT_NE(layer->implementation(c.n, c.h, c.w), "") << c.name;
    }
}

TEST(DnnlConvLayer, OverlappingTransposedLayersRunDirect) {
    for (const ConvCase& c : conv_cases()) {
        if (c.name != "deconv_3x3_s2_overlapping_grouped") continue;
        const ConvData d = make_conv_data(c, 3);
        std::string error;
        auto layer = ConvLayer::create(c.spec, d.weight, d.bias, c.post_ops, &error);
        ASSERT_NE(layer, nullptr) << error;
        EXPECT_EQ(layer->implementation(c.n, c.h, c.w), "");
        ASSERT_TRUE(layer->prepare(c.n, c.h, c.w, &error)) << error;
        EXPECT_EQ(layer->implementation(c.n, c.h, c.w), "direct");
    }
}

// Every conv-like layer of both networks, at its real shape, must run on a oneDNN kernel: a
// layer that lands on oneDNN's reference code (or on the direct loops) is hundreds of times
// slower without any other sign.
TEST(DnnlConvLayer, NetworkLayersGetFastKernels) {
    for (int threads : {1, 4}) {
        TeamSize team(threads);
        for (const auto& layers : {detection_layers(), recognition_layers()}) {
            for (const NetworkLayer& l : layers) {
                const ConvSpec& s = l.spec;
                const std::size_t weights = std::size_t(s.transposed ? s.in_channels : s.out_channels) *
                    std::size_t((s.transposed ? s.out_channels : s.in_channels) / s.group) *
                    std::size_t(s.kernel_h * s.kernel_w);
                std::string error;
                auto layer = ConvLayer::create(s, std::vector<float>(weights, 0.5f),
                                               std::vector<float>(std::size_t(s.out_channels)),
                                               l.post_ops, &error);
                ASSERT_NE(layer, nullptr) << error;
                ASSERT_TRUE(layer->prepare(l.n, l.h, l.w, &error)) << error;
                const std::string impl = layer->implementation(l.n, l.h, l.w);
                EXPECT_FALSE(impl.starts_with("direct") || impl.starts_with("ref"))
                    << l.layer_class << " " << s.in_channels << "->" << s.out_channels << " at "
                    << l.n << "x" << l.h << "x" << l.w << ", " << threads << " threads: " << impl;
            }
        }
    }
}

// A daemon's working set of page sizes needs more compiled kernels kept than oneDNN's default;
// oneDNN's own variable still decides when it is set.
TEST(DnnlContext, SetsThePrimitiveCacheCapacityUnlessTheEnvironmentDoes) {
    (void)dnnl_cpu_engine();
    const char* named = std::getenv("ONEDNN_PRIMITIVE_CACHE_CAPACITY");
    if (named == nullptr) named = std::getenv("DNNL_PRIMITIVE_CACHE_CAPACITY");
    EXPECT_EQ(dnnl::get_primitive_cache_capacity(),
              named != nullptr ? std::atoi(named) : kPrimitiveCacheCapacity);
}

} // namespace
} // namespace vorx::rt::kernels::testing
