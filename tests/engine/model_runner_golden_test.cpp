// The real detection, recognition and classifier models through ModelRunner against the
// reference engine's golden outputs (tolerances of tests/data/golden/README.md). One runner per
// model serves every shape in turn, so the runs also cross input resizes. The recognition
// outputs are decoded greedily against the dictionary to the rendered texts.
#include "engine/model_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/golden_inputs.hpp"
#include "support/npy.hpp"
#include "support/numpy_random.hpp"

namespace vorx {
namespace {

namespace rtt = rt::testing;

const std::string kGolden = std::string(VORX_TEST_DATA_DIR) + "/golden/";
const std::string kModels = std::string(VORX_MODELS_DIR) + "/";

// A file that fails to read is reported by a non-fatal expectation and replaced by a default
// RgbImage. The vector therefore keeps one entry per name, and the indexes still line up with the
// batch.
std::vector<rtt::RgbImage> pngs(const std::vector<std::string>& names) {
    std::vector<rtt::RgbImage> images;
    for (const std::string& name : names) {
        std::optional<rtt::RgbImage> image = rtt::read_png(kGolden + name);
        EXPECT_TRUE(image.has_value()) << name;
        images.push_back(image.value_or(rtt::RgbImage{}));
    }
    return images;
}

// Builds stem.0.png up to stem.(count-1).png. For example, ("rec_2x48x160", 2) gives
// rec_2x48x160.0.png and rec_2x48x160.1.png, and count 0 gives an empty list.
std::vector<std::string> numbered(const std::string& stem, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(stem + "." + std::to_string(i) + ".png");
    return names;
}

// "blank", the dictionary's lines, " ": the recognition model's classes.
std::vector<std::string> classes() {
    // Index 0 is the CTC blank and the space goes last, so dictionary line k lands at index k. The
    // Recognition test checks the total of 6625. A missing file leaves only the two added entries.
    std::ifstream file(kModels + "ppocr_keys_v1.txt", std::ios::binary);
    std::vector<std::string> list{"blank"};
    for (std::string line; std::getline(file, line);) list.push_back(line);
    list.emplace_back(" ");
    return list;
}

// Greedy CTC over [rows][steps][classes]: per step the first best class; blanks and repeats dropped.
std::vector<std::string> ctc_greedy(const NdArray& probabilities, const std::vector<std::string>& dictionary) {
    // Reads dim(0) to dim(2) without checking the rank, so callers assert three dimensions first.
    // `previous` starts at the blank, so a non-blank first step is emitted. Example: best classes
    // 0,5,5,0,5,7 append dictionary[5], dictionary[5] and dictionary[7], because the blank between
    // the two 5s lets the repeat through.
    const size_t rows = probabilities.dim(0), steps = probabilities.dim(1), width = probabilities.dim(2);
    std::vector<std::string> texts(rows);
    for (size_t r = 0; r < rows; ++r) {
        size_t previous = 0;
        for (size_t t = 0; t < steps; ++t) {
            // Step t of row r starts at (r*steps + t)*width in the flat row-major data. For
            // example, with 40 steps of 6625 classes, row 1 step 2 begins at 42*6625.
            const float* step = probabilities.data().data() + (r * steps + t) * width;
            // max_element returns the first of equal maxima, so a tie goes to the lower class
            // index.
            const auto best = static_cast<size_t>(std::max_element(step, step + width) - step);
            // dictionary.at throws when best is past the dictionary's end, so a class axis wider
            // than the dictionary fails loudly instead of being skipped.
            if (best != 0 && best != previous) texts[r] += dictionary.at(best);
            previous = best;
        }
    }
    return texts;
}

// Each field accumulates over every compared element. Each test then checks only the fields whose
// thresholds suit its model.
struct Differences {
    double max_abs = 0;
    double mean_abs = 0;
    double max_log = 0;    // |d log p| over every element
    double max_logit = 0;  // |d logit p| where the reference p is in [1e-4, 1 - 1e-4]
    size_t flips = 0;      // elements on different sides of 0.3
    size_t relative_misses = 0;  // |dp| > 1e-6 + 0.05 p_ref
};

Differences compare(const NdArray& got, const rtt::NpyArray& want) {
    Differences d;
    EXPECT_EQ(got.size(), want.values.size());
    // Only the common prefix is walked, so a size mismatch is reported once by the expectation
    // above.
    const size_t n = std::min(got.size(), want.values.size());
    for (size_t i = 0; i < n; ++i) {
        const double p = got.data()[i], q = want.values[i];
        const double abs = std::abs(p - q);
        d.max_abs = std::max(d.max_abs, abs);
        // Each |p - q| is divided by n as it is added, so after the loop this field holds the
        // average over the n compared elements.
        d.mean_abs += abs / static_cast<double>(n);
        d.max_log = std::max(d.max_log, std::abs(std::log(p) - std::log(q)));
        // The logit is taken only where the reference stays away from 0 and 1. For example, q =
        // 0.5 and p = 0.51 give |log(0.51/0.49) - 0| ≈ 0.04.
        if (q >= 1e-4 && q <= 1 - 1e-4) {
            d.max_logit = std::max(d.max_logit, std::abs(std::log(p / (1 - p)) - std::log(q / (1 - q))));
        }
        // The bool adds 1 exactly when one of the pair lies above 0.3 and the other does not.
        d.flips += (p > 0.3) != (q > 0.3);
        // The allowed gap grows with the reference. At q = 0.5 it is 0.025001, so p = 0.52 passes
        // and p = 0.53 counts as a miss; at q = 0 only 1e-6 is allowed.
        d.relative_misses += abs > 1e-6 + 0.05 * q;
    }
    return d;
}

// Splits the flat values into rows of `width` and returns each row's first maximal index, dropping
// a trailing part shorter than width. Example: {1,3,3,0,2,1} with width 3 gives {1,1}.
std::vector<size_t> argmax_rows(std::span<const float> values, size_t width) {
    std::vector<size_t> best;
    for (size_t start = 0; start + width <= values.size(); start += width) {
        best.push_back(static_cast<size_t>(std::max_element(values.begin() + start, values.begin() + start + width) -
                                           (values.begin() + start)));
    }
    return best;
}

// Runs `runner` on `input` of `shape` and checks the output's shape against the reference's.
NdArray run_against(ModelRunner& runner, std::vector<size_t> shape, std::vector<float> input,
                    const rtt::NpyArray& reference) {
    // The dereference needs input.size() to equal the product of shape. On a failed run an empty
    // NdArray is returned, so the caller's compare then reports the size difference.
    auto output = runner.run(*NdArray::from_shape_vec(std::move(shape), std::move(input)));
    EXPECT_TRUE(output.ok()) << output.error().debug_string();
    if (!output.ok()) return {};
    // The reference dims are copied into a size_t vector so they compare directly with
    // NdArray::shape().
    const std::vector<size_t> expected(reference.dims.begin(), reference.dims.end());
    EXPECT_EQ(output->shape(), expected);
    return std::move(output).value();
}

rtt::NpyArray reference(const std::string& name) {
    // A missing or unreadable file is reported here and yields an empty NpyArray, whose size then
    // fails the compare expectations.
    std::optional<rtt::NpyArray> array = rtt::read_npy(kGolden + name);
    EXPECT_TRUE(array.has_value()) << name;
    return array.value_or(rtt::NpyArray{});
}

std::unique_ptr<ModelRunner> load(const std::string& model) {
    auto runner = ModelRunner::load(kModels + model);
    // EXPECT here only records the failure; returning nullptr lets each TEST stop at its own
    // ASSERT_NE, since a fatal assertion in a helper would only leave the helper.
    EXPECT_TRUE(runner.ok()) << runner.error().debug_string();
    return runner.ok() ? std::move(runner).value() : nullptr;
}

TEST(ModelRunnerGolden, Detection) {
    auto runner = load("det.mnn");
    ASSERT_NE(runner, nullptr);

    const rtt::NpyArray text_ref = reference("det_736x736_text.output.npy");
    // det_input turns the text image into the 1x3x736x736 input matching the shape given here.
    const NdArray text = run_against(*runner, {1, 3, 736, 736}, rtt::det_input(pngs({"det_736x736_text.png"})[0]), text_ref);
    const Differences t = compare(text, text_ref);
    EXPECT_LE(t.max_abs, 5e-3);
    EXPECT_LE(t.mean_abs, 1e-5);
    // Flips may number at most one per ten thousand output elements, so a few values lying right
    // at 0.3 may land on different sides.
    EXPECT_LE(static_cast<double>(t.flips), 1e-4 * static_cast<double>(text.size()));
    EXPECT_LE(t.max_logit, 0.1);

    const rtt::NpyArray noise_ref = reference("det_960x640_random.output.npy");
    // The input is 3*960*640 = 1,843,200 uniform values between -1 and 1 from a fixed seed, so
    // every run feeds the same data.
    const NdArray noise = run_against(*runner, {1, 3, 960, 640},
                                      rtt::numpy_uniform_floats(20240814, -1.0, 1.0, size_t{3} * 960 * 640), noise_ref);
    // The random input gets only the relative check: every element must lie within 1e-6 + 5% of
    // its reference value.
    EXPECT_EQ(compare(noise, noise_ref).relative_misses, 0u);
}

TEST(ModelRunnerGolden, RecognitionDecodesTheRenderedLines) {
    struct Case {
        const char* stem;
        int width;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"rec_1x48x320", 320, {"Quick brown fox 42"}},
        {"rec_6x48x320", 320,
         {"Hello, World! 2024", "识别中文文本", "Invoice No. 00731", "价格：128.50元", "OCR", "user@example.com"}},
        {"rec_2x48x160", 160, {"MNN 3.6", "深度学习"}},
    };
    auto runner = load("rec.mnn");
    ASSERT_NE(runner, nullptr);
    const std::vector<std::string> dictionary = classes();
    // 6625 counts the blank, the dictionary's lines and the space. It must equal the class axis
    // width that argmax_rows splits by below.
    ASSERT_EQ(dictionary.size(), 6625u);

    // Batches of 1, 6 and 2 lines at widths 320 and 160 go through one runner in turn. The second
    // and third cases therefore come after a change of input shape.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        const auto lines = static_cast<size_t>(c.texts.size());
        const rtt::NpyArray ref = reference(std::string(c.stem) + ".output.npy");
        const NdArray output = run_against(*runner, {lines, 3, 48, static_cast<size_t>(c.width)},
                                           rtt::rec_input(pngs(numbered(c.stem, static_cast<int>(lines))), c.width), ref);
        // ctc_greedy reads three dimensions without checking, so the rank is asserted before
        // decoding.
        ASSERT_EQ(output.ndim(), 3u);
        const Differences d = compare(output, ref);
        EXPECT_LE(d.max_abs, 1e-4);
        EXPECT_LE(d.max_log, 2e-3);
        // The best class at every time step is compared with the reference's before the strings,
        // so a divergence shows at its step and not only in the decoded text.
        EXPECT_EQ(argmax_rows(output.data(), 6625), argmax_rows(ref.values, 6625));
        EXPECT_EQ(ctc_greedy(output, dictionary), c.texts);
    }
}

TEST(ModelRunnerGolden, OrientationClassifier) {
    auto runner = load("cls.mnn");
    ASSERT_NE(runner, nullptr);
    struct Case {
        const char* output;
        int images;
        std::vector<size_t> classes;
    };
    // Both cases read the cls_2x48x192 images. The one-image case takes only .0.png, so its
    // expected class 0 agrees with the first entry of the two-image case.
    const Case cases[] = {{"cls_1x48x192.output.npy", 1, {0}}, {"cls_2x48x192.output.npy", 2, {0, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const rtt::NpyArray ref = reference(c.output);
        const NdArray output = run_against(*runner, {static_cast<size_t>(c.images), 3, 48, 192},
                                           rtt::cls_input(pngs(numbered("cls_2x48x192", c.images))), ref);
        const Differences d = compare(output, ref);
        EXPECT_LE(d.max_abs, 1e-5);
        EXPECT_LE(d.max_log, 1e-3);
        // Each image has two output classes, and the row argmax is the predicted class for that
        // image.
        EXPECT_EQ(argmax_rows(output.data(), 2), c.classes);
    }
}

} // namespace
} // namespace vorx
