// MatMul: batched matrix products of two float tensors of rank >= 2, [..., e, l] x [..., l, h]
// -> [..., e, h], either operand optionally transposed, batch axes broadcast numpy-style.
#include <array>
#include <cstring>
#include <utility>

#include "core/parallel.hpp"
#include "ops/decoders.hpp"
#include "ops/elementwise.hpp"

namespace vorx::rt {
namespace {

struct Product {
    int64_t e = 0, l = 0, h = 0;
    // Element strides of A along (e, l) and of B along (l, h).
    int64_t a_e = 0, a_l = 0, b_l = 0, b_h = 0;
    // The broadcast batch axes, walked with A's and B's matrix counts as strides, and the
    // number of batches. Offsets are computed per batch rather than listed: a model may ask
    // for many millions of empty or tiny products.
    Walk<3> walk;
    int64_t batches = 0;
    int64_t a_matrix = 0, b_matrix = 0;

    // The element offsets of batch `k`'s matrices in A and B.
    std::pair<int64_t, int64_t> offsets(int64_t k) const {
        const std::array<int64_t, 3> off = walk.row_offsets(k / walk.inner());
        const std::array<int64_t, 3>& step = walk.inner_stride();
        const int64_t i = k % walk.inner();
        return {(off[1] + i * step[1]) * a_matrix, (off[2] + i * step[2]) * b_matrix};
    }
};

class MatMulStep final : public Step {
public:
    explicit MatMulStep(Product p) : p_(std::move(p)) {}
    void run(const StepIo& io) override {
        const auto* a = static_cast<const float*>(io.in[0]);
        const auto* b = static_cast<const float*>(io.in[1]);
        auto* c = static_cast<float*>(io.out[0]);
        const Product& p = p_;
        const int64_t rows = p.batches * p.e;
        parallel_for(rows, rows * p.l * p.h, [&](int64_t r) {
            const auto [a_off, b_off] = p.offsets(r / p.e);
            const float* arow = a + a_off + r % p.e * p.a_e;
            const float* bmat = b + b_off;
            float* crow = c + r * p.h;
            if (p.b_h == 1) {
                // Rows of B added in turn: the inner loop runs along contiguous memory.
                std::fill(crow, crow + p.h, 0.0f);
                for (int64_t k = 0; k < p.l; ++k) {
                    const float s = arow[k * p.a_l];
                    const float* brow = bmat + k * p.b_l;
                    for (int64_t j = 0; j < p.h; ++j) crow[j] += s * brow[j];
                }
            } else {
                for (int64_t j = 0; j < p.h; ++j) {
                    float sum = 0.0f;
                    for (int64_t k = 0; k < p.l; ++k) sum += arow[k * p.a_l] * bmat[k * p.b_l + j * p.b_h];
                    crow[j] = sum;
                }
            }
        });
    }

private:
    Product p_;
};

class MatMulOp final : public Op {
public:
    MatMulOp(bool transpose_a, bool transpose_b) : ta_(transpose_a), tb_(transpose_b) {}

    // The output extents and the product's geometry.
    Result<std::pair<Dims, Product>> shape(const Dims& a, const Dims& b) const {
        if (a.size() < 2 || b.size() < 2) return fail("MatMul needs operands of rank 2 or more");
        const size_t ra = a.size(), rb = b.size();
        Product p;
        p.e = ta_ ? a[ra - 1] : a[ra - 2];
        p.l = ta_ ? a[ra - 2] : a[ra - 1];
        const int64_t lb = tb_ ? b[rb - 1] : b[rb - 2];
        p.h = tb_ ? b[rb - 2] : b[rb - 1];
        if (p.l != lb) return fail("MatMul of " + dims_text(a) + " and " + dims_text(b));
        p.a_e = ta_ ? 1 : a[ra - 1];
        p.a_l = ta_ ? a[ra - 1] : 1;
        p.b_l = tb_ ? 1 : b[rb - 1];
        p.b_h = tb_ ? b[rb - 1] : 1;

        const Dims batch_a(a.begin(), a.end() - 2), batch_b(b.begin(), b.end() - 2);
        VORX_TRY_ASSIGN(Dims batch, broadcast_dims(batch_a, batch_b));
        Dims out = batch;
        out.push_back(static_cast<int32_t>(p.e));
        out.push_back(static_cast<int32_t>(p.h));
        if (element_count(out) < 0) return fail("MatMul output too large");

        // Batch offsets: the broadcast batch axes walked with A's and B's matrix-sized strides.
        p.walk = broadcast_walk(batch, Layout::plain, batch_a, Layout::plain, batch_b, Layout::plain);
        p.a_matrix = int64_t{a[ra - 2]} * a[ra - 1];
        p.b_matrix = int64_t{b[rb - 2]} * b[rb - 1];
        p.batches = element_count(batch);
        if (p.walk.rows() * p.walk.inner() != p.batches) return fail("MatMul batch walk");
        return std::make_pair(std::move(out), std::move(p));
    }

    Status infer(std::span<const ValueInfo* const> in, std::span<ValueInfo> out) const override {
        if (in[0]->dtype != DType::f32 || in[1]->dtype != DType::f32) return fail("MatMul needs float operands");
        VORX_TRY_ASSIGN(auto s, shape(in[0]->dims, in[1]->dims));
        out[0].dtype = DType::f32;
        out[0].dims = std::move(s.first);
        out[0].format = Format::nchw;
        return {};
    }

    Result<std::unique_ptr<Step>> plan(const PlanArgs& args) const override {
        VORX_TRY_ASSIGN(auto s, shape(args.in[0]->dims, args.in[1]->dims));
        return std::unique_ptr<Step>(std::make_unique<MatMulStep>(std::move(s.second)));
    }

private:
    bool ta_, tb_;
};

} // namespace

Decoded decode_mat_mul(const fb::Op& op) {
    if (auto bad = check_arity(op, 2, 2)) return std::move(*bad);
    std::optional<Decoded> error;
    const fb::MatMul* p = param_of<fb::MatMul>(op, false, &error);
    if (error) return std::move(*error);
    if (p != nullptr && (p->weight() != nullptr || p->bias() != nullptr)) return unsupported("MatMul with stored weights");
    return decoded(std::make_unique<MatMulOp>(p != nullptr && p->transpose_a(), p != nullptr && p->transpose_b()));
}

} // namespace vorx::rt
