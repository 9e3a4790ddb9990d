// ModelRunner over the fake flat MNN functions: loading, session creation from the environment
// and its retry, name selection, resizing only on a new shape, the data path in and out, the
// output array's shape errors, and the fatal stops of a broken caller.
#include "engine/model_runner.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <numeric>

#include "fake_mnn.hpp"

namespace vorx {
namespace {

// The name under which fake_mnn::install registers each spec, and the path every fixture load
// passes to ModelRunner::load.
constexpr const char* kModel = "fake.mnn";

// The variables the runner reads when it creates a session. ScopedEnvironment clears and restores
// exactly these.
const char* const kVariables[] = {"VORX_BACKEND", "VORX_NUM_THREADS", "VORX_PRECISION", "VORX_POWER"};

// Clears the VORX_* variables for one test and restores them afterwards.
class ScopedEnvironment {
public:
    // Each value is copied into a std::string before unsetenv, since a pointer from getenv need
    // not stay valid once the environment changes.
    ScopedEnvironment() {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
    }
    // Puts back every saved value and unsets the ones that were unset, so a set() made in one test
    // does not reach the next.
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name, value->c_str(), 1);
            } else {
                ::unsetenv(name);
            }
        }
    }
    void set(const char* name, const char* value) { ::setenv(name, value, 1); }

private:
    // The names point into kVariables, whose string literals outlive every instance.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

NdArray counting_array(std::vector<size_t> shape) {
    // Fills 0, 1, 2, … over the product of the dims. {1,3,4,4} gives 48 values, 0 to 47, and an
    // empty shape gives one element.
    const size_t n = std::accumulate(shape.begin(), shape.end(), size_t{1}, std::multiplies<>());
    std::vector<float> data(n);
    std::iota(data.begin(), data.end(), 0.0f);
    return *NdArray::from_shape_vec(std::move(shape), std::move(data));
}

class ModelRunnerTest : public ::testing::Test {
protected:
    // This runs after the test body, so runners created there are gone before the fake is reset.
    // environment_ is destroyed after this body and restores the variables.
    ~ModelRunnerTest() override { fake_mnn::reset(); }

    // `edit` adjusts a default spec before it is installed under kModel. calls_ then holds the
    // fake's counters for this model, and a later load replaces it.
    template <class Edit> std::unique_ptr<ModelRunner> load(Edit edit) {
        fake_mnn::ModelSpec spec;
        edit(spec);
        calls_ = fake_mnn::install(kModel, std::move(spec));
        auto runner = ModelRunner::load(kModel);
        EXPECT_TRUE(runner.ok());
        return std::move(runner).value();
    }
    std::unique_ptr<ModelRunner> load() {
        return load([](fake_mnn::ModelSpec&) {});
    }

    ScopedEnvironment environment_;
    std::shared_ptr<fake_mnn::Calls> calls_;
};

TEST_F(ModelRunnerTest, LoadingCreatesNoSession) {
    auto runner = load();
    // The fake is loaded once with no session attempt; the session and the names wait for the
    // first run.
    EXPECT_EQ(calls_->loads, 1);
    EXPECT_TRUE(calls_->session_attempts.empty());
    EXPECT_FALSE(runner->has_session());
    EXPECT_FALSE(runner->input_name() || runner->output_name() || runner->last_input_shape());
}

TEST_F(ModelRunnerTest, LoadingFailures) {
    struct Case {
        std::string path;
        const char* message;
    };
    // The nul case is built with length 3, since a plain literal would end at the nul. Position 1
    // in its message is that byte's index in "a\0b".
    const Case cases[] = {
        {"missing.mnn", "Failed to create interpreter"},
        {"", "Failed to create interpreter"},
        {"bad\xFFpath.mnn", "Invalid path"},
        {std::string("a\0b", 3), "Invalid path: nul byte found in provided data at position: 1"},
    };
    for (const Case& c : cases) {
        const auto runner = ModelRunner::load(c.path);
        ASSERT_FALSE(runner.ok()) << c.message;
        EXPECT_EQ(runner.error(), (MnnError{MnnError::Kind::InterpreterCreation, c.message}));
        // to_string puts the kind's text in front of the stored message.
        EXPECT_EQ(runner.error().to_string(), std::string("Failed to create interpreter: ") + c.message);
    }
}

TEST_F(ModelRunnerTest, WhatIsNotARegularFileNeverReachesMnn) {
    // Opening a FIFO without a writer would wait for one for ever.
    const std::string dir = ::testing::TempDir() + "runner-not-regular";
    // Removes a directory left by an earlier run, so create_directory and mkfifo start clean.
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    const std::string fifo = dir + "/det.mnn";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, dir}) {
        // A fake is installed under each path, so loads staying at 0 shows the path was turned
        // away before any MNN call.
        const std::shared_ptr<fake_mnn::Calls> calls = fake_mnn::install(path);
        const auto runner = ModelRunner::load(path);
        ASSERT_FALSE(runner.ok()) << path;
        EXPECT_EQ(runner.error(), (MnnError{MnnError::Kind::InterpreterCreation, "Failed to create interpreter"}));
        EXPECT_EQ(calls->loads, 0) << path;
    }
    std::filesystem::remove_all(dir);
}

TEST_F(ModelRunnerTest, FirstRunCreatesTheSessionFromTheEnvironment) {
    environment_.set("VORX_BACKEND", "opencl");
    environment_.set("VORX_NUM_THREADS", "2");
    environment_.set("VORX_PRECISION", "low");
    environment_.set("VORX_POWER", "normal");
    auto runner = load();
    ASSERT_TRUE(runner->run(counting_array({1, 3, 4, 4})).ok());
    ASSERT_EQ(calls_->session_attempts.size(), 1u);
    // opencl maps to forward type 3, "low" precision to 2 and "normal" power to 0, as in the
    // session_settings table. memory has no variable and stays 0.
    const fake_mnn::Schedule& schedule = calls_->session_attempts[0];
    EXPECT_EQ(schedule.forward_type, 3);
    EXPECT_EQ(schedule.num_threads, 2);
    EXPECT_TRUE(schedule.has_backend);
    EXPECT_EQ(schedule.precision, 2);
    EXPECT_EQ(schedule.power, 0);
    EXPECT_EQ(schedule.memory, 0);

    // Later changes of the environment do not reach a runner that has its session.
    environment_.set("VORX_BACKEND", "cpu");
    environment_.set("VORX_NUM_THREADS", "1");
    ASSERT_TRUE(runner->run(counting_array({1, 3, 4, 4})).ok());
    // Still one attempt, because the settings are read only when a session is created.
    EXPECT_EQ(calls_->session_attempts.size(), 1u);
    EXPECT_TRUE(runner->has_session());
}

TEST_F(ModelRunnerTest, UnsetEnvironmentGivesTheDefaults) {
    auto runner = load();
    ASSERT_TRUE(runner->run(counting_array({1, 3, 4, 4})).ok());
    ASSERT_EQ(calls_->session_attempts.size(), 1u);
    const fake_mnn::Schedule& schedule = calls_->session_attempts[0];
    EXPECT_EQ(schedule.forward_type, 4);
    EXPECT_EQ(schedule.num_threads, 4);
    EXPECT_EQ(schedule.precision, 1);
    EXPECT_EQ(schedule.power, 1);
}

TEST_F(ModelRunnerTest, FailedSessionCreationIsRetriedByTheNextRun) {
    // failed_sessions = 1 makes only the first creation fail.
    auto runner = load([](auto& spec) { spec.failed_sessions = 1; });
    const auto first = runner->run(counting_array({1, 3, 4, 4}));
    ASSERT_FALSE(first.ok());
    EXPECT_EQ(first.error(), OcrError(MnnError{MnnError::Kind::SessionCreation, "Failed to create session"}));
    EXPECT_EQ(first.error().to_string(), "MNN error: Failed to create session: Failed to create session");
    EXPECT_FALSE(runner->has_session());
    // Nothing is resized before a session exists.
    EXPECT_TRUE(calls_->resized_dims.empty());

    // The retry reads the environment again.
    environment_.set("VORX_NUM_THREADS", "8");
    ASSERT_TRUE(runner->run(counting_array({1, 3, 4, 4})).ok());
    ASSERT_EQ(calls_->session_attempts.size(), 2u);
    // The first attempt, made with nothing set, used the default thread count of 4.
    EXPECT_EQ(calls_->session_attempts[0].num_threads, 4);
    EXPECT_EQ(calls_->session_attempts[1].num_threads, 8);
    EXPECT_TRUE(runner->has_session());
}

TEST_F(ModelRunnerTest, ResizesOnlyWhenTheShapeChanges) {
    auto runner = load();
    // Only the last shape is remembered. The repeat is skipped, but the fourth run returns to a
    // shape seen two runs earlier and is resized again: 3 resizes for 4 runs.
    const std::vector<std::vector<size_t>> shapes = {
        {1, 3, 960, 736}, {1, 3, 960, 736}, {1, 3, 736, 960}, {1, 3, 960, 736}};
    for (const auto& shape : shapes) ASSERT_TRUE(runner->run(counting_array(shape)).ok());
    EXPECT_EQ(calls_->resized_dims, (std::vector<std::vector<int32_t>>{
                                        {1, 3, 960, 736}, {1, 3, 736, 960}, {1, 3, 960, 736}}));
    EXPECT_EQ(calls_->session_resizes, 3);
    EXPECT_EQ(calls_->runs, 4);
    EXPECT_EQ(runner->last_input_shape(), (ModelRunner::Shape4{1, 3, 960, 736}));
}

TEST_F(ModelRunnerTest, DimensionsAfterTheFourthDoNotTakePartInTheShape) {
    auto runner = load();
    // Only the first four dims form the resize shape, so {1,1,2,2,1} resizes to {1,1,2,2} and the
    // next run needs no resize. Both arrays hold four elements.
    ASSERT_TRUE(runner->run(counting_array({1, 1, 2, 2, 1})).ok());
    ASSERT_TRUE(runner->run(counting_array({1, 1, 2, 2})).ok());
    EXPECT_EQ(calls_->resized_dims, (std::vector<std::vector<int32_t>>{{1, 1, 2, 2}}));
}

TEST_F(ModelRunnerTest, FeedsTheFirstInputAndReturnsTheFirstOutputByName) {
    // Byte order puts a before x and b before y. The per-output bases tell y's data from b's, so a
    // first value of 200 shows b came back.
    auto runner = load([](auto& spec) {
        spec.inputs = {"x", "a"};
        spec.outputs = {"y", "b"};
        spec.output_base = {{"y", 100.0f}, {"b", 200.0f}};
    });
    const NdArray input = counting_array({1, 2, 2, 2});
    const auto output = runner->run(input);
    ASSERT_TRUE(output.ok());
    EXPECT_EQ(runner->input_name(), "a");
    EXPECT_EQ(runner->output_name(), "b");
    // Only the selected input is resized and given data.
    EXPECT_EQ(calls_->resized_tensors, std::vector<std::string>{"a"});
    EXPECT_EQ(calls_->fed_tensor, "a");
    EXPECT_EQ(calls_->fed_data, std::vector<float>(input.data().begin(), input.data().end()));
    EXPECT_EQ(output->data()[0], 200.0f);
}

TEST_F(ModelRunnerTest, NamesAreOrderedByteWise) {
    auto runner = load([](auto& spec) {
        // Byte order puts uppercase first: "Y" (0x59) precedes "x" (0x78), and "x" precedes "x1"
        // as its prefix. Likewise "Out" precedes "out".
        spec.inputs = {"x1", "x", "Y"};
        spec.outputs = {"out", "Out"};
    });
    ASSERT_TRUE(runner->run(counting_array({1, 1, 1, 1})).ok());
    EXPECT_EQ(runner->input_name(), "Y");
    EXPECT_EQ(runner->output_name(), "Out");
}

TEST_F(ModelRunnerTest, ListingEntriesWithoutNameOrTensorAreSkipped) {
    // The fake lists extra entries lacking a name or a tensor; these are skipped and x and y are
    // selected as usual.
    auto runner = load([](auto& spec) { spec.list_null_entries = true; });
    ASSERT_TRUE(runner->run(counting_array({1, 1, 1, 1})).ok());
    EXPECT_EQ(runner->input_name(), "x");
    EXPECT_EQ(runner->output_name(), "y");
}

TEST_F(ModelRunnerTest, ModelWithoutInputOrOutputCannotRun) {
    struct Case {
        std::vector<std::string> inputs;
        std::vector<std::string> outputs;
        const char* message;
    };
    const Case cases[] = {
        {{}, {"y"}, "Model has no input tensor"},
        {{"x"}, {}, "Model has no output tensor"},
        {{}, {}, "Model has no input tensor"},  // the inputs are examined first
    };
    for (const Case& c : cases) {
        auto runner = load([&](auto& spec) {
            spec.inputs = c.inputs;
            spec.outputs = c.outputs;
        });
        // A second run gets the same error, so a failed lookup leaves nothing behind that a retry
        // could use.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto output = runner->run(counting_array({1, 1, 1, 1}));
            ASSERT_FALSE(output.ok());
            EXPECT_EQ(output.error(), OcrError(MnnError{MnnError::Kind::TensorAccess, c.message}));
        }
        EXPECT_FALSE(runner->input_name() || runner->output_name());
        // Both lookups fail before any session run is attempted.
        EXPECT_EQ(calls_->runs, 0);
    }
}

TEST_F(ModelRunnerTest, OutputKeepsTheTensorsRankAndDimensions) {
    auto runner = load([](auto& spec) {
        // The output dims follow the input's: {2,3,4,16} gives {2, 16/8, 5} = {2,2,5}, which is 20
        // elements.
        spec.output_dims = [](const std::vector<int32_t>& in) {
            return std::vector<int32_t>{in[0], in[3] / 8, 5};
        };
    });
    const auto output = runner->run(counting_array({2, 3, 4, 16}));
    ASSERT_TRUE(output.ok());
    EXPECT_EQ(output->shape(), (std::vector<size_t>{2, 2, 5}));
    // The 20 values are expected as 0 to 19 in order, so the copy out keeps the tensor's element
    // order.
    std::vector<float> expected(20);
    std::iota(expected.begin(), expected.end(), 0.0f);
    EXPECT_EQ(std::vector<float>(output->data().begin(), output->data().end()), expected);
}

TEST_F(ModelRunnerTest, OutputShapeErrors) {
    struct Case {
        std::vector<int32_t> dims;
        ShapeError::Kind kind;
    };
    const Case cases[] = {
        {{}, ShapeError::Kind::IncompatibleShape},        // no dimensions: product 1, no data
        {{1, -1, 5}, ShapeError::Kind::Overflow},         // a negative extent is a huge size
        {{0, -1}, ShapeError::Kind::Overflow},
    };
    for (const Case& c : cases) {
        auto runner = load([&](auto& spec) { spec.output_dims = [&](const auto&) { return c.dims; }; });
        // The live host-tensor count must be the same after the failed run, so the error path
        // leaves no host tensor alive.
        const int host_tensors = fake_mnn::live_host_tensors();
        const auto output = runner->run(counting_array({1, 1, 1, 1}));
        ASSERT_FALSE(output.ok());
        EXPECT_EQ(output.error(), OcrError(ShapeError{c.kind}));
        EXPECT_EQ(fake_mnn::live_host_tensors(), host_tensors);
    }
}

TEST_F(ModelRunnerTest, ShapeErrorTexts) {
    auto runner = load([](auto& spec) { spec.output_dims = [](const auto&) { return std::vector<int32_t>{}; }; });
    const auto output = runner->run(counting_array({1, 1, 1, 1}));
    ASSERT_FALSE(output.ok());
    // The two texts differ only in the wrapper around the same ShapeError description.
    EXPECT_EQ(output.error().to_string(), "Shape error: ShapeError/IncompatibleShape: incompatible shapes");
    EXPECT_EQ(output.error().debug_string(), "ShapeError(ShapeError/IncompatibleShape: incompatible shapes)");
}

TEST_F(ModelRunnerTest, ZeroDimensionGivesAnEmptyArray) {
    auto runner = load([](auto& spec) {
        // A zero extent is a valid empty array, unlike empty dims, which are an IncompatibleShape
        // error.
        spec.output_dims = [](const auto&) { return std::vector<int32_t>{1, 0, 5}; };
    });
    const auto output = runner->run(counting_array({1, 1, 1, 1}));
    ASSERT_TRUE(output.ok());
    EXPECT_EQ(output->shape(), (std::vector<size_t>{1, 0, 5}));
    EXPECT_EQ(output->size(), 0u);
}

TEST_F(ModelRunnerTest, FailedStepsEndTheRunWithTheirError) {
    struct Case {
        void (*edit)(fake_mnn::ModelSpec&);
        const char* debug;
    };
    // Each case fails one step: the session run returns code 3, the copy in fails, or the copy out
    // fails.
    const Case cases[] = {
        {[](fake_mnn::ModelSpec& s) { s.run_code = 3; }, R"(Mnn(SessionRun("Error code: 3")))"},
        {[](fake_mnn::ModelSpec& s) { s.copy_in_fails = true; }, R"(Mnn(TensorCopy("Failed to copy from host tensor")))"},
        {[](fake_mnn::ModelSpec& s) { s.copy_out_fails = true; }, R"(Mnn(TensorCopy("Failed to copy to host tensor")))"},
    };
    for (const Case& c : cases) {
        auto runner = load(c.edit);
        const int host_tensors = fake_mnn::live_host_tensors();
        const auto output = runner->run(counting_array({1, 3, 8, 8}));
        ASSERT_FALSE(output.ok());
        EXPECT_EQ(output.error().debug_string(), c.debug);
        // No host tensor outlives the failed step.
        EXPECT_EQ(fake_mnn::live_host_tensors(), host_tensors);
        // The resize before the failure stands: the same shape again is not resized again.
        EXPECT_EQ(runner->last_input_shape(), (ModelRunner::Shape4{1, 3, 8, 8}));
        (void)runner->run(counting_array({1, 3, 8, 8}));
        // The second run's result is ignored; only the unchanged resize count matters.
        EXPECT_EQ(calls_->resized_dims.size(), 1u);
    }
}

TEST_F(ModelRunnerTest, WaitsForTheOutputOncePerRun) {
    auto runner = load();
    ASSERT_TRUE(runner->run(counting_array({1, 1, 2, 2})).ok());
    ASSERT_TRUE(runner->run(counting_array({1, 1, 2, 2})).ok());
    // There is one wait per run, not one per runner.
    EXPECT_EQ(calls_->waits, 2);
}

TEST_F(ModelRunnerTest, DroppingTheRunnerDestroysTheInterpreter) {
    auto idle = load();
    // calls_ is kept here because the next load replaces it.
    const auto idle_calls = calls_;
    idle.reset();
    // The interpreter is destroyed even when no session was ever created.
    EXPECT_EQ(idle_calls->destroyed, 1);

    auto used = load();
    ASSERT_TRUE(used->run(counting_array({1, 1, 1, 1})).ok());
    used.reset();
    EXPECT_EQ(calls_->destroyed, 1);
}

TEST_F(ModelRunnerTest, WorksThroughTheModelInterface) {
    // The runner converts to unique_ptr<Model>, so run is reached through the base class. The
    // default fake output keeps the input's shape.
    std::unique_ptr<Model> model = load();
    const auto output = model->run(counting_array({1, 2, 3, 4}));
    ASSERT_TRUE(output.ok());
    EXPECT_EQ(output->shape(), (std::vector<size_t>{1, 2, 3, 4}));
}

using ModelRunnerDeathTest = ModelRunnerTest;

TEST_F(ModelRunnerDeathTest, InputOfFewerThanFourDimensionsStopsTheProcess) {
    auto runner = load();
    // Fewer than four dimensions is a caller error that aborts the process instead of returning an
    // error value.
    EXPECT_DEATH((void)runner->run(counting_array({3, 8, 8})), "at least four dimensions");
}

TEST_F(ModelRunnerDeathTest, ElementCountMismatchStopsTheProcess) {
    auto runner = load();
    // The model input takes (1, 1, 2, 2): four elements, against the array's eight.
    EXPECT_DEATH((void)runner->run(counting_array({1, 1, 2, 2, 2})), "Model input holds 4 elements");
}

} // namespace
} // namespace vorx
