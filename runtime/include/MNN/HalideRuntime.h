// Element types and the raw buffer record of a tensor, as MNN's class interface exposes them.
#ifndef VORX_MNN_HALIDE_RUNTIME_H
#define VORX_MNN_HALIDE_RUNTIME_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum halide_type_code_t {
    halide_type_int = 0,
    halide_type_uint = 1,
    halide_type_float = 2,
    halide_type_handle = 3,
    halide_type_bfloat = 4
} halide_type_code_t;

#ifdef __cplusplus
} // extern "C"
#endif

// The scalar type of one element: a type code, a bit width and a lane count.
struct halide_type_t {
    uint8_t code;
    uint8_t bits;
    uint16_t lanes;

#ifdef __cplusplus
    halide_type_t(halide_type_code_t c, uint8_t b, uint16_t l = 1)
        : code(static_cast<uint8_t>(c)), bits(b), lanes(l) {}
    halide_type_t() : code(0), bits(0), lanes(0) {}
    bool operator==(const halide_type_t& other) const {
        return code == other.code && bits == other.bits && lanes == other.lanes;
    }
    bool operator!=(const halide_type_t& other) const { return !(*this == other); }
    int bytes() const { return (bits + 7) / 8; }
#endif
};

// One dimension of a buffer: its start, its extent and its stride in elements.
typedef struct halide_dimension_t {
    int32_t min;
    int32_t extent;
    int32_t stride;
    uint32_t flags;
} halide_dimension_t;

// The raw view of a tensor's memory; only `host` and `type` matter on the CPU.
typedef struct halide_buffer_t {
    uint64_t device;
    const void* device_interface;
    uint8_t* host;
    uint64_t flags;
    struct halide_type_t type;
    int32_t dimensions;
    halide_dimension_t* dim;
    void* padding;
} halide_buffer_t;

#ifdef __cplusplus
template <typename T> halide_type_t halide_type_of();
template <> inline halide_type_t halide_type_of<float>() { return halide_type_t(halide_type_float, 32); }
template <> inline halide_type_t halide_type_of<double>() { return halide_type_t(halide_type_float, 64); }
template <> inline halide_type_t halide_type_of<int32_t>() { return halide_type_t(halide_type_int, 32); }
template <> inline halide_type_t halide_type_of<uint32_t>() { return halide_type_t(halide_type_uint, 32); }
template <> inline halide_type_t halide_type_of<int16_t>() { return halide_type_t(halide_type_int, 16); }
template <> inline halide_type_t halide_type_of<uint16_t>() { return halide_type_t(halide_type_uint, 16); }
template <> inline halide_type_t halide_type_of<int8_t>() { return halide_type_t(halide_type_int, 8); }
template <> inline halide_type_t halide_type_of<uint8_t>() { return halide_type_t(halide_type_uint, 8); }
template <> inline halide_type_t halide_type_of<int64_t>() { return halide_type_t(halide_type_int, 64); }
#endif

#endif // VORX_MNN_HALIDE_RUNTIME_H
