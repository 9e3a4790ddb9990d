// The interface of one decoded op: what the planner asks of it (output shapes, layouts,
// fusion) and the step it makes for fixed shapes, which the session then runs.
//
// An op is decoded once from the model file into its own parameters and never changes. For
// every input shape the session is planned for, `infer` gives the outputs' descriptions and
// `plan` makes a Step that has all shape-dependent work done, so a run only touches data.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/dims.hpp"
#include "core/status.hpp"
#include "core/types.hpp"
#include "kernels/conv.hpp"

namespace vorx::rt {

// Where a known value without elements points, so that `data` is never null when known.
inline constexpr uint32_t kNoElements = 0;

// What the planner knows of a tensor.
struct ValueInfo {
    DType dtype = DType::f32;
    Dims dims;
    Format format = Format::nchw;
    // Its elements in plain layout, when they are known while planning (constants, and
    // values computed from shapes alone, such as the int32 shape arithmetic); else null.
    const void* data = nullptr;

    int64_t count() const { return element_count(dims); }
    template <class T> const T* values() const { return static_cast<const T*>(data); }
};

// The buffers of one step, resolved when the session is planned.
struct StepIo {
    std::span<const void* const> in;
    std::span<void* const> out;
    void* scratch = nullptr;  // scratch_bytes() of working memory, shared with other steps
};

// One op planned for fixed input shapes.
class Step {
public:
    virtual ~Step() = default;
    virtual void run(const StepIo& io) = 0;
    // Working memory the step needs while it runs; the planner places it in the arena.
    virtual int64_t scratch_bytes() const { return 0; }
};

enum class OpKind : uint8_t {
    compute,     // runs a step
    input,       // a session input (no step)
    constant,    // value known when the model is loaded (no step)
    view,        // output 0 holds input 0's plain elements under other extents (no step, no copy)
    shape_only,  // output depends only on the inputs' extents; computed while planning
};

// The storage layouts an op reads and writes.
enum class LayoutRule : uint8_t {
    plain,        // every input and the output in plain layout
    nhwc,         // input 0 and the output in nhwc (4-D); any other input plain
    elementwise,  // inputs in any layout; output nhwc when it is 4-D and a 4-D input is nhwc
    uniform,      // all inputs in input 0's layout, the output in that layout too
    convert,      // input as it is; output nhwc exactly when the op's target tag is NC4HW4
    none,         // no input data is read
};

// A float element-wise binary operation, optionally followed by a ReLU, in the form a fused
// element-wise step computes it (see ops/fused_elementwise.hpp).
struct BinaryForm {
    enum class Kind : uint8_t { add, sub, mul, div, minimum, maximum };
    Kind kind = Kind::add;
    bool relu = false;
};

struct PlanArgs {
    std::span<const ValueInfo* const> in;
    std::span<const ValueInfo> out;
    std::span<const Layout> in_layout;
    Layout out_layout = Layout::plain;
    // Element-wise ops fused after a conv-like op, in order.
    std::span<const kernels::PostOp> post_ops;
};

class Op {
public:
    virtual ~Op() = default;

    virtual OpKind kind() const { return OpKind::compute; }
    virtual LayoutRule layout_rule() const { return LayoutRule::plain; }

    // Fills each output's dtype, dims and format from the inputs. `in[i]->data` is set for
    // inputs known while planning. Fails when the shapes do not fit the op.
    virtual Status infer(std::span<const ValueInfo* const> in, std::span<ValueInfo> out) const = 0;

    // The step that computes the outputs for these shapes (compute and shape_only kinds).
    virtual Result<std::unique_ptr<Step>> plan(const PlanArgs& args) const {
        (void)args;
        return fail("op has no step");
    }

    // Work that readies the op's kernel for these input shapes and fused post-ops ahead of
    // plan(), such as compiling it: the planner runs the preparations of all ops side by side
    // on the thread team. It must be safe to run alongside other ops' preparations and must not
    // throw; plan() still does whatever was left undone and reports every failure. None by
    // default.
    virtual std::function<void()> preparation(std::span<const ValueInfo* const> in,
                                              std::span<const kernels::PostOp> post_ops) const {
        (void)in, (void)post_ops;
        return {};
    }

    // Conv-like ops run element-wise ops that follow them inside their own kernel.
    virtual bool takes_post_ops() const { return false; }

    // For those: makes ready (or finds) the kernel running these fused post-ops after the
    // op; called once when a session is created, so that an unsupported chain fails there.
    virtual Status bind_post_ops(std::span<const kernels::PostOp> post_ops) const {
        (void)post_ops;
        return {};
    }

    // For an element-wise op whose input `from` is a conv-like op's output: the post-ops that
    // compute it, or none when it cannot be fused. `in[i]` describes the constant inputs
    // and is null for the others.
    virtual std::vector<kernels::PostOp> as_post_ops(std::span<const ValueInfo* const> in,
                                                     size_t from) const {
        (void)in;
        (void)from;
        return {};
    }

    // For a binary op that a fused element-wise step can compute: its operation, for inputs of
    // this element type; null otherwise.
    virtual std::optional<BinaryForm> binary_form(DType dtype) const {
        (void)dtype;
        return std::nullopt;
    }

    // For a nearest-neighbour resize that repeats every input element fy times down and fx
    // times across for these shapes: true with the factors.
    virtual bool repeats_elements(std::span<const ValueInfo* const> in, std::span<const ValueInfo> out,
                                  int32_t* fy, int32_t* fx) const {
        (void)in, (void)out, (void)fy, (void)fx;
        return false;
    }

    // For a concatenation: its axis as given (negative counts from the end); none otherwise.
    virtual std::optional<int32_t> concat_axis() const { return std::nullopt; }

    // For the input kind: the declared input (extents may be -1).
    virtual const ValueInfo* declared_input() const { return nullptr; }
    // For the constant kind: the value.
    virtual const ValueInfo* constant_value() const { return nullptr; }
};

} // namespace vorx::rt
