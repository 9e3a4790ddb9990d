// JPEG decoding into grey or RGB, and the errors of truncated, broken or oversized files.
#include "image/decode/jpeg_decoder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "fixture_images.hpp"

namespace vorx {
namespace {

using testing::Bytes;
using testing::JpegSpec;

Result<Image, DecodeError> decode(const Bytes& bytes) {
    ByteReader reader(bytes);
    return decode_jpeg(reader);
}

// A pattern with detail in every block, so that the entropy-coded data fills most of the file.
JpegSpec textured(uint32_t size, bool progressive) {
    JpegSpec spec{.width = size, .height = size, .progressive = progressive};
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            spec.pixels.insert(spec.pixels.end(), {static_cast<uint8_t>(x * 37 + y * 11),
                                                   static_cast<uint8_t>(x * y), static_cast<uint8_t>(y * 53)});
        }
    }
    return spec;
}

void expect_near_everywhere(const Image& image, const Bytes& colour, int tolerance) {
    const size_t channels = colour.size();
    ASSERT_EQ(image.data.size() % channels, 0u);
    for (size_t i = 0; i < image.data.size(); ++i) {
        ASSERT_LE(std::abs(image.data[i] - colour[i % channels]), tolerance) << "byte " << i;
    }
}

// An image of one colour, `pixel` holding one sample per component.
JpegSpec solid(uint32_t width, uint32_t height, const Bytes& pixel, bool progressive = false) {
    JpegSpec spec{.width = width, .height = height, .components = static_cast<int>(pixel.size()),
                  .progressive = progressive};
    for (uint32_t i = 0; i < width * height; ++i) spec.pixels.insert(spec.pixels.end(), pixel.begin(), pixel.end());
    return spec;
}

TEST(DecodeJpeg, DecodesGreyAndColourInTheirOwnTypes) {
    struct Case {
        const char* name;
        JpegSpec spec;
        PixelFormat format;
        Bytes colour;
    };
    const Case cases[] = {
        {"grey", solid(16, 8, {100}), PixelFormat::L8, {100}},
        {"rgb", solid(8, 16, {200, 30, 60}), PixelFormat::Rgb8, {200, 30, 60}},
        {"rgb progressive", solid(8, 16, {200, 30, 60}, true), PixelFormat::Rgb8, {200, 30, 60}},
        // Adobe CMYK is stored inverted: 255 is no ink, so this is magenta.
        {"cmyk", solid(8, 8, {255, 0, 255, 255}), PixelFormat::Rgb8, {255, 0, 255}},
    };
    for (const Case& c : cases) {
        const auto image = decode(testing::encode_jpeg(c.spec));
        ASSERT_TRUE(image) << c.name << ": " << image.error().message;
        EXPECT_EQ(image->width, c.spec.width) << c.name;
        EXPECT_EQ(image->height, c.spec.height) << c.name;
        EXPECT_EQ(image->format, c.format) << c.name;
        expect_near_everywhere(*image, c.colour, 3);
    }
}

TEST(DecodeJpeg, TruncatedDataIsAnErrorNotAGreyImage) {
    for (const bool progressive : {false, true}) {
        const Bytes whole = testing::encode_jpeg(textured(64, progressive));
        ASSERT_TRUE(decode(whole));
        const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() * 2 / 3));
        const auto image = decode(cut);
        ASSERT_FALSE(image) << "progressive " << progressive;
        EXPECT_EQ(image.error().message, "Format error decoding Jpeg: Premature end of JPEG file");
    }
}

TEST(DecodeJpeg, StopsAtAnUnreasonableNumberOfScans) {
    JpegSpec spec = textured(16, false);
    spec.exhaustive_scans = true;
    const auto image = decode(testing::encode_jpeg(spec));
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().message, "Format error decoding Jpeg: too many scans");
}

TEST(DecodeJpeg, ReportsBrokenFilesAsFormatErrors) {
    const Bytes whole = testing::solid_rgb_jpeg(8, 8, 1, 2, 3);
    const Bytes cases[] = {
        Bytes{0xff, 0xd8, 0xff},
        Bytes{0xff, 0xd8, 0xff, 0x00, 0x12, 0x34, 0x56},
        Bytes(whole.begin(), whole.begin() + 40),  // inside the tables
        Bytes{},
    };
    for (const Bytes& bytes : cases) {
        const auto image = decode(bytes);
        ASSERT_FALSE(image) << bytes.size();
        EXPECT_EQ(image.error().message.rfind("Format error decoding Jpeg: ", 0), 0u) << image.error().message;
    }
}

// The file with the size in its frame header (FF C0 baseline or FF C2 progressive: length (2),
// precision (1), height (2), width (2)) replaced.
Bytes with_frame_size(Bytes bytes, uint8_t frame_marker, uint16_t width, uint16_t height) {
    size_t sof = 0;
    while (!(bytes.at(sof) == 0xff && bytes.at(sof + 1) == frame_marker)) ++sof;
    bytes.at(sof + 5) = static_cast<uint8_t>(height >> 8);
    bytes.at(sof + 6) = static_cast<uint8_t>(height);
    bytes.at(sof + 7) = static_cast<uint8_t>(width >> 8);
    bytes.at(sof + 8) = static_cast<uint8_t>(width);
    return bytes;
}

TEST(DecodeJpeg, RefusesImagesOverTheBudgetBeforeAllocating) {
    const Bytes bytes = with_frame_size(testing::solid_rgb_jpeg(8, 8, 1, 2, 3), 0xc0, 65000, 65000);
    const auto image = decode(bytes);
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().message, "Memory limit exceeded");
}

TEST(DecodeJpeg, PixelsAndTheDecodersBuffersShareTheBudget) {
    // 14000 x 14000 grey pixels take 196 MB, within the budget, but a progressive file also
    // holds every coefficient of the image (392 MB) while it is decoded.
    const Bytes small = testing::encode_jpeg(solid(16, 16, {128}, true));
    const auto image = decode(with_frame_size(small, 0xc2, 14000, 14000));
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().message, "Memory limit exceeded");
}

} // namespace
} // namespace vorx
