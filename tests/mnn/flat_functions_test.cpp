// The flat MNN functions over the built-in runtime, with tiny models built in memory: listing
// order and the lifetimes of the listing storage, element types and dimension counts of new
// tensors, look-ups, copies, and the failures each function reports by its result.
#include "mnn/mnn_c.h"

#include <gtest/gtest.h>

#include <MNN/Tensor.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/model_builder.hpp"

namespace vorx {
namespace {

using rt::testing::ModelBuilder;

// Writes a model file into the test's scratch folder and returns its path.
std::string write_model(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The path is TempDir() followed directly by the name.
    const std::string path = ::testing::TempDir() + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // EXPECT rather than ASSERT lets the function still return the path. A failed write then shows
    // up as a failed load.
    EXPECT_NE(file, nullptr) << path;
    if (file != nullptr) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    return path;
}

// y = x * 2 for every input name given, each input of shape (1, 1, 2, 2); outputs `<input>_out`.
std::vector<uint8_t> doubling_model(const std::vector<std::string>& inputs) {
    ModelBuilder b;
    // The constant has an empty shape, so it is a scalar multiplied against each 1 × 1 × 2 × 2
    // input.
    b.constant("two", {}, {2.0f});
    for (const std::string& name : inputs) {
        b.input(name, {1, 1, 2, 2});
        b.binary(name + "_out", rt::testing::binary_op::kMul, name, "two");
        b.output(name + "_out");
    }
    return b.finish();
}

struct InterpreterDeleter {
    // The interpreter is destroyed when its Loaded goes out of scope. The session gets no separate
    // release here.
    void operator()(MNN_Interpreter* interpreter) const { MNN_Interpreter_destroy(interpreter); }
};
using Interpreter = std::unique_ptr<MNN_Interpreter, InterpreterDeleter>;

// A loaded model and its session.
struct Loaded {
    Interpreter interpreter;
    MNN_Session* session = nullptr;
};

Loaded load(const std::string& name, const std::vector<uint8_t>& bytes) {
    Loaded loaded{Interpreter(MNN_Interpreter_createFromFile(write_model(name, bytes).c_str())), nullptr};
    EXPECT_NE(loaded.interpreter, nullptr) << name;
    // The backend fields are, in order, precision, power and memory, as the settings test names
    // them. The schedule has forward type 0, one thread and this backend.
    const MNN_BackendConfig backend{1, 1, 0};
    const MNN_ScheduleConfig config{0, 1, &backend};
    // No session is attempted when the load failed, so createSession never receives a null
    // interpreter from here.
    if (loaded.interpreter) loaded.session = MNN_Interpreter_createSession(loaded.interpreter.get(), &config);
    EXPECT_NE(loaded.session, nullptr) << name;
    return loaded;
}

std::vector<std::string> names_of(const MNN_TensorInfo* entries, int32_t count) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i) names.emplace_back(entries[i].name);
    return names;
}

// The inputs are declared as x1, x, Y and listed as Y, x, x1. 'Y' (0x59) sorts before 'x' (0x78),
// and "x" sorts before "x1" because it is a prefix.
TEST(FlatInterpreter, ListsInputsAndOutputsInByteOrder) {
    const Loaded model = load("order.mnn", doubling_model({"x1", "x", "Y"}));
    int32_t count = -1;
    const MNN_TensorInfo* inputs = MNN_Interpreter_getSessionInputAll(model.interpreter.get(), model.session, &count);
    ASSERT_NE(inputs, nullptr);
    EXPECT_EQ(names_of(inputs, count), (std::vector<std::string>{"Y", "x", "x1"}));
    // Each listed tensor pointer must be the one the lookup by name returns.
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_EQ(inputs[i].tensor, MNN_Interpreter_getSessionInput(model.interpreter.get(), model.session, inputs[i].name));
    }
    const MNN_TensorInfo* outputs = MNN_Interpreter_getSessionOutputAll(model.interpreter.get(), model.session, &count);
    ASSERT_NE(outputs, nullptr);
    // '1' (0x31) sorts before '_' (0x5F), so x1_out precedes x_out.
    EXPECT_EQ(names_of(outputs, count), (std::vector<std::string>{"Y_out", "x1_out", "x_out"}));
}

// Listings from two models are taken with both pointers held at once, to show that inputs and
// outputs use separate storage.
TEST(FlatInterpreter, EachListingKeepsItsOwnStorage) {
    const Loaded first = load("first.mnn", doubling_model({"a", "b"}));
    const Loaded second = load("second.mnn", doubling_model({"c"}));
    int32_t input_count = 0, output_count = 0;
    const MNN_TensorInfo* inputs = MNN_Interpreter_getSessionInputAll(first.interpreter.get(), first.session, &input_count);
    // An output listing leaves the input listing as it was.
    const MNN_TensorInfo* outputs =
        MNN_Interpreter_getSessionOutputAll(second.interpreter.get(), second.session, &output_count);
    EXPECT_EQ(names_of(inputs, input_count), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(names_of(outputs, output_count), (std::vector<std::string>{"c_out"}));
    // A second input listing replaces the first (whose pointer is not read again).
    inputs = MNN_Interpreter_getSessionInputAll(second.interpreter.get(), second.session, &input_count);
    EXPECT_EQ(names_of(inputs, input_count), (std::vector<std::string>{"c"}));
}

TEST(FlatInterpreter, EmptyListingReturnsNullAndKeepsTheEarlierOne) {
    const Loaded inputs_model = load("with-input.mnn", doubling_model({"x"}));
    ModelBuilder b;
    // This model has only a constant wired to its output, so it has no inputs.
    b.constant("c", {1}, {1.0f});
    b.output("c");
    const Loaded constant_model = load("no-input.mnn", b.finish());

    int32_t count = 0;
    const MNN_TensorInfo* earlier =
        MNN_Interpreter_getSessionInputAll(inputs_model.interpreter.get(), inputs_model.session, &count);
    ASSERT_EQ(count, 1);
    // Starting at −1 shows that the function writes the count even when it returns null.
    int32_t empty_count = -1;
    EXPECT_EQ(MNN_Interpreter_getSessionInputAll(constant_model.interpreter.get(), constant_model.session, &empty_count),
              nullptr);
    EXPECT_EQ(empty_count, 0);
    // The earlier listing is still readable after the empty one.
    EXPECT_STREQ(earlier[0].name, "x");
}

TEST(FlatInterpreter, LooksUpTensorsByName) {
    const Loaded model = load("lookup.mnn", doubling_model({"x"}));
    MNN_Interpreter* interpreter = model.interpreter.get();
    EXPECT_NE(MNN_Interpreter_getSessionInput(interpreter, model.session, "x"), nullptr);
    EXPECT_EQ(MNN_Interpreter_getSessionInput(interpreter, model.session, "nope"), nullptr);
    EXPECT_EQ(MNN_Interpreter_getSessionInput(interpreter, model.session, nullptr), nullptr);
    EXPECT_NE(MNN_Interpreter_getSessionOutput(interpreter, model.session, "x_out"), nullptr);
    // An input name is not found among the outputs.
    EXPECT_EQ(MNN_Interpreter_getSessionOutput(interpreter, model.session, "x"), nullptr);
}

TEST(FlatInterpreter, RunsAModelEndToEnd) {
    const Loaded model = load("run.mnn", doubling_model({"x"}));
    MNN_Interpreter* interpreter = model.interpreter.get();
    MNN_Tensor* input = MNN_Interpreter_getSessionInput(interpreter, model.session, "x");
    // The input is resized to three elements, and the session is resized before any copy. The host
    // tensors reuse these dims, so the element counts match.
    const int32_t dims[] = {1, 1, 1, 3};
    MNN_Interpreter_resizeTensor(interpreter, input, dims, 4);
    MNN_Interpreter_resizeSession(interpreter, model.session);

    // Type code 2 makes a float tensor, as ElementTypeCodes shows.
    MNN_Tensor* host = MNN_Tensor_create(4, dims, 2);
    auto* values = static_cast<float*>(MNN_Tensor_getHost(host));
    ASSERT_NE(values, nullptr);
    values[0] = 1.0f, values[1] = -2.0f, values[2] = 0.25f;
    EXPECT_EQ(MNN_Tensor_copyFromHostTensor(input, host), 1);
    EXPECT_EQ(MNN_Interpreter_runSession(interpreter, model.session), 0);

    MNN_Tensor* output = MNN_Interpreter_getSessionOutput(interpreter, model.session, "x_out");
    EXPECT_EQ(MNN_Tensor_wait(output, 1, 1), 0);
    int32_t count = 0;
    const int32_t* out_dims = MNN_Tensor_getDimensions(output, &count);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(std::vector<int32_t>(out_dims, out_dims + count), (std::vector<int32_t>{1, 1, 1, 3}));
    MNN_Tensor* result = MNN_Tensor_create(4, dims, 2);
    EXPECT_EQ(MNN_Tensor_copyToHostTensor(output, result), 1);
    const auto* doubled = static_cast<const float*>(MNN_Tensor_getHost(result));
    // Each value comes back multiplied by the constant 2: 1 gives 2, −2 gives −4 and 0.25 gives
    // 0.5.
    EXPECT_EQ(std::vector<float>(doubled, doubled + 3), (std::vector<float>{2.0f, -4.0f, 0.5f}));

    // A host tensor is no session tensor; element counts must agree.
    EXPECT_EQ(MNN_Tensor_copyFromHostTensor(host, result), 0);
    const int32_t other[] = {1, 1, 1, 4};
    MNN_Tensor* wrong = MNN_Tensor_create(4, other, 2);
    // The output holds 3 elements against 4 in the host tensor, so nothing is copied.
    EXPECT_EQ(MNN_Tensor_copyToHostTensor(output, wrong), 0);
    for (MNN_Tensor* t : {host, result, wrong}) MNN_Tensor_destroy(t);
}

TEST(FlatTensor, ElementTypeCodes) {
    struct Case {
        int32_t code;
        halide_type_code_t type;
    };
    // Codes 2, 7 and −1 all give float, 0 gives signed int and 1 gives unsigned int, each 32 bits
    // wide.
    const Case cases[] = {{2, halide_type_float}, {7, halide_type_float}, {-1, halide_type_float},
                          {0, halide_type_int},   {1, halide_type_uint}};
    const int32_t dims[] = {2, 3};
    for (const Case& c : cases) {
        MNN_Tensor* tensor = MNN_Tensor_create(2, dims, c.code);
        ASSERT_NE(tensor, nullptr);
        // The test reads the handle as an MNN::Tensor to check its type and dimension layout.
        const auto* mnn = reinterpret_cast<const MNN::Tensor*>(tensor);
        EXPECT_EQ(mnn->getType(), halide_type_t(c.type, 32)) << c.code;
        EXPECT_EQ(mnn->getDimensionType(), MNN::Tensor::CAFFE);
        MNN_Tensor_destroy(tensor);
    }
}

TEST(FlatTensor, DimensionCounts) {
    // Rank 0 is accepted with a null dims pointer.
    MNN_Tensor* scalar = MNN_Tensor_create(0, nullptr, 2);
    ASSERT_NE(scalar, nullptr);
    int32_t count = -1;
    (void)MNN_Tensor_getDimensions(scalar, &count);
    EXPECT_EQ(count, 0);

    const int32_t dims[] = {1, 3, 48, 320};
    MNN_Tensor* image = MNN_Tensor_create(4, dims, 2);
    const int32_t* got = MNN_Tensor_getDimensions(image, &count);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(std::vector<int32_t>(got, got + count), (std::vector<int32_t>{1, 3, 48, 320}));
    // The next call overwrites the storage: the earlier pointer is not read again.
    got = MNN_Tensor_getDimensions(scalar, &count);
    EXPECT_EQ(count, 0);

    // A negative dimension count is refused, and so is a non-zero count with no dims array.
    EXPECT_EQ(MNN_Tensor_create(-1, dims, 2), nullptr);
    EXPECT_EQ(MNN_Tensor_create(2, nullptr, 2), nullptr);
    MNN_Tensor_destroy(scalar);
    MNN_Tensor_destroy(image);
}

TEST(FlatTensor, ResizeWithNoDimensionsPassesAnEmptyList) {
    const Loaded model = load("resize.mnn", doubling_model({"x"}));
    MNN_Tensor* input = MNN_Interpreter_getSessionInput(model.interpreter.get(), model.session, "x");
    // A null dims pointer with count 0 makes the input rank 0.
    MNN_Interpreter_resizeTensor(model.interpreter.get(), input, nullptr, 0);
    int32_t count = -1;
    (void)MNN_Tensor_getDimensions(input, &count);
    EXPECT_EQ(count, 0);
}

TEST(FlatFailures, NullHandlesAndUnknownFiles) {
    // Destroying null handles must be harmless.
    MNN_Interpreter_destroy(nullptr);
    MNN_Tensor_destroy(nullptr);
    EXPECT_EQ(MNN_Interpreter_createFromFile(nullptr), nullptr);
    EXPECT_EQ(MNN_Interpreter_createFromFile((::testing::TempDir() + "missing.mnn").c_str()), nullptr);
    // Bytes that are no model are refused just like a missing file.
    EXPECT_EQ(MNN_Interpreter_createFromFile(write_model("garbage.mnn", {1, 2, 3, 4, 5}).c_str()), nullptr);
    int32_t count = -1;
    // A null interpreter and session still give a count of 0.
    EXPECT_EQ(MNN_Interpreter_getSessionInputAll(nullptr, nullptr, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(MNN_Tensor_getHost(nullptr), nullptr);
}

TEST(FlatFailures, SessionSettingsOutsideMnnsEnumerationsMakeNoSession) {
    const Loaded model = load("settings.mnn", doubling_model({"x"}));
    MNN_Interpreter* interpreter = model.interpreter.get();
    EXPECT_EQ(MNN_Interpreter_createSession(interpreter, nullptr), nullptr);
    // Each bad backend record puts one field outside its range and keeps the other two valid.
    const MNN_BackendConfig bad_precision{9, 1, 0}, bad_power{1, -1, 0}, bad_memory{1, 1, 3}, good{3, 2, 2};
    // Forward types −1 and 20 are rejected, as is each of the three bad backend records.
    const MNN_ScheduleConfig cases[] = {{-1, 1, nullptr}, {20, 1, nullptr}, {0, 1, &bad_precision},
                                        {0, 1, &bad_power}, {0, 1, &bad_memory}};
    for (const MNN_ScheduleConfig& config : cases) {
        EXPECT_EQ(MNN_Interpreter_createSession(interpreter, &config), nullptr) << config.forward_type;
    }
    // Valid modes, no backend record, any thread count and every forward type MNN declares are
    // accepted (the runtime falls back to the CPU for those it lacks).
    const MNN_ScheduleConfig accepted[] = {{0, 1, &good}, {4, 0, nullptr}, {0, -3, nullptr}, {16, 1, nullptr},
                                           {17, 1, nullptr}, {18, 1, nullptr}, {19, 1, nullptr}};
    for (const MNN_ScheduleConfig& config : accepted) {
        EXPECT_NE(MNN_Interpreter_createSession(interpreter, &config), nullptr) << config.forward_type;
    }
}

TEST(FlatFailures, WaitRefusesUnknownMapTypes) {
    const int32_t dims[] = {1};
    MNN_Tensor* tensor = MNN_Tensor_create(1, dims, 2);
    // Map type 0 is accepted here, and map type 1 was accepted in the end-to-end test.
    EXPECT_EQ(MNN_Tensor_wait(tensor, 0, 1), 0);
    // Map type 2 and a null tensor both return −1.
    EXPECT_EQ(MNN_Tensor_wait(tensor, 2, 1), -1);
    EXPECT_EQ(MNN_Tensor_wait(nullptr, 1, 1), -1);
    MNN_Tensor_destroy(tensor);
}

} // namespace
} // namespace vorx
