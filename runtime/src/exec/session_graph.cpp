// The ops a session runs and the fusion of element-wise chains into conv-like ops.
#include "exec/session_graph.hpp"

#include "ops/registry.hpp"

namespace vorx::rt {
namespace {

// The constant value of a tensor, or null when it is not a Const's output.
const ValueInfo* constant_of(const Model& model, int32_t tensor) {
    const Op* op = model.ops[model.producer[tensor]].op.get();
    return op != nullptr ? op->constant_value() : nullptr;
}

using Kind = kernels::PostOp::Kind;

// x*s then +b (two affine ops, the converter's "learnable affine") are one affine op: s*x + b
// rounds the product and the sum exactly as the two ops do.
bool merges_into(const kernels::PostOp& last, const kernels::PostOp& op) {
    return last.kind == Kind::Linear && last.beta == 0.0f && op.kind == Kind::Linear && op.alpha == 1.0f;
}

// Appends `ops` to a chain, merging an exact pair of affine ops into one.
void append_post_ops(std::vector<kernels::PostOp>& chain, const std::vector<kernels::PostOp>& ops) {
    for (const kernels::PostOp& op : ops) {
        if (!chain.empty() && merges_into(chain.back(), op)) {
            chain.back().beta = op.beta;
        } else {
            chain.push_back(op);
        }
    }
}

// Follows single consumers of `from`'s output while they are element-wise ops that can run as
// post-ops, stopping at a session output.
void fuse_chain(const Model& model, const std::vector<std::vector<int32_t>>& consumers,
                const std::vector<bool>& is_output, size_t from, SessionGraph& g) {
    int32_t t = model.ops[from].outputs[0];
    for (;;) {
        if (is_output[t] || consumers[t].size() != 1) break;
        const ModelOp& next = model.ops[consumers[t][0]];
        if (next.op == nullptr || next.outputs.size() != 1) break;
        std::vector<const ValueInfo*> in;
        size_t position = next.inputs.size();
        for (size_t k = 0; k < next.inputs.size(); ++k) {
            if (next.inputs[k] == t && position == next.inputs.size()) {
                position = k;
                in.push_back(nullptr);
            } else {
                in.push_back(constant_of(model, next.inputs[k]));
            }
        }
        std::vector<kernels::PostOp> ops = next.op->as_post_ops(in, position);
        if (ops.empty()) break;
        append_post_ops(g.post_ops[from], ops);
        g.absorbed[static_cast<size_t>(consumers[t][0])] = true;
        t = next.outputs[0];
    }
    g.chain_end[from] = t;
}

} // namespace

Result<SessionGraph> make_session_graph(const Model& model, std::vector<int32_t> outputs) {
    const size_t n_ops = model.ops.size();
    const size_t n_tensors = model.tensor_names.size();
    SessionGraph g;
    g.outputs = std::move(outputs);
    g.needed.assign(n_ops, false);
    g.absorbed.assign(n_ops, false);
    g.post_ops.assign(n_ops, {});
    g.chain_end.assign(n_ops, -1);

    std::vector<bool> is_output(n_tensors, false);
    std::vector<bool> wanted(n_tensors, false);
    for (const int32_t t : g.outputs) is_output[t] = wanted[t] = true;
    for (size_t i = n_ops; i-- > 0;) {
        const ModelOp& op = model.ops[i];
        bool needed = false;
        for (const int32_t t : op.outputs) needed = needed || wanted[t];
        if (!needed) continue;
        g.needed[i] = true;
        for (const int32_t t : op.inputs) wanted[t] = true;
    }
    for (size_t i = 0; i < n_ops; ++i) {
        const ModelOp& op = model.ops[i];
        if (op.op != nullptr && op.op->kind() == OpKind::input) g.inputs.push_back(op.outputs[0]);
        if (g.needed[i] && op.op == nullptr) return fail("op " + op.name + ": " + op.unsupported + " is not supported");
    }

    std::vector<std::vector<int32_t>> consumers(n_tensors);
    for (size_t i = 0; i < n_ops; ++i) {
        if (!g.needed[i]) continue;
        for (const int32_t t : model.ops[i].inputs) consumers[t].push_back(static_cast<int32_t>(i));
    }
    g.sole_reader.assign(n_tensors, -1);
    for (size_t t = 0; t < n_tensors; ++t) {
        if (consumers[t].size() == 1) g.sole_reader[t] = consumers[t][0];
    }
    for (size_t i = 0; i < n_ops; ++i) {
        if (!g.needed[i] || !model.ops[i].op->takes_post_ops()) continue;
        fuse_chain(model, consumers, is_output, i, g);
        Status bound = model.ops[i].op->bind_post_ops(g.post_ops[i]);
        if (!bound) return fail("op " + model.ops[i].name + ": " + bound.error().message);
    }
    return g;
}

} // namespace vorx::rt
