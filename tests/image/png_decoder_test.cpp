// PNG decoding into the file's own colour type, and the errors of broken or oversized files.
#include "image/decode/png_decoder.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include "fixture_images.hpp"

namespace vorx {
namespace {

using testing::Bytes;
using testing::PngSpec;

Result<Image, DecodeError> decode(const Bytes& bytes) {
    // Decodes from memory through a ByteReader over the bytes.
    ByteReader reader(bytes);
    return decode_png(reader);
}

// 16-bit samples as the decoder leaves them: native byte order.
Bytes native16(std::initializer_list<uint16_t> samples) {
    Bytes out;
    for (uint16_t s : samples) {
        // Copies each sample's bytes as they lie in memory, so the result follows the host's byte
        // order.
        const auto* p = reinterpret_cast<const uint8_t*>(&s);
        out.insert(out.end(), p, p + 2);
    }
    return out;
}

TEST(DecodePng, KeepsTheFilesColourType) {
    struct Case {
        const char* name;
        PngSpec spec;
        PixelFormat format;
        Bytes pixels;
    };
    // Sub-byte greys scale to 8 bits. 1-bit 0b10100000 gives 255, 0, 255, then zeros. 2-bit 01 and
    // 11 give 0x55 and 0xff, that is × 85. 4-bit 1 and e give 0x11 and 0xee, × 17. Palette indices
    // expand to RGB. A tRNS chunk turns the result into an alpha format: a palette entry without a
    // tRNS alpha reads 255, and a grey or RGB pixel equal to the tRNS colour gets alpha 0.
    const Case cases[] = {
        {"grey 8", {.width = 2, .color_type = PNG_COLOR_TYPE_GRAY, .rows = {0x10, 0xf0}}, PixelFormat::L8, {0x10, 0xf0}},
        {"grey 1", {.width = 8, .color_type = PNG_COLOR_TYPE_GRAY, .bit_depth = 1, .rows = {0b10100000}},
         PixelFormat::L8, {255, 0, 255, 0, 0, 0, 0, 0}},
        {"grey 2", {.width = 2, .color_type = PNG_COLOR_TYPE_GRAY, .bit_depth = 2, .rows = {0b01110000}},
         PixelFormat::L8, {0x55, 0xff}},
        {"grey 4", {.width = 2, .color_type = PNG_COLOR_TYPE_GRAY, .bit_depth = 4, .rows = {0x1e}}, PixelFormat::L8,
         {0x11, 0xee}},
        {"grey 16", {.width = 2, .color_type = PNG_COLOR_TYPE_GRAY, .bit_depth = 16, .rows = {0x12, 0x34, 0xab, 0xcd}},
         PixelFormat::L16, native16({0x1234, 0xabcd})},
        {"grey alpha 8", {.color_type = PNG_COLOR_TYPE_GRAY_ALPHA, .rows = {7, 9}}, PixelFormat::La8, {7, 9}},
        {"grey alpha 16", {.color_type = PNG_COLOR_TYPE_GRAY_ALPHA, .bit_depth = 16, .rows = {1, 2, 3, 4}},
         PixelFormat::La16, native16({0x0102, 0x0304})},
        {"rgb 8", {.height = 2, .color_type = PNG_COLOR_TYPE_RGB, .rows = {1, 2, 3, 4, 5, 6}}, PixelFormat::Rgb8,
         {1, 2, 3, 4, 5, 6}},
        {"rgb 16", {.color_type = PNG_COLOR_TYPE_RGB, .bit_depth = 16, .rows = {0, 1, 0, 2, 0, 3}},
         PixelFormat::Rgb16, native16({1, 2, 3})},
        {"rgba 8", {.color_type = PNG_COLOR_TYPE_RGBA, .rows = {1, 2, 3, 4}}, PixelFormat::Rgba8, {1, 2, 3, 4}},
        {"rgba 16", {.color_type = PNG_COLOR_TYPE_RGBA, .bit_depth = 16, .rows = {0, 1, 0, 2, 0, 3, 0, 4}},
         PixelFormat::Rgba16, native16({1, 2, 3, 4})},
        {"palette",
         {.width = 3, .color_type = PNG_COLOR_TYPE_PALETTE, .rows = {1, 0, 1}, .palette = {10, 20, 30, 40, 50, 60}},
         PixelFormat::Rgb8, {40, 50, 60, 10, 20, 30, 40, 50, 60}},
        {"palette 2-bit",
         {.width = 2, .color_type = PNG_COLOR_TYPE_PALETTE, .bit_depth = 2, .rows = {0b01000000},
          .palette = {10, 20, 30, 40, 50, 60}},
         PixelFormat::Rgb8, {40, 50, 60, 10, 20, 30}},
        {"palette with transparency",
         {.width = 2, .color_type = PNG_COLOR_TYPE_PALETTE, .rows = {0, 1}, .palette = {10, 20, 30, 40, 50, 60},
          .transparency = {128}},
         PixelFormat::Rgba8, {10, 20, 30, 128, 40, 50, 60, 255}},
        {"grey with transparency",
         {.width = 2, .color_type = PNG_COLOR_TYPE_GRAY, .rows = {5, 6}, .transparency = {0, 5}}, PixelFormat::La8,
         {5, 0, 6, 255}},
        {"rgb with transparency",
         {.width = 2, .color_type = PNG_COLOR_TYPE_RGB, .rows = {1, 2, 3, 4, 5, 6}, .transparency = {0, 1, 0, 2, 0, 3}},
         PixelFormat::Rgba8, {1, 2, 3, 0, 4, 5, 6, 255}},
    };
    for (const Case& c : cases) {
        const auto image = decode(testing::encode_png(c.spec));
        ASSERT_TRUE(image) << c.name << ": " << image.error().message;
        EXPECT_EQ(image->width, c.spec.width) << c.name;
        EXPECT_EQ(image->height, c.spec.height) << c.name;
        EXPECT_EQ(image->format, c.format) << c.name;
        // Pixels are compared byte for byte, which is why the 16-bit expectations are built with
        // native16.
        EXPECT_EQ(image->data, c.pixels) << c.name;
    }
}

TEST(DecodePng, AssemblesInterlacedImages) {
    PngSpec spec{.width = 9, .height = 9, .color_type = PNG_COLOR_TYPE_RGB};
    // 9 × 9 covers a full 8 × 8 Adam7 block, so all seven passes hold pixels. Since 7 is coprime
    // to 256, the 243 bytes i × 7 mod 256 are all different, so any misplaced pixel shows.
    for (int i = 0; i < 9 * 9 * 3; ++i) spec.rows.push_back(static_cast<uint8_t>(i * 7));
    // The plain rows are saved as the expected output before interlacing is turned on, so the
    // decoder has to return them in plain order.
    Bytes plain = spec.rows;
    spec.interlaced = true;
    const auto image = decode(testing::encode_png(spec));
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(image->data, plain);
}

TEST(DecodePng, ReportsBrokenFilesAsFormatErrors) {
    PngSpec spec{.width = 16, .height = 16, .color_type = PNG_COLOR_TYPE_RGB, .rows = Bytes(16 * 16 * 3, 77)};
    const Bytes good = testing::encode_png(spec);
    Bytes bad_crc = good;
    bad_crc[29] ^= 1;  // last byte of the IHDR checksum
    Bytes bad_data = good;
    bad_data[45] ^= 0xff;  // inside the compressed data

    const Bytes cases[] = {
        Bytes(good.begin(), good.begin() + static_cast<long>(good.size()) / 2),  // cut inside the data
        Bytes(good.begin(), good.begin() + 20),                                   // cut inside the header
        Bytes(good.begin(), good.begin() + 8),                                    // signature only
        bad_crc,
        bad_data,
        Bytes{'n', 'o', 't', ' ', 'p', 'n', 'g', '!', 0, 0, 0, 0},
        Bytes{},
    };
    // Every case, empty input and a wrong signature included, has to fail with the Png
    // format-error prefix rather than another kind of error.
    for (const Bytes& bytes : cases) {
        const auto image = decode(bytes);
        ASSERT_FALSE(image) << bytes.size();
        EXPECT_EQ(image.error().message.rfind("Format error decoding Png: ", 0), 0u) << image.error().message;
    }
}

TEST(DecodePng, RefusesImagesOverTheBudgetBeforeAllocating) {
    struct Case {
        uint32_t width, height;
        int bit_depth, color_type;
    };
    // Each header claims a size whose decoded pixels exceed 2^29 bytes. For example, 21846 × 8192
    // × 3 = 536,887,296 is over 536,870,912, even though the 1-bit indices take a twenty-fourth of
    // that.
    const Case cases[] = {
        {100000, 100000, 8, PNG_COLOR_TYPE_RGBA},
        {0x7fffffff, 0x7fffffff, 16, PNG_COLOR_TYPE_RGBA},
        {0x7fffffff, 1, 8, PNG_COLOR_TYPE_GRAY},
        {16385, 8192, 8, PNG_COLOR_TYPE_RGBA},  // one column more than 512 MiB allows
        {21846, 8192, 1, PNG_COLOR_TYPE_PALETTE},  // 1-bit indices, yet RGB after expansion
    };
    for (const Case& c : cases) {
        // Only the header and a two-byte zlib header follow, with no pixel data. Refusal therefore
        // has to come from the IHDR size alone.
        Bytes bytes = testing::png_header(c.width, c.height, c.bit_depth, c.color_type);
        // A palette image needs a PLTE chunk before IDAT, so a single black entry is added.
        if (c.color_type == PNG_COLOR_TYPE_PALETTE) {
            const Bytes plte = testing::png_chunk("PLTE", {0, 0, 0});
            bytes.insert(bytes.end(), plte.begin(), plte.end());
        }
        const Bytes idat = testing::png_chunk("IDAT", {0x78, 0x9c});
        bytes.insert(bytes.end(), idat.begin(), idat.end());
        const auto image = decode(bytes);
        ASSERT_FALSE(image) << c.width << "x" << c.height;
        EXPECT_EQ(image.error().message, "Memory limit exceeded");
    }
}

// libpng keeps two rows of the image's width besides the image: a file of one very wide row
// would take three times the budget. Refused before any of it is allocated.
TEST(DecodePng, RefusesImagesWhoseRowBuffersGoOverTheBudget) {
    struct Case {
        uint32_t width;
        int bit_depth, color_type;
    };
    // Each file is one row high. RGBA16 is 8 bytes per pixel, so 2^25 pixels take 2^28 bytes, and
    // two more rows of that width make 3 × 2^28, over 2^29. (2^29 − 1) 1-bit greys expand to 2^29
    // − 1 bytes, under the limit alone but over it with the rows.
    const Case cases[] = {
        {1u << 26, 16, PNG_COLOR_TYPE_RGBA},  // exactly the budget in one row
        {1u << 25, 16, PNG_COLOR_TYPE_RGBA},  // half of it: the rows take the rest and more
        {(1u << 29) - 1, 1, PNG_COLOR_TYPE_GRAY},  // 1-bit samples, 8 bits after expansion
    };
    for (const Case& c : cases) {
        Bytes bytes = testing::png_header(c.width, 1, c.bit_depth, c.color_type);
        const Bytes idat = testing::png_chunk("IDAT", {0x78, 0x9c});
        bytes.insert(bytes.end(), idat.begin(), idat.end());
        // As above, only the header and an empty zlib start are given, so the refusal has to come
        // before any row is read.
        const auto image = decode(bytes);
        ASSERT_FALSE(image) << c.width;
        EXPECT_EQ(image.error().message, "Memory limit exceeded");
    }
}

} // namespace
} // namespace vorx
