// The per-instruction-set parts of the Winograd F(4x4, 3x3) kernel: one block of tiles of one
// image, from the NHWC input to the NHWC output. winograd_layer.cpp prepares the weights and
// spreads the blocks over the thread team.
#pragma once

#include <cstdint>
#include <span>

#include "conv.hpp"

namespace vorx::rt::kernels {

struct WinogradJob {
    const float* src = nullptr;  // [n][h][w][cin]
    float* dst = nullptr;        // [n][oh][ow][cout]
    int64_t h = 0, w = 0, oh = 0, ow = 0;
    int64_t cin = 0, cout = 0;
    int64_t cin_pad = 0, cout_pad = 0;  // multiples of the vector width
    int64_t pad_top = 0, pad_left = 0;
    int64_t tiles_x = 0;         // tiles per row of output; a tile is 4x4 output pixels
    int64_t tiles = 0;           // tiles per image
    const float* u = nullptr;    // transformed weights [36][cin_pad][cout_pad]
    const float* bias = nullptr; // cout_pad values
    bool relu = false;           // a ReLU fused in registers
    std::span<const PostOp> tail;  // post-ops applied per output pixel after the ReLU
};

// One instruction set's kernel.
struct WinogradKernel {
    int32_t width;        // floats per vector; channel counts are padded to a multiple of it
    int32_t block_tiles;  // tiles per block
    // Computes tiles [first, first + block_tiles) (clipped to the image) of image `image`.
    // scratch: scratch_floats(cin_pad, cout_pad) floats owned by the calling thread.
    void (*run_block)(const WinogradJob& job, int64_t image, int64_t first, float* scratch);

    int64_t scratch_floats(int64_t cin_pad, int64_t cout_pad) const {
        return int64_t{36} * (block_tiles * (cin_pad + cout_pad) + cin_pad);
    }
};

const WinogradKernel& winograd_avx512_kernel();
const WinogradKernel& winograd_avx2_kernel();

} // namespace vorx::rt::kernels
