// The tensor operations over the fake flat functions: error values and their texts, shapes,
// host data views (including the ones a malformed model could produce) and host tensor lifetimes.
#include "mnn/tensor_ops.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "fake_mnn.hpp"

namespace vorx {
namespace {

// A fake model spec changed by `edit`.
template <class Edit> fake_mnn::ModelSpec spec_with(Edit edit) {
    // Starts from the default spec, so each test sets only the fields it depends on. The edit
    // receives the spec by reference.
    fake_mnn::ModelSpec spec;
    edit(spec);
    return spec;
}

// One loaded fake model with its session.
struct FakeSession {
    // Installs the spec under the same name the interpreter then loads, so the fake serves this
    // spec. The schedule asks for forward type 0, one thread and no backend record.
    explicit FakeSession(fake_mnn::ModelSpec spec = {}) {
        calls = fake_mnn::install("tensor-ops", std::move(spec));
        interpreter = MNN_Interpreter_createFromFile("tensor-ops");
        const MNN_ScheduleConfig config{0, 1, nullptr};
        session = MNN_Interpreter_createSession(interpreter, &config);
    }
    // The interpreter is destroyed before the fake is reset, so its teardown still runs against
    // the installed spec.
    ~FakeSession() {
        MNN_Interpreter_destroy(interpreter);
        fake_mnn::reset();
    }
    std::shared_ptr<fake_mnn::Calls> calls;
    MNN_Interpreter* interpreter = nullptr;
    MNN_Session* session = nullptr;
};

TEST(RunSession, NonZeroCodesBecomeSessionRunErrors) {
    struct Case {
        int32_t code;
        const char* message;  // null: success
    };
    // INT32_MIN checks that the message prints the full signed value, -2147483648, rather than
    // negating or overflowing it.
    const Case cases[] = {{0, nullptr}, {3, "Error code: 3"}, {-2, "Error code: -2"}, {INT32_MIN, "Error code: -2147483648"}};
    for (const Case& c : cases) {
        // A new fake for each case, so one case's run_code cannot carry over into the next.
        FakeSession fake(spec_with([&](auto& spec) { spec.run_code = c.code; }));
        const auto result = run_session(fake.interpreter, fake.session);
        if (c.message == nullptr) {
            EXPECT_TRUE(result.ok());
            continue;
        }
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), (MnnError{MnnError::Kind::SessionRun, c.message}));
    }
}

TEST(RunSession, ErrorTexts) {
    FakeSession fake(spec_with([](auto& spec) { spec.run_code = 3; }));
    const auto result = run_session(fake.interpreter, fake.session);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().to_string(), "Failed to run session: Error code: 3");
    EXPECT_EQ(result.error().debug_string(), R"(SessionRun("Error code: 3"))");
}

TEST(SessionLookup, FindsTensorsByName) {
    // The inputs are listed as x then a, and a is looked up first, so a correct result cannot rest
    // on declaration or lookup order. The output y is found without being listed here, so it comes
    // from the default spec.
    FakeSession fake(spec_with([](auto& spec) { spec.inputs = {"x", "a"}; }));
    const auto a = get_session_input(fake.interpreter, fake.session, "a");
    const auto x = get_session_input(fake.interpreter, fake.session, "x");
    const auto y = get_session_output(fake.interpreter, fake.session, "y");
    ASSERT_TRUE(a.ok() && x.ok() && y.ok());
    EXPECT_NE(*a, *x);
    // The wrapper hands back the same pointer the flat function returns.
    EXPECT_EQ(*a, MNN_Interpreter_getSessionInput(fake.interpreter, fake.session, "a"));
    EXPECT_EQ(*y, MNN_Interpreter_getSessionOutput(fake.interpreter, fake.session, "y"));
}

TEST(SessionLookup, MissingAndInvalidNamesGiveTensorAccess) {
    FakeSession fake;
    struct Case {
        bool output;
        std::string name;
        const char* message;
    };
    // Misses are reported per direction: output misses say "Output tensor", input misses just
    // "Tensor". A name holding a nul byte is reported with the index of its first nul rather than
    // as not found. For example, a, nul, b gives position 1.
    const Case cases[] = {
        {false, "nope", "Tensor 'nope' not found"},
        {true, "nope", "Output tensor 'nope' not found"},
        {false, "y", "Tensor 'y' not found"},  // an output is not an input
        {true, "x", "Output tensor 'x' not found"},
        {false, "", "Tensor '' not found"},
        {false, std::string("a\0b", 3), "Invalid name: nul byte found in provided data at position: 1"},
        {true, std::string("\0", 1), "Invalid name: nul byte found in provided data at position: 0"},
    };
    for (const Case& c : cases) {
        const auto result = c.output ? get_session_output(fake.interpreter, fake.session, c.name)
                                     : get_session_input(fake.interpreter, fake.session, c.name);
        ASSERT_FALSE(result.ok()) << c.message;
        EXPECT_EQ(result.error(), (MnnError{MnnError::Kind::TensorAccess, c.message}));
        EXPECT_EQ(result.error().to_string(), std::string("Failed to get tensor: ") + c.message);
    }
}

TEST(HostCopies, FailuresBecomeTensorCopyErrors) {
    // Both copy directions fail in this spec. The same pair of tensors serves both calls, and each
    // message names its own direction.
    FakeSession failing(spec_with([](auto& spec) { spec.copy_in_fails = spec.copy_out_fails = true; }));
    MNN_Tensor* input = *get_session_input(failing.interpreter, failing.session, "x");
    const int32_t dims[] = {1, 1, 1, 1};
    // A single float is enough, since both copies fail.
    const HostTensor host = create_host_tensor(dims);

    const auto in = copy_from_host_tensor(input, host.get());
    ASSERT_FALSE(in.ok());
    EXPECT_EQ(in.error().to_string(), "Failed to copy tensor data: Failed to copy from host tensor");
    const auto out = copy_to_host_tensor(input, host.get());
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().debug_string(), R"(TensorCopy("Failed to copy to host tensor"))");
}

TEST(HostCopies, DataTravelsBothWays) {
    FakeSession fake;
    MNN_Tensor* input = *get_session_input(fake.interpreter, fake.session, "x");
    const int32_t dims[] = {1, 2, 1, 2};
    // Resizes the session input to 1x2x1x2, four floats, to match the host tensor before copying
    // into it.
    MNN_Interpreter_resizeTensor(fake.interpreter, input, dims, 4);
    const HostTensor host = create_host_tensor(dims);
    const std::span<float> buffer = tensor_host_buffer(host.get());
    ASSERT_EQ(buffer.size(), 4u);
    // Gives 0.5, 1.5, 2.5, 3.5: distinct values, so a reordered copy would show.
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = 0.5f + static_cast<float>(i);

    ASSERT_TRUE(copy_from_host_tensor(input, host.get()).ok());
    // fed_data records what the fake input received from the host tensor.
    EXPECT_EQ(fake.calls->fed_data, (std::vector<float>{0.5f, 1.5f, 2.5f, 3.5f}));

    const HostTensor back = create_host_tensor(dims);
    ASSERT_TRUE(copy_to_host_tensor(input, back.get()).ok());
    const std::span<const float> data = tensor_host_data(back.get());
    // A second, fresh host tensor reads the values back, so the round trip must return the same
    // four floats.
    EXPECT_EQ(std::vector<float>(data.begin(), data.end()), fake.calls->fed_data);
}

TEST(TensorShape, CopiesTheDimensions) {
    const int32_t dims[] = {1, 3, 48, 320};
    const HostTensor tensor = create_host_tensor(dims);
    // An empty dimension list gives a tensor whose shape is the empty vector.
    const HostTensor scalar = create_host_tensor({});
    EXPECT_EQ(tensor_shape(tensor.get()), (std::vector<int32_t>{1, 3, 48, 320}));
    EXPECT_TRUE(tensor_shape(scalar.get()).empty());
    // The copy outlives the flat function's storage, which the next call overwrites.
    const std::vector<int32_t> first = tensor_shape(tensor.get());
    (void)tensor_shape(scalar.get());
    EXPECT_EQ(first.size(), 4u);
}

TEST(TensorHostData, ViewCoversTheDimensionsOrNothing) {
    struct Case {
        std::vector<int32_t> dims;
        size_t allocated;
        size_t expected;
    };
    // A view covers the product of the dimensions only when there is at least one dimension, every
    // dimension is positive and the byte count fits. Otherwise it is empty even though host memory
    // exists. For example, 1x3x48x320 gives 46080 floats, but a zero, a negative, or a product too
    // large yields 0.
    const Case cases[] = {
        {{2, 3}, 6, 6},
        {{1, 3, 48, 320}, 46080, 46080},
        {{}, 1, 0},                    // no dimensions: a scalar is not an array element here
        {{1, 0, 5}, 1, 0},             // a zero dimension, though the host pointer is set
        {{2, -3}, 6, 0},               // negative: a malformed model
        {{-2, -3}, 6, 0},              // negatives whose product is positive
        {{INT32_MAX, INT32_MAX}, 1, 0},  // more bytes than an address space holds
        {{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, 1, 0},  // the product overflows
    };
    for (const Case& c : cases) {
        // allocated sets how much host memory the fake provides, so even the cases that must give
        // an empty view have a non-null host pointer, as the next line checks.
        MNN_Tensor* tensor = fake_mnn::make_tensor(c.dims, c.allocated);
        ASSERT_NE(MNN_Tensor_getHost(tensor), nullptr);
        const std::span<const float> view = tensor_host_data(tensor);
        EXPECT_EQ(view.size(), c.expected) << ::testing::PrintToString(c.dims);
        // An empty view's data pointer is not specified, so only a non-empty view is compared with
        // the host pointer.
        if (!view.empty()) {
            EXPECT_EQ(view.data(), MNN_Tensor_getHost(tensor));
        }
        MNN_Tensor_destroy(tensor);
    }
}

TEST(TensorHostData, NoHostMemoryGivesAnEmptyView) {
    // With nothing allocated there is no host memory, so the view is empty whatever the 2x2 shape
    // says.
    MNN_Tensor* tensor = fake_mnn::make_tensor({2, 2}, 0);
    EXPECT_TRUE(tensor_host_data(tensor).empty());
    MNN_Tensor_destroy(tensor);
}

TEST(CreateHostTensor, IsReleasedWithItsOwner) {
    // Counts are compared with the number at the start rather than with zero, so the check holds
    // whatever else is alive.
    const int before = fake_mnn::live_host_tensors();
    {
        const int32_t dims[] = {1, 3, 8, 8};
        const HostTensor tensor = create_host_tensor(dims);
        EXPECT_EQ(fake_mnn::live_host_tensors(), before + 1);
        // 1x3x8x8 gives 192 floats.
        EXPECT_EQ(tensor_host_data(tensor.get()).size(), 192u);
    }
    // Leaving the scope destroys the HostTensor, and with it the fake's host tensor.
    EXPECT_EQ(fake_mnn::live_host_tensors(), before);
}

TEST(CreateHostTensorDeathTest, MnnFailingToMakeItStopsTheProcess) {
    // The fake, like MNN, makes no tensor of a negative extent.
    const int32_t dims[] = {1, -1};
    // create_host_tensor returns no error value. A failed creation ends the process with this
    // message, which EXPECT_DEATH matches in a child process.
    EXPECT_DEATH((void)create_host_tensor(dims), "Failed to create host tensor");
}

} // namespace
} // namespace vorx
