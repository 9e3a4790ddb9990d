/* The flat functions through which vorx reaches MNN: plain C calls over MNN's Interpreter and
 * Tensor classes. Failure shows in the result alone (null, 0 or MNN's non-zero error code); no
 * message is written here and no C++ exception leaves these functions.
 *
 * Handles are opaque: an interpreter (owned by the caller, released by
 * MNN_Interpreter_destroy), a session (belongs to its interpreter and dies with it) and a tensor
 * (session tensors belong to their session; tensors from MNN_Tensor_create belong to the caller
 * and are released by MNN_Tensor_destroy).
 *
 * MNN_Interpreter_getSessionInputAll, MNN_Interpreter_getSessionOutputAll and
 * MNN_Tensor_getDimensions return storage of their own that the next call of the same function
 * overwrites: callers copy the result at once. They are not re-entrant. */
#ifndef VORX_MNN_C_H
#define VORX_MNN_C_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MNN_Interpreter MNN_Interpreter;
typedef struct MNN_Session MNN_Session;
typedef struct MNN_Tensor MNN_Tensor;

/* Precision (0 normal, 1 high, 2 low, 3 low with bfloat16), power and memory modes
 * (0 normal, 1 high, 2 low). Each field goes into the MNN member of the same meaning. */
typedef struct MNN_BackendConfig {
    int32_t precision;
    int32_t power;
    int32_t memory;
} MNN_BackendConfig;

/* Forward type (0 CPU, 1 Metal, 3 OpenCL, 4 automatic choice, 7 Vulkan), the CPU thread count
 * (passed on unchanged) and an optional backend configuration. */
typedef struct MNN_ScheduleConfig {
    int32_t forward_type;
    int32_t num_threads;
    const MNN_BackendConfig* backend;
} MNN_ScheduleConfig;

/* One entry of a session's inputs or outputs. */
typedef struct MNN_TensorInfo {
    const char* name;
    MNN_Tensor* tensor;
} MNN_TensorInfo;

/* Null when MNN cannot load the file as a model. */
MNN_Interpreter* MNN_Interpreter_createFromFile(const char* path);
/* Destroys the interpreter with its sessions and their tensors; null is ignored. */
void MNN_Interpreter_destroy(MNN_Interpreter* interpreter);
/* A new session of the interpreter, or null. */
MNN_Session* MNN_Interpreter_createSession(MNN_Interpreter* interpreter, const MNN_ScheduleConfig* config);
/* Re-plans the session after its input tensors were resized. */
void MNN_Interpreter_resizeSession(MNN_Interpreter* interpreter, MNN_Session* session);
/* MNN's ErrorCode of the run, 0 when it succeeded. */
int32_t MNN_Interpreter_runSession(const MNN_Interpreter* interpreter, MNN_Session* session);
/* The session's input or output of that name, or null. */
MNN_Tensor* MNN_Interpreter_getSessionInput(MNN_Interpreter* interpreter, const MNN_Session* session, const char* name);
MNN_Tensor* MNN_Interpreter_getSessionOutput(MNN_Interpreter* interpreter, const MNN_Session* session, const char* name);
/* All inputs (outputs) in ascending byte order of their names; the count goes to *count. Null
 * when there are none, in which case the storage of an earlier call is left as it was. */
const MNN_TensorInfo* MNN_Interpreter_getSessionInputAll(const MNN_Interpreter* interpreter, const MNN_Session* session,
                                                         int32_t* count);
const MNN_TensorInfo* MNN_Interpreter_getSessionOutputAll(const MNN_Interpreter* interpreter, const MNN_Session* session,
                                                          int32_t* count);
/* Gives the tensor `count` dimensions; the session re-plans at its next resize. */
void MNN_Interpreter_resizeTensor(MNN_Interpreter* interpreter, MNN_Tensor* tensor, const int32_t* dims, int32_t count);

/* A new NCHW host tensor owning its memory. Element type code 0: int32, 1: uint32, any other
 * value: float32. Null on failure. */
MNN_Tensor* MNN_Tensor_create(int32_t count, const int32_t* dims, int32_t type_code);
/* Null is ignored. */
void MNN_Tensor_destroy(MNN_Tensor* tensor);
/* Copies between a session tensor and a host tensor: 1 on success, 0 on failure. */
int32_t MNN_Tensor_copyFromHostTensor(MNN_Tensor* tensor, const MNN_Tensor* host);
int32_t MNN_Tensor_copyToHostTensor(const MNN_Tensor* tensor, MNN_Tensor* host);
/* The tensor's host data, or null when it has none. */
void* MNN_Tensor_getHost(const MNN_Tensor* tensor);
/* The tensor's dimensions; their number goes to *count (0 for a tensor without dimensions, the
 * pointer then possibly null). */
const int32_t* MNN_Tensor_getDimensions(const MNN_Tensor* tensor, int32_t* count);
/* Waits for pending work on the tensor (map type 0 write, 1 read); MNN's result. */
int32_t MNN_Tensor_wait(MNN_Tensor* tensor, int32_t map_type, int32_t finish);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VORX_MNN_C_H */
