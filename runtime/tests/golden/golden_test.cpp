// The three real models on the runtime against the reference engine's golden outputs, at 1
// and at 4 threads, with the tolerances of tests/data/golden/README.md. Probabilities near 0
// are compared in log or logit space, where a wrong layer shows even when the argmax survives.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "support/golden_inputs.hpp"
#include "support/npy.hpp"
#include "support/numpy_random.hpp"
#include "support/run_model.hpp"

namespace vorx::rt::testing {
namespace {

// Build-time macros supply both directory prefixes. Every golden file name is appended to kGolden
// and every model file name to kModels.
const std::string kGolden = std::string(VORX_TEST_DATA_DIR) + "/golden/";
const std::string kModels = std::string(VORX_MODELS_DIR) + "/";

// Reads the whole file in 64 KiB chunks. If the file cannot be opened, this returns an empty
// vector and raises no test failure of its own.
std::vector<uint8_t> read_bytes(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<uint8_t> bytes;
    if (f == nullptr) return bytes;
    uint8_t chunk[1 << 16];
    // The loop ends when fread returns 0, at end of file or on a read error. A short last chunk is
    // appended with its real length n.
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

// An image that cannot be read records a nonfatal failure naming the file and yields a default
// RgbImage, so the calling test keeps running instead of stopping here.
RgbImage png(const std::string& name) {
    std::optional<RgbImage> im = read_png(kGolden + name);
    EXPECT_TRUE(im.has_value()) << name;
    return im.value_or(RgbImage{});
}

// Loads stem.0.png through stem.(count-1).png in index order, which becomes the batch order. For
// example, pngs("cls_2x48x192", 2) reads cls_2x48x192.0.png, then cls_2x48x192.1.png.
std::vector<RgbImage> pngs(const std::string& stem, int count) {
    std::vector<RgbImage> images;
    for (int i = 0; i < count; ++i) images.push_back(png(stem + "." + std::to_string(i) + ".png"));
    return images;
}

// Runs a model at 1 and 4 threads; checks each output against the reference with `check`,
// and the two thread counts against each other (the convolution library may split sums
// differently by thread count; the runtime's own ops do not).
void run_golden(const std::string& model, const std::string& output, std::vector<int> dims, std::vector<float> input,
                const std::function<void(const std::vector<float>&, const std::vector<float>&)>& check) {
    // An ASSERT here only returns from run_golden, so an unreadable reference ends the test before
    // any model runs.
    const std::optional<NpyArray> ref = read_npy(kGolden + output);
    ASSERT_TRUE(ref.has_value()) << output;
    const std::vector<uint8_t> file = read_bytes(kModels + model);
    std::vector<float> first;
    // The 1-thread pass runs first and its values are stored in first. The 4-thread pass is then
    // checked against them as well as against the reference.
    for (const int threads : {1, 4}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        // The input is always bound to the tensor named "x". Whatever the output is called, the
        // model must produce exactly one.
        const RunResult r = run_model(file, {{"x", host(dims, input)}}, threads);
        ASSERT_EQ(r.code, 0);
        ASSERT_EQ(r.outputs.size(), 1u);
        const HostTensor& out = r.outputs.begin()->second;
        // Dims are checked before check() is called, so check can index got and want with the same
        // i, and the two passes have equal sizes for the loop below.
        ASSERT_EQ(out.dims, ref->dims);
        check(out.values, ref->values);
        if (first.empty()) {
            first = out.values;
        } else {
            double worst = 0.0;
            // The largest absolute gap between the two thread counts, computed in double. It must
            // stay within 1e-5 on every element.
            for (size_t i = 0; i < first.size(); ++i) worst = std::max(worst, std::abs(double{first[i]} - out.values[i]));
            EXPECT_LE(worst, 1e-5) << "1 and 4 threads disagree";
        }
    }
}

// Log-odds of p. For example, p = 0.9 gives log 9, about 2.197. It grows without bound as p nears
// 0 or 1, which is why the det check only applies it to reference values inside [1e-4, 1 - 1e-4].
double logit(double p) { return std::log(p / (1.0 - p)); }

// Per-step argmax of [rows][classes].
std::vector<size_t> argmax_rows(const std::vector<float>& v, size_t classes) {
    // The row count is v.size() / classes, so integer division drops any trailing partial row. On
    // ties std::max_element keeps the first index. For example, classes 2 and {0.3, 0.7, 0.6, 0.4}
    // give {1, 0}.
    std::vector<size_t> best;
    for (size_t r = 0; r < v.size() / classes; ++r) {
        const float* row = v.data() + r * classes;
        best.push_back(static_cast<size_t>(std::max_element(row, row + classes) - row));
    }
    return best;
}

// Runs three checks: the largest absolute gap, the largest gap between natural logs, and an
// identical argmax in every row. The log gap acts as a relative error. For example, want 1e-6 and
// got 1.002e-6 differ by only 2e-9 absolutely but by about 2e-3 in log space.
void check_probabilities(const std::vector<float>& got, const std::vector<float>& want, size_t classes,
                         double max_abs, double max_log) {
    double abs_diff = 0.0, log_diff = 0.0;
    for (size_t i = 0; i < want.size(); ++i) {
        abs_diff = std::max(abs_diff, std::abs(double{got[i]} - want[i]));
        log_diff = std::max(log_diff, std::abs(std::log(double{got[i]}) - std::log(double{want[i]})));
    }
    EXPECT_LE(abs_diff, max_abs);
    EXPECT_LE(log_diff, max_log);
    EXPECT_EQ(argmax_rows(got, classes), argmax_rows(want, classes));
}

TEST(GoldenDet, TextPageMatchesReference) {
    const RgbImage page = png("det_736x736_text.png");
    run_golden("det.mnn", "det_736x736_text.output.npy", {1, 3, 736, 736}, det_input(page),
               [](const std::vector<float>& got, const std::vector<float>& want) {
                   double max_abs = 0.0, sum_abs = 0.0, max_logit = 0.0;
                   size_t flips = 0;
                   for (size_t i = 0; i < want.size(); ++i) {
                       const double d = std::abs(double{got[i]} - want[i]);
                       max_abs = std::max(max_abs, d);
                       sum_abs += d;
                       // Counts pixels on opposite sides of the 0.3 threshold. The bound below
                       // allows 1e-4 of all pixels; at 736x736 that is 541696 pixels, so at most
                       // 54 flips.
                       flips += (got[i] > 0.3f) != (want[i] > 0.3f);
                       // Saturated reference values are skipped here, because their logits are
                       // huge and a tiny absolute difference would dominate.
                       if (want[i] >= 1e-4 && want[i] <= 1 - 1e-4) {
                           max_logit = std::max(max_logit, std::abs(logit(got[i]) - logit(want[i])));
                       }
                   }
                   EXPECT_LE(max_abs, 5e-3);
                   // The mean absolute gap over all pixels is held to 1e-5, far tighter than the
                   // 5e-3 allowed for the single worst pixel.
                   EXPECT_LE(sum_abs / static_cast<double>(want.size()), 1e-5);
                   EXPECT_LE(static_cast<double>(flips), 1e-4 * static_cast<double>(want.size()));
                   EXPECT_LE(max_logit, 0.1);
               });
}

TEST(GoldenDet, RandomInputMatchesReferenceRelatively) {
    // A fixed seed makes each run feed the same 3*960*640 input values.
    run_golden("det.mnn", "det_960x640_random.output.npy", {1, 3, 960, 640},
               numpy_uniform_floats(20240814, -1.0, 1.0, size_t{3} * 960 * 640),
               [](const std::vector<float>& got, const std::vector<float>& want) {
                   size_t bad = 0;
                   for (size_t i = 0; i < want.size(); ++i) {
                       // Combines a small absolute floor with a 5% relative margin. For example,
                       // want 0.2 allows a gap up to 0.010001, and want 0 allows 1e-6.
                       bad += std::abs(double{got[i]} - want[i]) > 1e-6 + 0.05 * want[i];
                   }
                   EXPECT_EQ(bad, 0u);
               });
}

// stem names both the reference output and the image set, lines is the batch size, and width is
// the input width that every line is prepared at.
struct RecCase {
    const char* stem;
    int lines, width;
};

class GoldenRec : public ::testing::TestWithParam<RecCase> {};

TEST_P(GoldenRec, MatchesReferenceInLogSpace) {
    const RecCase& c = GetParam();
    // For example, stem "6x48x320" reads rec_6x48x320.output.npy and images rec_6x48x320.0.png
    // through rec_6x48x320.5.png.
    const std::string stem = std::string("rec_") + c.stem;
    run_golden("rec.mnn", stem + ".output.npy", {c.lines, 3, 48, c.width}, rec_input(pngs(stem, c.lines), c.width),
               [](const std::vector<float>& got, const std::vector<float>& want) {
                   // Each time step holds 6625 class probabilities.
                   check_probabilities(got, want, 6625, 1e-4, 2e-3);
               });
}

INSTANTIATE_TEST_SUITE_P(Batches, GoldenRec,
                         ::testing::Values(RecCase{"1x48x320", 1, 320}, RecCase{"6x48x320", 6, 320},
                                           RecCase{"2x48x160", 2, 160}),
                         [](const ::testing::TestParamInfo<RecCase>& info) { return std::string(info.param.stem); });

TEST(GoldenCls, UprightLineMatchesReference) {
    // The single-line case reuses image 0 of the two-image set but compares against its own
    // reference file, cls_1x48x192.output.npy.
    run_golden("cls.mnn", "cls_1x48x192.output.npy", {1, 3, 48, 192}, cls_input({png("cls_2x48x192.0.png")}),
               [](const std::vector<float>& got, const std::vector<float>& want) {
                   check_probabilities(got, want, 2, 1e-5, 1e-3);
               });
}

TEST(GoldenCls, UprightAndTurnedLinesMatchReference) {
    run_golden("cls.mnn", "cls_2x48x192.output.npy", {2, 3, 48, 192}, cls_input(pngs("cls_2x48x192", 2)),
               [](const std::vector<float>& got, const std::vector<float>& want) {
                   check_probabilities(got, want, 2, 1e-5, 1e-3);
               });
}

} // namespace
} // namespace vorx::rt::testing
