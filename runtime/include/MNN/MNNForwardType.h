// Backend selection: forward types and the backend configuration of a session.
#ifndef VORX_MNN_FORWARD_TYPE_H
#define VORX_MNN_FORWARD_TYPE_H

#include <stddef.h>
#include <stdint.h>

typedef enum {
    MNN_FORWARD_CPU = 0,
    MNN_FORWARD_METAL = 1,
    MNN_FORWARD_CUDA = 2,
    MNN_FORWARD_OPENCL = 3,
    MNN_FORWARD_AUTO = 4,
    MNN_FORWARD_NN = 5,
    MNN_FORWARD_OPENGL = 6,
    MNN_FORWARD_VULKAN = 7,
    MNN_FORWARD_USER_0 = 8,
    MNN_FORWARD_USER_1 = 9,
    MNN_FORWARD_HIAI = 10,
    MNN_FORWARD_USER_3 = 11,
    MNN_FORWARD_MUSA = 15,
    MNN_FORWARD_ALL = 16,
    MNN_FORWARD_CPU_EXTENSION = 17,
    MNN_CONVERT_QNN = 18,
    MNN_CONVERT_NEUROPILOT = 19,
} MNNForwardType;

#ifdef __cplusplus
namespace MNN {
// Hints for a backend. The built-in runtime accepts every mode and always computes in float32.
struct BackendConfig {
    enum MemoryMode { Memory_Normal = 0, Memory_High, Memory_Low };
    MemoryMode memory = Memory_Normal;

    enum PowerMode { Power_Normal = 0, Power_High, Power_Low };
    PowerMode power = Power_Normal;

    enum PrecisionMode { Precision_Normal = 0, Precision_High, Precision_Low, Precision_Low_BF16 };
    PrecisionMode precision = Precision_Normal;

    union {
        void* sharedContext = nullptr;
        size_t flags;
    };
};
} // namespace MNN
#endif

#endif // VORX_MNN_FORWARD_TYPE_H
