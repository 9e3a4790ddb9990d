// VORX_VECTOR_CLONES: compiles a function for baseline x86-64 and again for AVX2 and AVX-512,
// the loader picking the version the processor runs. Loops over long rows of floats (argmax,
// resizing, normalising) then use the full vector width while the project builds for the
// baseline. Only for loops whose result does not depend on the vector width.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VORX_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define VORX_VECTOR_CLONES
#endif
