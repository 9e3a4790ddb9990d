// Image operations the pipeline uses: conversion to 8-bit RGB, blank canvases, resizing with
// a triangle filter and rotation by quarter turns. Each returns a new image.
#pragma once

#include <array>
#include <cstdint>

#include "image/image.hpp"

namespace vorx {

// A width x height 8-bit RGB image, every byte 0.
Image new_rgb8(uint32_t width, uint32_t height);

// The image as 8-bit RGB (grey gives all three channels, alpha is dropped); a copy when it
// already is 8-bit RGB.
Image to_rgb8(const Image& image);

// The pixel at column x, row y as 8-bit red, green, blue and alpha.
std::array<uint8_t, 4> rgba8_at(const Image& image, uint32_t x, uint32_t y);

// Resizes to exactly width x height with a triangle (bilinear) filter, keeping the pixel
// format. Separable, vertical pass first into float, then horizontal; the kernel widens by the
// scale factor when shrinking; sample centres at (i + 0.5) x ratio; weights normalised. An
// image already of that size comes back as a copy.
Image resize_triangle(const Image& image, uint32_t width, uint32_t height);

// Quarter turns, keeping the pixel format.
Image rotate90_cw(const Image& image);   // result pixel (H - 1 - y, x) = source (x, y)
Image rotate180(const Image& image);     // result pixel (W - 1 - x, H - 1 - y) = source (x, y)
Image rotate90_ccw(const Image& image);  // result pixel (y, W - 1 - x) = source (x, y)

} // namespace vorx
