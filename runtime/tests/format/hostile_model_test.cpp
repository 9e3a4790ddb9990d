// Hostile and inconsistent model files: each is refused (no interpreter, no session, or a
// failed resize), never read out of bounds, and never made to allocate without limit. The
// suite runs under AddressSanitizer and UndefinedBehaviorSanitizer too.
#include <gtest/gtest.h>

#include <MNN/Interpreter.hpp>

#include <functional>
#include <memory>

#include "core/limits.hpp"
#include "support/model_builder.hpp"
#include "support/run_model.hpp"

namespace vorx::rt::testing {
namespace {

// A small valid model: x [1,2,4,4] -> conv 3x3 (NC4HW4 region) -> hard-swish -> y.
std::vector<uint8_t> small_model() {
    // Padding of 1 on each side keeps the 3x3 convolution at 4x4. The weights number 2 out * 2 in
    // * 3 * 3 = 36.
    ModelBuilder b;
    b.input("x", {1, 2, 4, 4});
    b.convert("x4", "x", kNchw, kNc4hw4);
    ConvOptions o;
    o.out_channels = 2;
    o.in_channels = 2;
    o.kernel_h = o.kernel_w = 3;
    o.pads = {1, 1, 1, 1};
    o.weight.assign(36, 0.1f);
    o.bias = {0.0f, 1.0f};
    b.conv("c", op_type::kConvolution, "x4", o);
    b.unary("h", unary_op::kHardSwish, "c");
    b.convert("y", "h", kNc4hw4, kNchw);
    b.output("y");
    return b.finish();
}

// Loads, creates a session, resizes every input to small extents and runs, whatever the
// file holds; returns how far it got.
enum class Outcome { refused_at_load, refused_at_session, run_failed, ran };

// Every stage is tried whatever the file contains. The first stage that refuses decides the
// Outcome, and the interpreter is destroyed on each return.
Outcome load_and_run(const std::vector<uint8_t>& bytes) {
    std::unique_ptr<MNN::Interpreter, void (*)(MNN::Interpreter*)> net(
        MNN::Interpreter::createFromBuffer(bytes.data(), bytes.size()), MNN::Interpreter::destroy);
    if (!net) return Outcome::refused_at_load;
    MNN::ScheduleConfig config;
    config.numThread = 1;
    MNN::Session* session = net->createSession(config);
    if (session == nullptr) return Outcome::refused_at_session;
    for (const auto& [name, tensor] : net->getSessionInputAll(session)) {
        std::vector<int> dims = tensor->shape();
        // Any extent outside [0, 8] becomes 2, so [1,-1,300,4] runs as [1,2,2,4]. Large buffers
        // can then only come from the model itself.
        for (int& d : dims) d = d < 0 || d > 8 ? 2 : d;
        net->resizeTensor(tensor, dims);
    }
    // The resize result is not read. A failed resize shows up as runSession's error and is counted
    // as run_failed.
    net->resizeSession(session);
    return net->runSession(session) == MNN::NO_ERROR ? Outcome::ran : Outcome::run_failed;
}

TEST(HostileModel, ValidSmallModelRuns) { EXPECT_EQ(load_and_run(small_model()), Outcome::ran); }

TEST(HostileModel, EmptyAndNullBuffersAreRefused) {
    // A null pointer with a nonzero size, a zero-length buffer, a null path, a missing file and a
    // directory must all fail to load.
    EXPECT_EQ(MNN::Interpreter::createFromBuffer(nullptr, 10), nullptr);
    const uint8_t byte = 0;
    EXPECT_EQ(MNN::Interpreter::createFromBuffer(&byte, 0), nullptr);
    EXPECT_EQ(MNN::Interpreter::createFromFile(nullptr), nullptr);
    EXPECT_EQ(MNN::Interpreter::createFromFile("/nonexistent/model.mnn"), nullptr);
    EXPECT_EQ(MNN::Interpreter::createFromFile("/"), nullptr);
}

TEST(HostileModel, EveryTruncationIsRefused) {
    const std::vector<uint8_t> file = small_model();
    // Each proper prefix, from 1 byte to size - 1, must be refused before a session can be made.
    for (size_t n = 1; n < file.size(); ++n) {
        const std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(load_and_run(cut), Outcome::refused_at_load) << "length " << n;
    }
}

TEST(HostileModel, FlippedBytesNeverCrash) {
    // A flipped extent can ask for gigabytes within the count limits; the memory limit
    // refuses it (kept small here so that refusals are quick).
    const int64_t saved = session_memory_limit();
    // 64 << 20 is 67,108,864 bytes (64 MiB).
    set_session_memory_limit(int64_t{64} << 20);
    const std::vector<uint8_t> file = small_model();
    for (size_t i = 0; i < file.size(); ++i) {
        std::vector<uint8_t> bad = file;
        // The byte position picks the mask: 0x01 flips the lowest bit, 0x80 the highest, and 0xff
        // all eight. Every byte gets exactly one of them.
        bad[i] ^= i % 3 == 0 ? 0x01 : i % 3 == 1 ? 0x80 : 0xff;
        load_and_run(bad);  // any outcome but a crash or a sanitizer report
    }
    // Restores the limit in force before the test. No ASSERT comes before this line, so it is
    // always reached.
    set_session_memory_limit(saved);
}

// name becomes the test-name suffix, make builds the file when its test runs, and expected is the
// stage at which load_and_run must stop.
struct HostileCase {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    Outcome expected;
};

class HostileCases : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileCases, AreRefused) { EXPECT_EQ(load_and_run(GetParam().make()), GetParam().expected); }

// x [1,2,4,4] -> op -> y, with the op made by `add`.
std::vector<uint8_t> with_op(const std::function<void(ModelBuilder&)>& add, ModelBuilder::NetOptions options = {}) {
    // The add callback must produce tensor "y", because y is always declared as the output.
    // options is passed through to finish.
    ModelBuilder b;
    b.input("x", {1, 2, 4, 4});
    add(b);
    b.output("y");
    return b.finish(options);
}

// The cases treat four weights (2 out × 2 in) as the exact count for this helper. Three or five
// are refused at load, and six with in_channels 3 loads but fails at run against x's two channels.
ConvOptions conv_2x2(std::vector<float> weight) {
    ConvOptions o;
    o.out_channels = 2;
    o.in_channels = 2;
    o.weight = std::move(weight);
    return o;
}

// The cases are ordered by the stage that refuses them: load first, then session, then run, with
// one case that runs.
const HostileCase kCases[] = {
    {"garbage", [] { return std::vector<uint8_t>(64, 0xab); }, Outcome::refused_at_load},
    {"no_oplists", [] { return with_op([](ModelBuilder& b) { b.relu6("y", "x"); }, {false, true, 0}); },
     Outcome::refused_at_load},
    {"no_tensor_names", [] { return with_op([](ModelBuilder& b) { b.relu6("y", "x"); }, {true, false, 0}); },
     Outcome::refused_at_load},
    {"static_usage", [] { return with_op([](ModelBuilder& b) { b.relu6("y", "x"); }, {true, true, 2}); },
     Outcome::refused_at_load},
    {"input_index_out_of_range",
     [] { return with_op([](ModelBuilder& b) { b.add_op(op_type::kReLU6, "y", {7}, {b.tensor("y")}); }); },
     Outcome::refused_at_load},
    {"negative_input_index",
     [] { return with_op([](ModelBuilder& b) { b.add_op(op_type::kReLU6, "y", {-1}, {b.tensor("y")}); }); },
     Outcome::refused_at_load},
    {"output_index_out_of_range",
     [] { return with_op([](ModelBuilder& b) { b.add_op(op_type::kReLU6, "y", {b.tensor("x")}, {99}); }); },
     Outcome::refused_at_load},
    {"tensor_made_twice",
     [] {
         // y gets a second producer, which is refused.
         return with_op([](ModelBuilder& b) {
             b.relu6("y", "x");
             b.add_op(op_type::kReLU6, "again", {b.tensor("x")}, {b.tensor("y")});
         });
     },
     Outcome::refused_at_load},
    {"used_before_made",
     [] {
         // The op reads "later" before the op that makes it appears in the list.
         return with_op([](ModelBuilder& b) {
             b.add_op(op_type::kReLU6, "y", {b.tensor("later")}, {b.tensor("y")});
             b.relu6("later", "x");
         });
     },
     Outcome::refused_at_load},
    {"op_reads_its_own_output",
     [] { return with_op([](ModelBuilder& b) { b.add_op(op_type::kReLU6, "y", {b.tensor("y")}, {b.tensor("y")}); }); },
     Outcome::refused_at_load},
    {"op_without_outputs",
     [] {
         // The op is built directly with OpBuilder, so it carries input indexes and a type but no
         // output indexes and no name.
         return with_op([](ModelBuilder& b) {
             const auto in = b.fbb().CreateVector(std::vector<int32_t>{b.tensor("x")});
             fb::OpBuilder op(b.fbb());
             op.add_input_indexes(in);
             op.add_type(op_type::kReLU6);
             b.add_raw_op(op.Finish());
         });
     },
     Outcome::refused_at_load},
    {"parameter_table_of_another_op",
     [] {
         // A BinaryOp is paired with an Axis parameter table.
         return with_op([](ModelBuilder& b) {
             const auto axis = fb::CreateAxis(b.fbb(), 1);
             b.add_op(op_type::kBinaryOp, "y", {b.tensor("x"), b.tensor("x")}, {b.tensor("y")}, fb::OpParameter::Axis,
                      axis.Union());
         });
     },
     Outcome::refused_at_load},
    {"unknown_parameter_tag",
     [] {
         // The tag is cast from 200 and paired with an Axis table.
         return with_op([](ModelBuilder& b) {
             const auto axis = fb::CreateAxis(b.fbb(), 1);
             b.add_op(op_type::kSoftmax, "y", {b.tensor("x")}, {b.tensor("y")}, static_cast<fb::OpParameter>(200),
                      axis.Union());
         });
     },
     Outcome::refused_at_load},
    {"input_extent_below_minus_one",
     [] {
         // Only -1 marks an open extent, so -5 is refused. y is both the input and the output.
         ModelBuilder b;
         b.input("y", {1, -5, 4, 4});
         b.output("y");
         return b.finish();
     },
     Outcome::refused_at_load},
    {"input_rank_ten",
     [] {
         // A rank of ten is refused at load.
         ModelBuilder b;
         b.input("y", std::vector<int32_t>(10, 1));
         b.output("y");
         return b.finish();
     },
     Outcome::refused_at_load},
    {"constant_negative_extent", [] { return with_op([](ModelBuilder& b) { b.constant("y", {-1}, {}); }); },
     Outcome::refused_at_load},
    {"constant_shorter_than_extents", [] { return with_op([](ModelBuilder& b) { b.constant("y", {2, 3}, {1, 2, 3}); }); },
     Outcome::refused_at_load},
    {"constant_extents_overflow",
     [] { return with_op([](ModelBuilder& b) { b.constant("y", {65536, 65536, 65536}, {1}); }); },
     Outcome::refused_at_load},
    {"constant_int_data_missing",
     [] {
         // The Blob declares int32 type but carries no data.
         return with_op([](ModelBuilder& b) {
             fb::BlobBuilder blob(b.fbb());
             blob.add_data_type(kInt32);
             b.add_op(op_type::kConst, "y", {}, {b.tensor("y")}, fb::OpParameter::Blob, blob.Finish().Union());
         });
     },
     Outcome::refused_at_load},
    {"conv_weights_short",
     [] { return with_op([](ModelBuilder& b) { b.conv("y", op_type::kConvolution, "x", conv_2x2({1, 2, 3})); }); },
     Outcome::refused_at_load},
    {"conv_weights_long",
     [] { return with_op([](ModelBuilder& b) { b.conv("y", op_type::kConvolution, "x", conv_2x2(std::vector<float>(5, 1))); }); },
     Outcome::refused_at_load},
    {"conv_bias_short",
     [] {
         // Only one bias value is given for two output channels.
         return with_op([](ModelBuilder& b) {
             ConvOptions o = conv_2x2({1, 0, 0, 1});
             o.bias = {1};
             b.conv("y", op_type::kConvolution, "x", o);
         });
     },
     Outcome::refused_at_load},
    {"conv_zero_stride",
     [] {
         // A zero stride is refused at load.
         return with_op([](ModelBuilder& b) {
             ConvOptions o = conv_2x2({1, 0, 0, 1});
             o.stride_h = 0;
             b.conv("y", op_type::kConvolution, "x", o);
         });
     },
     Outcome::refused_at_load},
    {"conv_huge_kernel_overflows",
     [] {
         // 2^30 in each direction makes a kernel area that overflows, with a single weight.
         return with_op([](ModelBuilder& b) {
             ConvOptions o = conv_2x2({1});
             o.kernel_h = o.kernel_w = 1 << 30;
             b.conv("y", op_type::kConvolution, "x", o);
         });
     },
     Outcome::refused_at_load},
    {"conv_negative_pads",
     [] {
         // A negative pad is refused at load.
         return with_op([](ModelBuilder& b) {
             ConvOptions o = conv_2x2({1, 0, 0, 1});
             o.pads = {-1, 0, 0, 0};
             b.conv("y", op_type::kConvolution, "x", o);
         });
     },
     Outcome::refused_at_load},
    {"conv_padding_beyond_kernel",
     [] {
         // This file loads, but the session refuses it.
         return with_op([](ModelBuilder& b) {
             ConvOptions o = conv_2x2({1, 0, 0, 1});
             o.pads = {0, 481536, 0, 0};
             b.conv("y", op_type::kConvolution, "x", o);
         });
     },
     Outcome::refused_at_session},
    {"unknown_op_type",
     [] { return with_op([](ModelBuilder& b) { b.add_op(9999, "y", {b.tensor("x")}, {b.tensor("y")}); }); },
     Outcome::refused_at_session},
    {"unconverted_foreign_op",
     [] { return with_op([](ModelBuilder& b) { b.add_op(op_type::kExtra, "y", {b.tensor("x")}, {b.tensor("y")}); }); },
     Outcome::refused_at_session},
    {"unsupported_operation",
     [] { return with_op([](ModelBuilder& b) { b.binary("y", binary_op::kPow, "x", "x"); }); },
     Outcome::refused_at_session},
    {"external_constant",
     [] {
         // The Blob has an external vector instead of inline data; it loads but no session is made
         // from it.
         return with_op([](ModelBuilder& b) {
             const auto ext = b.fbb().CreateVector(std::vector<int64_t>{0, 16});
             fb::BlobBuilder blob(b.fbb());
             blob.add_external(ext);
             b.add_op(op_type::kConst, "y", {}, {b.tensor("y")}, fb::OpParameter::Blob, blob.Finish().Union());
         });
     },
     Outcome::refused_at_session},
    {"quantised_conv",
     [] {
         // An empty quantisation table and an empty weight vector pass the load checks, but the
         // session refuses them.
         return with_op([](ModelBuilder& b) {
             fb::Convolution2DCommonBuilder c(b.fbb());
             c.add_output_count(2);
             const auto common = c.Finish();
             const auto quant = fb::IDSTQuanBuilder(b.fbb()).Finish();
             const auto weight = b.fbb().CreateVector(std::vector<float>{});
             fb::Convolution2DBuilder p(b.fbb());
             p.add_common(common);
             p.add_weight(weight);
             p.add_quan_parameter(quant);
             b.add_op(op_type::kConvolution, "y", {b.tensor("x")}, {b.tensor("y")}, fb::OpParameter::Convolution2D,
                      p.Finish().Union());
         });
     },
     Outcome::refused_at_session},
    {"unsupported_op_not_needed_is_ignored",
     [] {
         // The op of type 9999 writes only "dead", which does not lead to y. It is not needed, so
         // the session is made and the model runs.
         return with_op([](ModelBuilder& b) {
             b.add_op(9999, "dead", {b.tensor("x")}, {b.tensor("dead")});
             b.relu6("y", "x");
         });
     },
     Outcome::ran},
    {"conv_on_wrong_channel_count",
     [] {
         // Six weights match 2 out × 3 in, so the model loads. x has 2 channels, so the run fails.
         return with_op([](ModelBuilder& b) {
             ConvOptions o = conv_2x2(std::vector<float>(6, 1));
             o.in_channels = 3;
             b.conv("y", op_type::kConvolution, "x", o);
         });
     },
     Outcome::run_failed},
    {"reshape_to_huge",
     [] {
         // The target of 65536^3 elements fails when the session is planned, not at load.
         return with_op([](ModelBuilder& b) {
             b.constant_int("shape", {3}, {65536, 65536, 65536});
             b.reshape("y", "x", "shape");
         });
     },
     Outcome::run_failed},
    {"layer_norm_scales_short",
     [] { return with_op([](ModelBuilder& b) { b.layer_norm("y", "x", 1, 1e-5f, {1, 1, 1}, {0, 0, 0}); }); },
     Outcome::run_failed},
    {"broadcast_mismatch",
     [] {
         // x's last extent 4 and c's 3 do not broadcast.
         return with_op([](ModelBuilder& b) {
             b.constant("c", {3}, {1, 2, 3});
             b.binary("y", binary_op::kAdd, "x", "c");
         });
     },
     Outcome::run_failed},
    {"slice_out_of_range",
     [] {
         // On axis 2, begin 3 + size 2 = 5 exceeds the extent 4.
         return with_op([](ModelBuilder& b) {
             b.constant_int("begin", {4}, {0, 0, 3, 0});
             b.constant_int("size", {4}, {1, 2, 2, 4});
             b.slice_tf("y", "x", "begin", "size");
         });
     },
     Outcome::run_failed},
    {"permute_repeats_an_axis", [] { return with_op([](ModelBuilder& b) { b.permute("y", "x", {0, 1, 1, 2}); }); },
     Outcome::run_failed},
};

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Files, HostileCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// Extents that pass every count check but would need more memory than the session may take.
TEST(HostileModel, PlansBeyondTheMemoryLimitFail) {
    const int64_t saved = session_memory_limit();
    // Scales of 2048 on the last two axes grow a 4x4 plane to 8192x8192, which is 2^26 elements or
    // 256 MiB of floats per channel. That is well beyond the 64 MiB limit.
    set_session_memory_limit(int64_t{64} << 20);
    const std::vector<uint8_t> file = with_op([](ModelBuilder& b) {
        b.constant("scales", {4}, {1, 1, 2048, 2048});
        b.convert("x4", "x", kNchw, kNc4hw4);
        b.interp("y4", "x4", "scales");
        b.convert("y", "y4", kNc4hw4, kNchw);
    });
    EXPECT_EQ(load_and_run(file), Outcome::run_failed);
    // Restored after the EXPECT, which does not abort the test.
    set_session_memory_limit(saved);
}

// An input resized to extents whose element count overflows is refused when planning.
TEST(HostileModel, OverflowingInputExtentsFailTheResize) {
    const std::vector<uint8_t> file = with_op([](ModelBuilder& b) { b.relu6("y", "x"); });
    std::unique_ptr<MNN::Interpreter, void (*)(MNN::Interpreter*)> net(
        MNN::Interpreter::createFromBuffer(file.data(), file.size()), MNN::Interpreter::destroy);
    ASSERT_TRUE(net);
    MNN::Session* session = net->createSession(MNN::ScheduleConfig{});
    ASSERT_NE(session, nullptr);
    MNN::Tensor* x = net->getSessionInput(session, "x");
    // 65536^3 * 2 = 2^49 elements cannot be counted, so the resize fails and the run reports
    // COMPUTE_SIZE_ERROR.
    net->resizeTensor(x, {65536, 65536, 65536, 2});
    net->resizeSession(session);
    EXPECT_EQ(net->runSession(session), MNN::COMPUTE_SIZE_ERROR);
    // An explicit -3 extent is refused in the same way.
    net->resizeTensor(x, {1, -3, 4, 4});
    net->resizeSession(session);
    EXPECT_EQ(net->runSession(session), MNN::COMPUTE_SIZE_ERROR);
}

} // namespace
} // namespace vorx::rt::testing
