// Bounds on what a model may make the runtime allocate. A model file and the input shapes
// are untrusted: a plan whose buffers exceed the session limit fails instead of allocating.
#pragma once

#include <cstdint>

namespace vorx::rt {

// The most bytes one session plans for its buffers (activations, inputs, outputs, values
// computed while planning). 4 GiB unless changed: a detection input of 4000 x 4000 pixels
// needs about a third of it.
int64_t session_memory_limit();

// Lowers (or raises) the limit for sessions planned afterwards; the fuzzer keeps it small.
void set_session_memory_limit(int64_t bytes);

} // namespace vorx::rt
