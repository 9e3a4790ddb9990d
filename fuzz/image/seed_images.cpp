// Writes the image fuzzer's seed corpus: small PNGs of every colour type and bit depth (grey at
// 1, 4, 8 and 16 bits, grey with alpha, palettes with and without transparency, RGB and RGBA at
// 8 and 16 bits, interlaced ones) and JPEGs (grey, colour, progressive, CMYK). Usage:
// vorx_fuzz_image_seeds <folder>.
#include <png.h>

#include <cstdio>
#include <string>

#include "fixture_images.hpp"

using vorx::testing::Bytes;
using vorx::testing::JpegSpec;
using vorx::testing::PngSpec;

namespace {

constexpr uint32_t kWidth = 13;
constexpr uint32_t kHeight = 7;

// Reports success only when the file opens, every byte is written and the close succeeds; fclose
// runs even after a short write, so the handle is never left open.
bool write(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Packed rows of a diagonal gradient, `bits` per sample (16-bit samples big-endian, as PNG
// stores them).
Bytes gradient(int channels, int bits) {
    // Bits per row are rounded up to whole bytes: 13 grey pixels at 4 bits are 52 bits, so (52 +
    // 7) / 8 = 7 bytes, the last nibble padding.
    const size_t row_bytes = (static_cast<size_t>(kWidth) * channels * bits + 7) / 8;
    // Zero-filled because sub-byte samples are ORed into place below.
    Bytes rows(row_bytes * kHeight, 0);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            for (int c = 0; c < channels; ++c) {
                const size_t sample = static_cast<size_t>(x) * channels + c;
                // Multiplying by 0x0101 repeats the low byte in the byte above it, so 8-bit and
                // 16-bit images carry the same pattern: at x = 1, y = 0, c = 0 the value is 19 *
                // 0x0101 = 0x1313, stored as 0x13 at 8 bits and as 0x13 0x13 at 16.
                const unsigned value = (x * 19 + y * 37 + c * 71) * 0x0101u;  // 16 bits
                uint8_t* row = rows.data() + y * row_bytes;
                if (bits == 16) {
                    row[sample * 2] = static_cast<uint8_t>(value >> 8);
                    row[sample * 2 + 1] = static_cast<uint8_t>(value);
                } else if (bits == 8) {
                    row[sample] = static_cast<uint8_t>(value);
                } else {
                    // Sub-byte samples are packed from the most significant bit down, each keeping
                    // the top `bits` bits of the value: at 4 bits, sample 1 starts at bit 4 and
                    // shifts by 8 - 4 - 4 = 0 into the low nibble of byte 0.
                    const size_t bit = sample * bits;
                    const unsigned v = (value >> (16 - bits)) & ((1u << bits) - 1);
                    row[bit / 8] |= static_cast<uint8_t>(v << (8 - bits - bit % 8));
                }
            }
        }
    }
    return rows;
}

Bytes png(int color_type, int bits, int channels, bool interlaced = false, Bytes transparency = {}) {
    PngSpec spec{.width = kWidth, .height = kHeight, .color_type = color_type, .bit_depth = bits};
    spec.rows = gradient(channels, bits);
    spec.interlaced = interlaced;
    spec.transparency = std::move(transparency);
    // Palettes get 1 << bits RGB entries of three bytes each, so every index the gradient can
    // produce at that depth has an entry.
    if (color_type == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < (1 << bits); ++i) {
            spec.palette.insert(spec.palette.end(), {static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 8),
                                                     static_cast<uint8_t>(i * 3)});
        }
    }
    return vorx::testing::encode_png(spec);
}

Bytes jpeg(int components, bool progressive) {
    // JPEG samples are 8-bit and interleaved per pixel, `components` of them, taken from the same
    // gradient.
    JpegSpec spec{.width = kWidth, .height = kHeight, .components = components};
    spec.pixels = gradient(components, 8);
    spec.quality = 75;
    spec.progressive = progressive;
    return vorx::testing::encode_jpeg(spec);
}

} // namespace

int main(int argc, char** argv) {
    // Status 2 for wrong usage; status 1 when a file cannot be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    // For grey8_trns the two-byte transparent grey value 19 equals the sample at x = 1, y = 0, so
    // some pixels really become transparent.
    const struct {
        const char* name;
        Bytes bytes;
    } seeds[] = {
        {"grey1.png", png(PNG_COLOR_TYPE_GRAY, 1, 1)},
        {"grey4.png", png(PNG_COLOR_TYPE_GRAY, 4, 1)},
        {"grey8.png", png(PNG_COLOR_TYPE_GRAY, 8, 1)},
        {"grey16.png", png(PNG_COLOR_TYPE_GRAY, 16, 1)},
        {"grey8_trns.png", png(PNG_COLOR_TYPE_GRAY, 8, 1, false, {0, 19})},
        {"grey_alpha8.png", png(PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2)},
        {"grey_alpha16.png", png(PNG_COLOR_TYPE_GRAY_ALPHA, 16, 2)},
        {"palette2_trns.png", png(PNG_COLOR_TYPE_PALETTE, 2, 1, false, {0, 128})},
        {"palette8.png", png(PNG_COLOR_TYPE_PALETTE, 8, 1)},
        {"rgb8.png", png(PNG_COLOR_TYPE_RGB, 8, 3)},
        {"rgb8_trns.png", png(PNG_COLOR_TYPE_RGB, 8, 3, false, {0, 0, 0, 19, 0, 71})},
        {"rgb16.png", png(PNG_COLOR_TYPE_RGB, 16, 3)},
        {"rgba8.png", png(PNG_COLOR_TYPE_RGB_ALPHA, 8, 4)},
        {"rgba16.png", png(PNG_COLOR_TYPE_RGB_ALPHA, 16, 4)},
        {"rgb8_interlaced.png", png(PNG_COLOR_TYPE_RGB, 8, 3, true)},
        {"grey16_interlaced.png", png(PNG_COLOR_TYPE_GRAY, 16, 1, true)},
        {"grey.jpg", jpeg(1, false)},
        {"rgb.jpg", jpeg(3, false)},
        {"rgb_progressive.jpg", jpeg(3, true)},
        {"grey_progressive.jpg", jpeg(1, true)},
        {"cmyk.jpg", jpeg(4, false)},
    };
    // Stops at the first file that cannot be written, leaving the earlier ones on disk.
    for (const auto& seed : seeds) {
        if (!write(dir + seed.name, seed.bytes)) return 1;
    }
    return 0;
}
