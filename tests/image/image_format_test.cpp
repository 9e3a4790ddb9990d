// Extensions, format names and signatures.
#include "image/decode/image_format.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vorx {
namespace {

TEST(PathExtension, FollowsTheLastPlainComponent) {
    struct Case {
        std::string path;
        std::optional<std::string> extension;
    };
    // Trailing slashes and a trailing "." are skipped to find the last component. A name that
    // starts with its only dot, like ".png", has no extension, but "..png" does. Nothing after the
    // last dot gives none, as does a last component of "..".
    const Case cases[] = {
        {"a.png", "png"},       {"dir/a.tar.png", "png"}, {"a.PNG", "PNG"},     {"/x/y/photo.jpeg", "jpeg"},
        {"..png", "png"},       {"a.png/", "png"},        {"a.png/.", "png"},   {"a.png//", "png"},
        {".png", std::nullopt}, {"a.", std::nullopt},     {"a", std::nullopt},  {"dir.png/a", std::nullopt},
        {"/", std::nullopt},    {"..", std::nullopt},     {"x/..", std::nullopt}, {".", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = path_extension(c.path);
        // The result is turned into std::string so it can be compared with the expected optional
        // string.
        EXPECT_EQ(got ? std::optional<std::string>(std::string(*got)) : std::nullopt, c.extension) << c.path;
    }
}

TEST(FormatFromExtension, NamesKnownFormatsInAnyCase) {
    struct Case {
        std::string extension;
        std::optional<ImageFormat> format;
    };
    // Case does not matter, but the whole text has to match. "pn" fails, so does "png " with its
    // trailing space, and non-ASCII bytes never match.
    const Case cases[] = {
        {"png", ImageFormat::Png},  {"APNG", ImageFormat::Png},      {"Jpg", ImageFormat::Jpeg},
        {"JPEG", ImageFormat::Jpeg}, {"jfif", ImageFormat::Jpeg},    {"gif", ImageFormat::Gif},
        {"WebP", ImageFormat::WebP}, {"tif", ImageFormat::Tiff},     {"TIFF", ImageFormat::Tiff},
        {"tga", ImageFormat::Tga},   {"dds", ImageFormat::Dds},      {"bmp", ImageFormat::Bmp},
        {"ico", ImageFormat::Ico},   {"hdr", ImageFormat::Hdr},      {"exr", ImageFormat::OpenExr},
        {"pbm", ImageFormat::Pnm},   {"pam", ImageFormat::Pnm},      {"ppm", ImageFormat::Pnm},
        {"pgm", ImageFormat::Pnm},   {"pnm", ImageFormat::Pnm},      {"ff", ImageFormat::Farbfeld},
        {"qoi", ImageFormat::Qoi},   {"avif", ImageFormat::Avif},    {"xyz", std::nullopt},
        {"pn", std::nullopt},        {"png ", std::nullopt},         {"j\xc3\xa9g", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(format_from_extension(c.extension), c.format) << c.extension;
}

TEST(FormatName, UsesTheNamesOfMessages) {
    // These are the spellings the decoder messages use, as in "Format error decoding Png".
    EXPECT_EQ(format_name(ImageFormat::Png), "Png");
    EXPECT_EQ(format_name(ImageFormat::Jpeg), "Jpeg");
    EXPECT_EQ(format_name(ImageFormat::WebP), "WebP");
    EXPECT_EQ(format_name(ImageFormat::OpenExr), "OpenExr");
    EXPECT_EQ(format_name(ImageFormat::Farbfeld), "Farbfeld");
}

TEST(FormatFromSignature, MatchesLeadingBytesInOrder) {
    struct Case {
        std::string bytes;
        std::optional<ImageFormat> format;
    };
    using namespace std::string_literals;
    // Every byte of a signature has to be present, so the PNG signature missing its last byte
    // fails. RIFF counts as WebP only with WEBP at offset 8. The ftypavif bytes after a different
    // four-byte prefix are refused. Empty or unknown data gives nullopt.
    const Case cases[] = {
        {"\x89PNG\r\n\x1a\nrest"s, ImageFormat::Png},
        {"\x89PNG\r\n\x1a"s, std::nullopt},  // one byte short
        {"\xff\xd8\xff\xe0"s, ImageFormat::Jpeg},
        {"GIF89a..."s, ImageFormat::Gif},
        {"GIF87a"s, ImageFormat::Gif},
        {"RIFF\x01\x02\x03\x04WEBPVP8"s, ImageFormat::WebP},
        {"RIFF\x01\x02\x03\x04WAVE"s, std::nullopt},
        {"MM\0*"s, ImageFormat::Tiff},
        {"II*\0"s, ImageFormat::Tiff},
        {"DDS |"s, ImageFormat::Dds},
        {"BMxx"s, ImageFormat::Bmp},
        {"\0\0\x01\0"s, ImageFormat::Ico},
        {"#?RADIANCE\n"s, ImageFormat::Hdr},
        {"\0\0\x12\x34" "ftypavif"s, ImageFormat::Avif},
        {"\x01\0\0\0" "ftypavif"s, std::nullopt},
        {"\x76\x2f\x31\x01"s, ImageFormat::OpenExr},
        {"qoif"s, ImageFormat::Qoi},
        {"P6\n"s, ImageFormat::Pnm},
        {"P7"s, ImageFormat::Pnm},
        {"P8"s, std::nullopt},
        {"farbfeld"s, ImageFormat::Farbfeld},
        {""s, std::nullopt},
        {"hello"s, std::nullopt},
    };
    for (const Case& c : cases) {
        // The s suffix keeps the embedded NULs in each literal. The bytes are then copied into the
        // vector that format_from_signature takes.
        const std::vector<uint8_t> data(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(format_from_signature(data), c.format) << c.bytes;
    }
}

} // namespace
} // namespace vorx
