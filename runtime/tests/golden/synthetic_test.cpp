// The reference engine's numbers on synthetic inputs (stripes drawn in code), and the input
// sizes it accepts and refuses: det needs sides that are multiples of 32 (or that broadcast),
// rec takes any width.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "support/run_model.hpp"

namespace vorx::rt::testing {
namespace {

// Reads a model from VORX_MODELS_DIR in 64 KiB chunks. If the file cannot be opened, it returns an
// empty vector.
std::vector<uint8_t> model_file(const std::string& name) {
    std::vector<uint8_t> bytes;
    std::FILE* f = std::fopen((std::string(VORX_MODELS_DIR) + "/" + name).c_str(), "rb");
    if (f == nullptr) return bytes;
    uint8_t chunk[1 << 16];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

// Vertical stripes in a band: value 0 where `ink(x, y)`, else 1, normalised per channel.
std::vector<float> stripes(int h, int w, const std::function<bool(int, int)>& ink, const float mean[3], const float std[3]) {
    std::vector<float> v(static_cast<size_t>(3) * h * w);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) v[(static_cast<size_t>(c) * h + y) * w + x] = ((ink(x, y) ? 0.0f : 1.0f) - mean[c]) / std[c];
    return v;
}

std::vector<float> det_stripes(int h, int w) {
    const float mean[3] = {0.485f, 0.456f, 0.406f}, std[3] = {0.229f, 0.224f, 0.225f};
    // Ink covers rows 24..39 and columns 8..87, in 4-pixel stripes. x/4 is even for columns 8..11,
    // which are ink; columns 12..15 are paper, and the pattern alternates from there.
    return stripes(h, w, [](int x, int y) { return y >= 24 && y < 40 && x >= 8 && x < 88 && (x / 4) % 2 == 0; }, mean, std);
}

std::vector<float> line_stripes(int h, int w) {
    const float mean[3] = {0.5f, 0.5f, 0.5f}, std[3] = {0.5f, 0.5f, 0.5f};
    // Ink covers rows 12..35 and columns 8..w-9, in 6-pixel stripes. Columns 8..11 have x/6 = 1
    // and stay paper, so the first ink stripe is columns 12..17.
    return stripes(h, w, [w](int x, int y) { return y >= 12 && y < 36 && x >= 8 && x < w - 8 && (x / 6) % 2 == 0; }, mean, std);
}

TEST(SyntheticDet, StripesMatchReferenceNumbers) {
    const RunResult r = run_model(model_file("det.mnn"), {{"x", host({1, 3, 64, 96}, det_stripes(64, 96))}}, 4);
    ASSERT_EQ(r.code, 0);
    // The output is looked up by the name "sigmoid_0.tmp_0". at() throws if no output has that
    // name.
    const HostTensor& p = r.outputs.at("sigmoid_0.tmp_0");
    ASSERT_EQ(p.dims, (std::vector<int>{1, 1, 64, 96}));
    double sum = 0.0;
    for (const float v : p.values) sum += v;
    // The expected numbers below come from the reference engine on this same input. The sum,
    // argmax and count together catch a shift that a single sample would miss.
    EXPECT_NEAR(sum, 470.7263, 1e-2);
    // Index 2896 is row 30, column 16, because 30 * 96 + 16 = 2896.
    EXPECT_EQ(std::max_element(p.values.begin(), p.values.end()) - p.values.begin(), 2896);
    EXPECT_EQ(std::count_if(p.values.begin(), p.values.end(), [](float v) { return v > 0.3f; }), 474);
    EXPECT_NEAR(p.values[32 * 96 + 48], 0.9999999, 1e-6);
    EXPECT_NEAR(p.values[0], 0.0f, 1e-6);
    const float row[] = {0.000000f, 0.958740f, 1, 1, 1, 1, 1, 0.000000f};
    // Samples row 32 at x = 0, 12, ..., 84. Both ends of the sampled row are expected to be 0, and
    // x = 12 lies just below 1.
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(p.values[32 * 96 + 12 * i], row[i], 1e-4) << "x = " << 12 * i;
}

TEST(SyntheticRec, StripesMatchReferenceNumbers) {
    const RunResult r = run_model(model_file("rec.mnn"), {{"x", host({1, 3, 48, 160}, line_stripes(48, 160))}}, 4);
    ASSERT_EQ(r.code, 0);
    const HostTensor& p = r.outputs.at("softmax_11.tmp_0");
    // 20 steps follow from width 160, since 160 / 8 = 20. This is the same width-to-steps rule
    // listed in the InputSizes cases.
    ASSERT_EQ(p.dims, (std::vector<int>{1, 20, 6625}));
    const float maxima[] = {0.95593f, 0.71334f, 0.99538f, 0.41377f, 0.31923f, 0.73905f, 0.76395f,
                            0.51852f, 0.72994f, 0.79951f, 0.53113f, 0.85239f, 0.78495f, 0.56747f,
                            0.80179f, 0.76514f, 0.59019f, 0.86164f, 0.98723f, 0.46218f};
    for (int t = 0; t < 20; ++t) {
        // Step t starts at offset t * 6625 in the flat buffer.
        const float* step = p.values.data() + t * 6625;
        const auto best = std::max_element(step, step + 6625);
        // Class 0 wins every step except the last, where class 166 wins.
        EXPECT_EQ(best - step, t < 19 ? 0 : 166) << "step " << t;
        EXPECT_NEAR(*best, maxima[t], 1e-4) << "step " << t;
    }
    // These are the first five classes of step 0. first[0] equals maxima[0] because class 0 is
    // step 0's argmax.
    const float first[] = {0.9559307f, 0.0003113f, 0.0f, 0.0f, 0.0000002f};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(p.values[i], first[i], 1e-4);
}

TEST(SyntheticCls, StripesMatchReferenceNumbers) {
    const RunResult r = run_model(model_file("cls.mnn"), {{"x", host({1, 3, 48, 192}, line_stripes(48, 192))}}, 4);
    ASSERT_EQ(r.code, 0);
    const HostTensor& p = r.outputs.at("softmax_0.tmp_0");
    ASSERT_EQ(p.dims, (std::vector<int>{1, 2}));
    // The two probabilities sum to 1.
    EXPECT_NEAR(p.values[0], 0.0354626f, 1e-5);
    EXPECT_NEAR(p.values[1], 0.9645374f, 1e-5);
}

// Input sizes: det's FPN adds fail to broadcast unless the sides are multiples of 32 (or so
// small that every level is 1 pixel); rec takes any width and makes width/8 steps (at least 1).
struct SizeCase {
    const char* model;
    int h, w;
    // This is the expected return code. A nonzero value means the run is refused, and then
    // out_dims is not checked.
    int code;                   // of runSession
    std::vector<int> out_dims;  // when it runs
};

class InputSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(InputSizes, RunOrFailAsReference) {
    const SizeCase& c = GetParam();
    // The input is a constant 0.5 because only the shape matters here.
    const std::vector<float> x(static_cast<size_t>(3) * c.h * c.w, 0.5f);
    const RunResult r = run_model(model_file(c.model), {{"x", host({1, 3, c.h, c.w}, x)}}, 1);
    EXPECT_EQ(r.code, c.code);
    if (c.code == 0) {
        ASSERT_EQ(r.outputs.size(), 1u);
        EXPECT_EQ(r.outputs.begin()->second.dims, c.out_dims);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Models, InputSizes,
    ::testing::Values(SizeCase{"det.mnn", 48, 64, 3, {}}, SizeCase{"det.mnn", 8, 8, 3, {}},
                      SizeCase{"det.mnn", 31, 33, 3, {}}, SizeCase{"det.mnn", 1, 1, 0, {1, 1, 32, 32}},
                      SizeCase{"det.mnn", 32, 32, 0, {1, 1, 32, 32}}, SizeCase{"rec.mnn", 48, 1, 0, {1, 1, 6625}},
                      SizeCase{"rec.mnn", 48, 4, 0, {1, 1, 6625}}, SizeCase{"rec.mnn", 48, 100, 0, {1, 12, 6625}},
                      SizeCase{"rec.mnn", 32, 64, 0, {1, 8, 6625}}));

} // namespace
} // namespace vorx::rt::testing
