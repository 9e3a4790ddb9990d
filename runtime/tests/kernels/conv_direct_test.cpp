// The direct convolution against the double-precision reference, on the whole layer table.
#include <gtest/gtest.h>

#include "conv_direct.hpp"
#include "conv_reference.hpp"

namespace vorx::rt::kernels::testing {
namespace {

class DirectConvCase : public ::testing::TestWithParam<ConvCase> {};

TEST_P(DirectConvCase, MatchesReference) {
    const ConvCase& c = GetParam();
    const ConvData d = make_conv_data(c, 7);
    const std::vector<float> got = run_case(&create_direct_conv, c, d);
    EXPECT_LE(relative_error(got, reference_conv(c, d)), tolerance(c));
}

INSTANTIATE_TEST_SUITE_P(Layers, DirectConvCase, ::testing::ValuesIn(conv_cases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace vorx::rt::kernels::testing
