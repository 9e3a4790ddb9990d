// Loading a model file. The bytes are untrusted: the FlatBuffers verifier checks every offset
// and length first, then each tensor index, producer, parameter table and weight count is
// checked while the ops are decoded. Nothing of the file is kept: the Model owns copies.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format/mnn_generated.h"
#include "graph/model.hpp"
#include "ops/decode.hpp"
#include "ops/registry.hpp"

namespace vorx::rt {
namespace {

// MNN's verifier limits: 64 levels of nesting, a million tables.
constexpr flatbuffers::uoffset_t kMaxDepth = 64;
constexpr flatbuffers::uoffset_t kMaxTables = 1000000;
constexpr size_t kMaxFileBytes = (size_t{1} << 31) - 1;

std::string string_of(const flatbuffers::String* s) { return s != nullptr ? s->str() : std::string(); }

Status check_indices(const flatbuffers::Vector<int32_t>* v, size_t tensors, const std::string& what) {
    if (v == nullptr) return {};
    for (const int32_t t : *v) {
        if (t < 0 || static_cast<size_t>(t) >= tensors) {
            return fail(what + " tensor index " + std::to_string(t) + " out of range");
        }
    }
    return {};
}

Result<ModelOp> load_op(const fb::Op* src, size_t index, Model& model) {
    if (src == nullptr || src->output_indexes() == nullptr) {
        return fail("Invalid Model, the " + std::to_string(index) + " op is empty");
    }
    ModelOp op;
    op.type = src->type();
    op.name = string_of(src->name());
    const std::string where = "op " + std::to_string(index) + " (" + op.name + ")";
    if (src->external_path() != nullptr) return fail(where + ": weights in an external file");
    const size_t tensors = model.tensor_names.size();
    VORX_TRY(check_indices(src->input_indexes(), tensors, where + ": input"));
    VORX_TRY(check_indices(src->output_indexes(), tensors, where + ": output"));
    op.inputs = int_vector(src->input_indexes());
    op.outputs = int_vector(src->output_indexes());
    // Ops run in file order: every input is made by an earlier op, every tensor by one op.
    for (const int32_t t : op.inputs) {
        if (model.producer[t] < 0) return fail(where + ": input " + model.tensor_names[t] + " is not made before");
    }
    for (const int32_t t : op.outputs) {
        if (model.producer[t] >= 0) return fail(where + ": tensor " + model.tensor_names[t] + " made twice");
        model.producer[t] = static_cast<int32_t>(index);
    }
    const OpDef* def = find_op_def(op.type);
    if (def == nullptr) {
        op.unsupported = "op type " + op_type_name(op.type);
        return op;
    }
    Decoded d = def->decode(*src);
    if (d.invalid) return fail(where + ": " + d.message);
    if (!d.op) {
        op.unsupported = std::string(def->name) + " with " + d.message;
        return op;
    }
    op.op = std::move(d.op);
    return op;
}

} // namespace

Result<std::unique_ptr<Model>> load_model(std::span<const uint8_t> bytes) {
    if (bytes.size() > kMaxFileBytes) return fail("Invalidate buffer to create MNN Module");
    // Tables are read in place when the caller's buffer is aligned as the allocator aligns, else
    // from an aligned copy: the caller's buffer may sit anywhere.
    std::vector<uint8_t> copy;
    const uint8_t* buffer = bytes.data();
    if (reinterpret_cast<uintptr_t>(buffer) % alignof(std::max_align_t) != 0) {
        copy.assign(bytes.begin(), bytes.end());
        buffer = copy.data();
    }
    flatbuffers::Verifier verifier(buffer, bytes.size(), kMaxDepth, kMaxTables);
    if (!fb::VerifyNetBuffer(verifier)) return fail("Invalidate buffer to create MNN Module");
    const fb::Net* net = fb::GetNet(buffer);
    if (net->oplists() == nullptr || net->tensor_name() == nullptr) {
        return fail("Invalid net, for null oplist or tensorName");
    }
    if (net->usage() != 0) return fail("model usage " + std::to_string(net->usage()) + " is not inference");
    if (net->subgraphs() != nullptr && net->subgraphs()->size() != 0) return fail("models with sub-graphs are not supported");

    auto model = std::make_unique<Model>();
    for (const flatbuffers::String* name : *net->tensor_name()) model->tensor_names.push_back(string_of(name));
    model->producer.assign(model->tensor_names.size(), -1);
    model->ops.reserve(net->oplists()->size());
    for (size_t i = 0; i < net->oplists()->size(); ++i) {
        VORX_TRY_ASSIGN(ModelOp op, load_op(net->oplists()->Get(static_cast<flatbuffers::uoffset_t>(i)), i, *model));
        model->ops.push_back(std::move(op));
    }
    if (net->output_name() != nullptr) {
        for (const flatbuffers::String* name : *net->output_name()) model->output_names.push_back(string_of(name));
    }
    model->biz_code = string_of(net->biz_code());
    model->uuid = string_of(net->mnn_uuid());
    return model;
}

} // namespace vorx::rt
