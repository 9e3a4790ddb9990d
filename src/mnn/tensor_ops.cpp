// The tensor operations over the flat MNN functions.
#include "mnn/tensor_ops.hpp"

#include <cstddef>
#include <string>

#include "common/fatal.hpp"

namespace vorx {
namespace {

// MNN_Tensor_create makes float32 for any code other than 0 and 1, so 2 selects 32-bit floats.
constexpr int32_t kFloatTypeCode = 2;

// The element count of the tensor's dimensions, 0 when it has none or they are not a usable
// extent (a zero or negative dimension, a product beyond what memory can hold).
size_t element_count(const MNN_Tensor* tensor) {
    int32_t count = 0;
    // The dimension storage is shared and overwritten by the next call, so it is read completely
    // before anything else calls MNN_Tensor_getDimensions.
    const int32_t* dims = MNN_Tensor_getDimensions(tensor, &count);
    if (dims == nullptr || count <= 0) return 0;
    int64_t product = 1;
    for (int32_t i = 0; i < count; ++i) {
        if (dims[i] <= 0) return 0;
        // Every factor is positive here, and the product is checked at each step. For example, {1,
        // 3, 48, 320} gives 46080, while an overflow gives 0 rather than a wrapped count.
        if (__builtin_mul_overflow(product, static_cast<int64_t>(dims[i]), &product)) return 0;
    }
    // This keeps the span's byte size within ptrdiff_t; a larger extent counts as unusable and
    // yields 0.
    if (static_cast<uint64_t>(product) > PTRDIFF_MAX / sizeof(float)) return 0;
    return static_cast<size_t>(product);
}

// The host memory of the tensor: the host pointer, then the dimensions' element count.
std::span<float> host_view(const MNN_Tensor* tensor) {
    // The host memory is viewed as floats, with its length taken from the dimensions. A missing
    // host pointer and an unusable extent both give an empty span.
    auto* host = static_cast<float*>(MNN_Tensor_getHost(tensor));
    if (host == nullptr) return {};
    return {host, element_count(tensor)};
}

using Lookup = MNN_Tensor* (*)(MNN_Interpreter*, const MNN_Session*, const char*);

// `lookup` selects the input or output function, and `not_found_prefix` starts the message for a
// missing name, so both getters share one path.
Result<MNN_Tensor*, MnnError> find_tensor(Lookup lookup, std::string_view not_found_prefix,
                                          MNN_Interpreter* interpreter, const MNN_Session* session,
                                          std::string_view name) {
    // A NUL byte would end the C string early, so the lookup would search for a different name;
    // such names are rejected first.
    if (auto error = nul_byte_error(name)) {
        return Err(MnnError{MnnError::Kind::TensorAccess, "Invalid name: " + *error});
    }
    // A string_view need not be NUL-terminated, so the name is copied into a std::string to get
    // c_str.
    const std::string c_name(name);
    MNN_Tensor* tensor = lookup(interpreter, session, c_name.c_str());
    if (tensor == nullptr) {
        // For an input named "x", this gives "Tensor 'x' not found".
        return Err(MnnError{MnnError::Kind::TensorAccess, std::string(not_found_prefix) + c_name + "' not found"});
    }
    return tensor;
}

} // namespace

std::optional<std::string> nul_byte_error(std::string_view text) {
    const size_t position = text.find('\0');
    if (position == std::string_view::npos) return std::nullopt;
    return "nul byte found in provided data at position: " + std::to_string(position);
}

Result<void, MnnError> run_session(const MNN_Interpreter* interpreter, MNN_Session* session) {
    const int32_t code = MNN_Interpreter_runSession(interpreter, session);
    // MNN code 3 becomes SessionRun "Error code: 3".
    if (code != 0) return Err(MnnError{MnnError::Kind::SessionRun, "Error code: " + std::to_string(code)});
    return {};
}

HostTensor create_host_tensor(std::span<const int32_t> dims) {
    MNN_Tensor* tensor = MNN_Tensor_create(static_cast<int32_t>(dims.size()), dims.data(), kFloatTypeCode);
    // A null result stops the program instead of returning an MnnError.
    if (tensor == nullptr) fatal_stop("Failed to create host tensor");
    return HostTensor(tensor);
}

Result<void, MnnError> copy_from_host_tensor(MNN_Tensor* tensor, const MNN_Tensor* host) {
    // The flat function returns 0 on failure and 1 on success.
    if (MNN_Tensor_copyFromHostTensor(tensor, host) == 0) {
        return Err(MnnError{MnnError::Kind::TensorCopy, "Failed to copy from host tensor"});
    }
    return {};
}

Result<void, MnnError> copy_to_host_tensor(const MNN_Tensor* tensor, MNN_Tensor* host) {
    if (MNN_Tensor_copyToHostTensor(tensor, host) == 0) {
        return Err(MnnError{MnnError::Kind::TensorCopy, "Failed to copy to host tensor"});
    }
    return {};
}

std::vector<int32_t> tensor_shape(const MNN_Tensor* tensor) {
    int32_t count = 0;
    const int32_t* dims = MNN_Tensor_getDimensions(tensor, &count);
    if (dims == nullptr || count <= 0) return {};
    // The dimensions are copied out of the flat function's storage, which the next
    // MNN_Tensor_getDimensions call overwrites.
    return std::vector<int32_t>(dims, dims + count);
}

Result<MNN_Tensor*, MnnError> get_session_input(MNN_Interpreter* interpreter, const MNN_Session* session,
                                                std::string_view name) {
    return find_tensor(MNN_Interpreter_getSessionInput, "Tensor '", interpreter, session, name);
}

Result<MNN_Tensor*, MnnError> get_session_output(MNN_Interpreter* interpreter, const MNN_Session* session,
                                                 std::string_view name) {
    return find_tensor(MNN_Interpreter_getSessionOutput, "Output tensor '", interpreter, session, name);
}

std::span<const float> tensor_host_data(const MNN_Tensor* tensor) { return host_view(tensor); }

// This shares host_view with tensor_host_data, so it has the same length and emptiness rules.
std::span<float> tensor_host_buffer(MNN_Tensor* tensor) { return host_view(tensor); }

} // namespace vorx
