// ModelRunner over the built-in runtime, with tiny models built in memory: which input gets the
// data and which output comes back, outputs without dimensions or with a zero one, models the
// runner cannot use, and a runner kept across changing shapes.
#include "engine/model_runner.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/model_builder.hpp"

namespace vorx {
namespace {

using rt::testing::ModelBuilder;
namespace binary_op = rt::testing::binary_op;

// ModelRunner::load takes a path, so the built bytes are written to a file under the gtest
// temporary directory first. Any failure returns nullptr so the test stops at its ASSERT_NE.
std::unique_ptr<ModelRunner> load_model(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = ::testing::TempDir() + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr) << path;
    if (file == nullptr) return nullptr;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    auto runner = ModelRunner::load(path);
    EXPECT_TRUE(runner.ok()) << name;
    return runner.ok() ? std::move(runner).value() : nullptr;
}

NdArray array(std::vector<size_t> shape, std::vector<float> data) {
    // The result is dereferenced without a check, so shape and data length must agree, for example
    // {1,1,2,2} with four values.
    return *NdArray::from_shape_vec(std::move(shape), std::move(data));
}

std::vector<float> values(const NdArray& a) { return {a.data().begin(), a.data().end()}; }

// y = x * 2 with an input x of the declared `dims` (-1: set by the resize).
std::vector<uint8_t> doubling_model(std::vector<int32_t> dims) {
    ModelBuilder b;
    b.input("x", std::move(dims));
    // Empty dims make "two" a scalar, which the multiply applies to every element of x.
    b.constant("two", {}, {2.0f});
    b.binary("y", binary_op::kMul, "x", "two");
    b.output("y");
    return b.finish();
}

TEST(ModelRunnerRuntime, FeedsInputAAndReturnsOutputB) {
    // Inputs x and a, outputs y = x * 2 and b = a + 1: by name order a and b come first.
    ModelBuilder b;
    b.input("x", {1, 1, 2, 2});
    b.input("a", {1, 1, 2, 2});
    b.constant("one", {}, {1.0f});
    b.constant("two", {}, {2.0f});
    b.binary("y", binary_op::kMul, "x", "two");
    b.binary("b", binary_op::kAdd, "a", "one");
    b.output("y");
    b.output("b");
    auto runner = load_model("x-a-y-b.mnn", b.finish());
    ASSERT_NE(runner, nullptr);

    // 0..3 fed to a gives b = 1..4. Had x received it, y would be 0, 2, 4, 6, so the values show
    // which input was fed and which output returned.
    const auto output = runner->run(array({1, 1, 2, 2}, {0.0f, 1.0f, 2.0f, 3.0f}));
    ASSERT_TRUE(output.ok()) << output.error().debug_string();
    EXPECT_EQ(runner->input_name(), "a");
    EXPECT_EQ(runner->output_name(), "b");
    EXPECT_EQ(output->shape(), (std::vector<size_t>{1, 1, 2, 2}));
    EXPECT_EQ(values(*output), (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));
}

TEST(ModelRunnerRuntime, FollowsTheInputShapeFromRunToRun) {
    auto runner = load_model("double.mnn", doubling_model({1, 3, -1, -1}));
    ASSERT_NE(runner, nullptr);

    // The repeated first shape runs without a new size. The third changes the batch and swaps
    // height and width, and the last shrinks to 1x1 through the same runner.
    const std::vector<std::vector<size_t>> shapes = {{1, 3, 4, 2}, {1, 3, 4, 2}, {2, 3, 2, 4}, {1, 3, 1, 1}};
    for (const auto& shape : shapes) {
        const size_t n = shape[0] * shape[1] * shape[2] * shape[3];
        std::vector<float> data(n);
        // Values step by 1 from -3.5, so negatives and halves are included. Doubling them stays
        // exact in float, which lets EXPECT_EQ compare without a tolerance.
        for (size_t i = 0; i < n; ++i) data[i] = static_cast<float>(i) - 3.5f;
        const auto output = runner->run(array(shape, data));
        ASSERT_TRUE(output.ok()) << output.error().debug_string();
        EXPECT_EQ(output->shape(), shape);
        for (float& v : data) v *= 2.0f;
        EXPECT_EQ(values(*output), data);
    }
}

TEST(ModelRunnerRuntime, ZeroDimensionGivesAnEmptyArray) {
    auto runner = load_model("zero.mnn", doubling_model({1, 1, -1, -1}));
    ASSERT_NE(runner, nullptr);
    // A height of 0 comes with no data at all. The output keeps the zero extent rather than
    // failing.
    const auto output = runner->run(array({1, 1, 0, 4}, {}));
    ASSERT_TRUE(output.ok()) << output.error().debug_string();
    EXPECT_EQ(output->shape(), (std::vector<size_t>{1, 1, 0, 4}));
    EXPECT_EQ(output->size(), 0u);
}

TEST(ModelRunnerRuntime, OutputWithoutDimensionsIsAShapeError) {
    ModelBuilder b;
    b.input("x", {1, 1, 1, 1});
    // Output c ignores x and is a scalar constant, so the load succeeds and only the run meets an
    // output without dimensions.
    b.constant("c", {}, {1.0f});
    b.output("c");
    auto runner = load_model("scalar.mnn", b.finish());
    ASSERT_NE(runner, nullptr);
    const auto output = runner->run(array({1, 1, 1, 1}, {5.0f}));
    ASSERT_FALSE(output.ok());
    EXPECT_EQ(output.error(), OcrError(ShapeError{ShapeError::Kind::IncompatibleShape}));
}

TEST(ModelRunnerRuntime, ModelWithoutInputCannotRun) {
    ModelBuilder b;
    // The model loads even with no input declared; the missing input is found only when a run
    // looks for the tensor.
    b.constant("c", {1}, {1.0f});
    b.output("c");
    auto runner = load_model("no-input.mnn", b.finish());
    ASSERT_NE(runner, nullptr);
    const auto output = runner->run(array({1, 1, 1, 1}, {5.0f}));
    ASSERT_FALSE(output.ok());
    EXPECT_EQ(output.error().to_string(), "MNN error: Failed to get tensor: Model has no input tensor");
}

TEST(ModelRunnerRuntime, FilesThatAreNoModelsDoNotLoad) {
    // A FIFO without a writer must not hold the load.
    const std::string fifo = ::testing::TempDir() + "runner-fifo.mnn";
    // Clears a FIFO left by an earlier run, since mkfifo fails on an existing path.
    std::remove(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // An absent file, a text file, a directory and the FIFO all fail with the same interpreter
    // creation error.
    for (const std::string& path : {::testing::TempDir() + "absent.mnn", std::string(VORX_MODELS_DIR) + "/ppocr_keys_v1.txt",
                                    std::string(VORX_MODELS_DIR), fifo}) {
        const auto runner = ModelRunner::load(path);
        ASSERT_FALSE(runner.ok()) << path;
        EXPECT_EQ(runner.error().debug_string(), R"(InterpreterCreation("Failed to create interpreter"))");
    }
    std::remove(fifo.c_str());
}

} // namespace
} // namespace vorx
