// ConvLayer on oneDNN. Plans (one per input shape and team size) live in a small LRU list; a
// plan evicted and needed again is rebuilt on the fly, and any oneDNN failure at run time sends
// that run through the direct loops, so run() never fails.
#include "dnnl_conv.hpp"

#include <omp.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <unordered_map>

#include "affine_fold.hpp"
#include "conv_checks.hpp"
#include "conv_direct.hpp"
#include "dnnl_context.hpp"
#include "dnnl_plan.hpp"
#include "dnnl_post_ops.hpp"
#include "post_ops.hpp"
#include "tap_scatter.hpp"

namespace vorx::rt::kernels {

namespace {

// Shapes kept per layer: a daemon sees many image sizes, each plan holds JIT code.
constexpr std::size_t kMaxPlans = 8;

// The implementation name for plans that run the direct loops; a reason is appended when oneDNN
// was passed over.
constexpr const char* kDirect = "direct";

// Plans are keyed by shape and team size, so a run with a different omp_get_max_threads() builds a
// plan of its own.
struct Plan {
    int32_t n = 0, h = 0, w = 0, threads = 0;
    uint64_t last_use = 0;
    std::optional<DnnlForm> form;  // none: the direct loops
    dnnl::primitive primitive;
    // Created with no data handle; run() points them at the current src and dst before each
    // execution.
    dnnl::memory src, dst;
    // oneDNN argument ids mapped to the memories handed to execute(), built once per plan.
    std::unordered_map<int, dnnl::memory> args;
    std::string impl;
};

class DnnlConvLayer final : public ConvLayer {
public:
    // fused_ is declared after post_ops_, so post_ops_ has already been moved in when
    // dnnl_fusable_prefix reads it.
    DnnlConvLayer(const ConvSpec& spec, std::vector<float> weight, std::vector<float> bias,
                  std::vector<PostOp> post_ops)
        : ConvLayer(spec), weight_(std::move(weight)), bias_(std::move(bias)),
          post_ops_(std::move(post_ops)), fused_(dnnl_fusable_prefix(post_ops_)) {}

    bool prepare(int32_t n, int32_t h, int32_t w, std::string* error) override;
    std::size_t scratch_floats(int32_t n, int32_t h, int32_t w) const override;
    void run(int32_t n, int32_t h, int32_t w, const float* src, float* dst, std::span<float> scratch) override;

    std::string implementation(int32_t n, int32_t h, int32_t w) override;

private:
    Plan* find_plan(int32_t n, int32_t h, int32_t w, int threads);
    Plan& add_plan(int32_t n, int32_t h, int32_t w, int threads);
    void build_dnnl(Plan& plan);
    dnnl::memory weights_for(DnnlForm form, const dnnl::memory::desc& want);
    dnnl::memory bias_for(DnnlForm form);
    ConvLayer& direct();
    void run_direct(int32_t n, int32_t h, int32_t w, const float* src, float* dst);

    // Post-ops oneDNN does not compute; the runtime applies them after the primitive.
    std::span<const PostOp> tail() const { return std::span(post_ops_).subspan(fused_); }

    std::vector<float> weight_;  // the layer's own layouts
    std::vector<float> bias_;
    std::vector<PostOp> post_ops_;
    std::size_t fused_;  // leading post-ops computed inside oneDNN

    // Guards every member below. prepare, run and implementation all take it, so one layer runs
    // one call at a time, and the plans' shared src and dst handles cannot be swapped mid-run.
    std::mutex mutex_;
    // Logical time for the LRU: each find or add stamps a plan with the next value.
    uint64_t clock_ = 0;
    std::vector<std::unique_ptr<Plan>> plans_;
    struct Weights {
        DnnlForm form;
        dnnl::memory::desc desc;
        dnnl::memory memory;
    };
    // Entries are only appended, so reordered weights outlive the plans that asked for them and
    // are shared by plans wanting the same form and descriptor.
    std::vector<Weights> weights_;  // reordered once per form and format
    std::vector<float> taps_bias_;  // the bias repeated per kernel tap, for TapsThenScatter
    std::unique_ptr<ConvLayer> direct_;
};

Plan* DnnlConvLayer::find_plan(int32_t n, int32_t h, int32_t w, int threads) {
    for (auto& plan : plans_) {
        if (plan->n == n && plan->h == h && plan->w == w && plan->threads == threads) {
            // Even a lookup from implementation() counts as a use and delays eviction.
            plan->last_use = ++clock_;
            return plan.get();
        }
    }
    return nullptr;
}

Plan& DnnlConvLayer::add_plan(int32_t n, int32_t h, int32_t w, int threads) {
    auto plan = std::make_unique<Plan>();
    plan->n = n, plan->h = h, plan->w = w, plan->threads = threads;
    plan->form = dnnl_form(spec_, h, w);
    plan->impl = kDirect;
    if (plan->form) {
        try {
            build_dnnl(*plan);
        } catch (const dnnl::error& e) {
            // A oneDNN failure while building is not an error: the plan falls back to direct loops
            // and keeps the reason in impl.
            plan->form.reset();
            plan->impl = std::string(kDirect) + " (oneDNN: " + e.what() + ")";
        }
    }
    // Building the direct layer when the plan is added means runs of this shape normally find it
    // ready.
    if (!plan->form) direct();
    // Removes the least recently used plan before adding, so at most kMaxPlans (8) stay. A ninth
    // shape evicts the plan with the smallest last_use, and that shape is rebuilt in run() if seen
    // again.
    if (plans_.size() >= kMaxPlans) {
        auto oldest = std::min_element(plans_.begin(), plans_.end(), [](auto& a, auto& b) {
            return a->last_use < b->last_use;
        });
        plans_.erase(oldest);
    }
    plan->last_use = ++clock_;
    plans_.push_back(std::move(plan));
    return *plans_.back();
}

void DnnlConvLayer::build_dnnl(Plan& plan) {
    const DnnlForm form = *plan.form;
    // Only the fused_ leading post-ops go into the primitive; tail() covers the rest.
    DnnlPrimitive p = make_dnnl_primitive(form, spec_, plan.n, plan.h, plan.w,
                                          make_dnnl_post_ops(std::span(post_ops_).first(fused_)));
    // oneDNN's reference implementations run at a fraction of a GFLOP/s, slower even than the
    // direct loops: never run them.
    if (p.impl.rfind("ref", 0) == 0) {
        plan.form.reset();
        plan.impl = std::string(kDirect) + " (oneDNN offers " + p.impl + ")";
        return;
    }
    const dnnl::engine& engine = dnnl_cpu_engine();
    plan.src = dnnl::memory(p.src, engine, nullptr);
    plan.dst = dnnl::memory(p.dst, engine, nullptr);
    // All plans share the weights from weights_for. The bias memory wraps the layer's own arrays,
    // so those must not be reallocated while plans exist.
    plan.args = {{DNNL_ARG_SRC, plan.src},
                 {DNNL_ARG_WEIGHTS, weights_for(form, p.weights)},
                 {DNNL_ARG_BIAS, bias_for(form)},
                 {DNNL_ARG_DST, plan.dst}};
    plan.primitive = std::move(p.primitive);
    plan.impl = std::move(p.impl);
}

dnnl::memory DnnlConvLayer::weights_for(DnnlForm form, const dnnl::memory::desc& want) {
    for (const Weights& w : weights_) {
        if (w.form == form && w.desc == want) return w.memory;
    }
    std::vector<float> storage;
    // user_weights describes weight_ for this form and may fill `storage` with a rearranged copy;
    // the raw array is used when it does not.
    const dnnl::memory::desc have_desc = user_weights(form, spec_, weight_, &storage);
    const dnnl::engine& engine = dnnl_cpu_engine();
    dnnl::memory have(have_desc, engine, storage.empty() ? weight_.data() : storage.data());
    dnnl::memory reordered(want, engine);
    dnnl::reorder(have, reordered).execute(dnnl_cpu_stream(), have, reordered);
    // Waiting is needed because `storage` is local and is freed on return; the reorder must have
    // read it first.
    dnnl_cpu_stream().wait();
    weights_.push_back({form, want, reordered});
    return reordered;
}

dnnl::memory DnnlConvLayer::bias_for(DnnlForm form) {
    using dnnl::memory;
    const memory::data_type f32 = memory::data_type::f32;
    const dnnl::engine& engine = dnnl_cpu_engine();
    const int64_t count = spec_.out_channels;
    switch (form) {
    case DnnlForm::MatMul:
        // Matrix multiplication takes a 2-D bias of shape 1 x out_channels, broadcast over the
        // rows.
        return memory({{1, count}, f32, memory::format_tag::ab}, engine, bias_.data());
    case DnnlForm::Conv:
        break;
    case DnnlForm::TapsThenScatter:
        // Built once and shared by every TapsThenScatter plan of this layer.
        if (taps_bias_.empty()) taps_bias_ = form_bias(form, spec_, bias_);
        return memory({{static_cast<int64_t>(taps_bias_.size())}, f32, memory::format_tag::x},
                      engine, taps_bias_.data());
    }
    return memory({{count}, f32, memory::format_tag::x}, engine, bias_.data());
}

ConvLayer& DnnlConvLayer::direct() {
    if (!direct_) {
        std::string error;
        // The direct layer gets copies of the already folded weights and the full remaining chain,
        // so it computes the same result as the oneDNN path plus its tail. Its creation error is
        // discarded.
        direct_ = create_direct_conv(spec_, weight_, bias_, post_ops_, &error);
    }
    return *direct_;
}

void DnnlConvLayer::run_direct(int32_t n, int32_t h, int32_t w, const float* src, float* dst) {
    // Only reached for a shape whose plan could not be rebuilt, or on a oneDNN failure; the
    // direct layer's own allocation failing here leaves nothing sound to compute with.
    try {
        // The direct loops use no scratch, so an empty span is passed.
        direct().run(n, h, w, src, dst, {});
    } catch (const std::bad_alloc&) {
        std::fputs("vorx: out of memory in a convolution layer\n", stderr);
        std::abort();
    }
}

bool DnnlConvLayer::prepare(int32_t n, int32_t h, int32_t w, std::string* error) {
    int64_t oh = 0, ow = 0;
    // Shape checks need no lock and reject bad shapes before any plan is built.
    if (!conv_output_size(spec_, n, h, w, &oh, &ow, error)) return false;
    std::lock_guard lock(mutex_);
    if (find_plan(n, h, w, omp_get_max_threads()) != nullptr) return true;
    try {
        add_plan(n, h, w, omp_get_max_threads());
    } catch (const std::exception& e) {
        if (error != nullptr) *error = std::string("cannot prepare the layer: ") + e.what();
        return false;
    }
    return true;
}

std::size_t DnnlConvLayer::scratch_floats(int32_t n, int32_t h, int32_t w) const {
    // TapsThenScatter's pointwise stage writes every input pixel's kernel taps before they are
    // spread over the output.
    if (dnnl_form(spec_, h, w) != DnnlForm::TapsThenScatter) return 0;
    return static_cast<std::size_t>(n) * static_cast<std::size_t>(h) * static_cast<std::size_t>(w) *
           static_cast<std::size_t>(spec_.kernel_h) * static_cast<std::size_t>(spec_.kernel_w) *
           static_cast<std::size_t>(spec_.out_channels);
}

void DnnlConvLayer::run(int32_t n, int32_t h, int32_t w, const float* src, float* dst, std::span<float> scratch) {
    std::lock_guard lock(mutex_);
    Plan* plan = find_plan(n, h, w, omp_get_max_threads());
    if (plan == nullptr) {
        try {
            // Covers shapes never prepared or whose plan was evicted; if building fails, the run
            // falls through to the direct loops.
            plan = &add_plan(n, h, w, omp_get_max_threads());
        } catch (const std::exception&) {
            plan = nullptr;
        }
    }
    const bool scatter = plan != nullptr && plan->form == DnnlForm::TapsThenScatter;
    // Direct loops run when there is no plan, the plan has no oneDNN form, or the caller's scratch
    // is smaller than the scatter stage needs.
    if (plan == nullptr || !plan->form || (scatter && scratch.size() < scratch_floats(n, h, w))) {
        run_direct(n, h, w, src, dst);
        return;
    }
    try {
        plan->src.set_data_handle(const_cast<float*>(src));
        // For TapsThenScatter the primitive writes the per-tap results into scratch, and dst is
        // filled only by scatter_taps.
        plan->dst.set_data_handle(scatter ? scratch.data() : dst);
        plan->primitive.execute(dnnl_cpu_stream(), plan->args);
    } catch (const dnnl::error&) {
        // The direct loops recompute the whole layer from src, so whatever the failed primitive
        // left in dst is overwritten.
        run_direct(n, h, w, src, dst);
        return;
    }
    if (scatter) {
        // Spreads each input pixel's taps over the output and applies the unfused tail along the
        // way.
        scatter_taps(scratch.data(), n, h, w, spec_.kernel_h, spec_.kernel_w, spec_.out_channels,
                     tail(), dst);
    } else {
        const int64_t oh = conv_output_extent(h, spec_.kernel_h, spec_.stride_h, spec_.dilate_h,
                                              spec_.pad_top, spec_.pad_bottom, false);
        const int64_t ow = conv_output_extent(w, spec_.kernel_w, spec_.stride_w, spec_.dilate_w,
                                              spec_.pad_left, spec_.pad_right, false);
        // The tail runs over all n * oh * ow * out_channels output floats in place.
        apply_post_ops_parallel(tail(), dst,
                                static_cast<std::size_t>(n * oh * ow * spec_.out_channels));
    }
}

std::string DnnlConvLayer::implementation(int32_t n, int32_t h, int32_t w) {
    std::lock_guard lock(mutex_);
    const Plan* plan = find_plan(n, h, w, omp_get_max_threads());
    // Empty when no plan exists for this shape at the current team size; evicted shapes count as
    // unprepared.
    return plan == nullptr ? std::string() : plan->impl;
}

} // namespace

std::unique_ptr<ConvLayer> create_dnnl_conv(const ConvSpec& spec, std::vector<float> weight,
                                            std::vector<float> bias,
                                            std::vector<PostOp> post_ops, std::string* error) {
    if (!accept_conv_layer(spec, weight, bias, post_ops, error)) return nullptr;
    // Folding follows accept_conv_layer, so it works on flushed values. The direct fallback later
    // receives these same folded weights and shortened chain.
    fold_leading_affine(weight, bias, post_ops);
    return std::make_unique<DnnlConvLayer>(spec, std::move(weight), std::move(bias),
                                           std::move(post_ops));
}

} // namespace vorx::rt::kernels
