// Choosing the decoder: extensions for files (opened first), signatures for bytes.
#include "image/decode/load_image.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>

#include <sys/stat.h>

#include "fixture_images.hpp"

namespace vorx {
namespace {

using testing::Bytes;

Bytes small_png() {
    // A 2 × 1 RGB PNG whose decoded bytes are exactly its row, 1 to 6.
    return testing::encode_png({.width = 2, .color_type = PNG_COLOR_TYPE_RGB, .rows = {1, 2, 3, 4, 5, 6}});
}

TEST(LoadImageFile, ReportsFileAndFormatErrors) {
    const testing::TempDir dir;
    const Bytes png = small_png();
    struct Case {
        std::string name;
        bool exists;  // written into the folder first
        std::string message;
    };
    // A missing file fails on opening, whatever its extension, and only an existing one reaches
    // the format checks. Unknown extensions are quoted with escapes: a quote becomes \" and the
    // byte 0xFF becomes \xFF. A name ending in a dot, or with only a leading dot, has no
    // extension.
    const Case cases[] = {
        {"missing.png", false, "No such file or directory (os error 2)"},
        {"missing.gif", false, "No such file or directory (os error 2)"},
        {"picture.gif", true, "The image format Gif is not supported"},
        {"picture.WEBP", true, "The image format WebP is not supported"},
        {"picture.exr", true, "The image format OpenExr is not supported"},
        {"picture.xyz", true, "The file extension `.\"xyz\"` was not recognized as an image format"},
        {"picture.a\"b", true, "The file extension `.\"a\\\"b\"` was not recognized as an image format"},
        {"picture.\xff", true, "The file extension `.\"\\xFF\"` was not recognized as an image format"},
        {"image.", true, "The image format could not be determined"},
        {".png", true, "The image format could not be determined"},
        {"noextension", true, "The image format could not be determined"},
    };
    for (const Case& c : cases) {
        // Existing cases hold real PNG content, so each failure comes from the name, never from
        // the data.
        const std::string path = c.exists ? dir.write(c.name, png) : (dir.path() / c.name).string();
        const auto image = load_image_file(path);
        ASSERT_FALSE(image) << c.name;
        EXPECT_EQ(image.error().message, c.message) << c.name;
    }
}

TEST(LoadImageFile, ReadsOnlyRegularFilesAndNeverWaits) {
    // A FIFO with no writer would block a plain open (and with it every later daemon client).
    // What is not a regular file is refused only when it would be read: the name is judged
    // first, as for any file.
    const testing::TempDir dir;
    for (const char* name : {"pipe.png", "pipe.gif", "pipe"}) {
        // mkfifo makes named pipes that no process writes to, so opening one for reading could
        // block.
        ASSERT_EQ(::mkfifo((dir.path() / name).c_str(), 0600), 0) << name;
    }
    for (const char* name : {"folder.png", "folder.gif", "folder"}) {
        ASSERT_TRUE(std::filesystem::create_directory(dir.path() / name)) << name;
    }
    // A symlink to a device under a .jpg name passes the name check. The link is followed and
    // refused as not a regular file.
    std::filesystem::create_symlink("/dev/zero", dir.path() / "zero.jpg");
    struct Case {
        std::string path;
        std::string message;
    };
    // Only names that choose a supported decoder reach reading. There a pipe or device is "not a
    // regular file" and a folder gives the OS error. .gif names stop as unsupported, and names
    // without an extension, /dev/zero included, stop as undetermined.
    const Case cases[] = {
        {(dir.path() / "pipe.png").string(), "not a regular file"},
        {(dir.path() / "pipe.gif").string(), "The image format Gif is not supported"},
        {(dir.path() / "pipe").string(), "The image format could not be determined"},
        {(dir.path() / "folder.png").string(), "Is a directory (os error 21)"},
        {(dir.path() / "folder.gif").string(), "The image format Gif is not supported"},
        {(dir.path() / "folder").string(), "The image format could not be determined"},
        {(dir.path() / "zero.jpg").string(), "not a regular file"},
        {"/dev/zero", "The image format could not be determined"},
    };
    for (const Case& c : cases) {
        const auto image = load_image_file(c.path);
        ASSERT_FALSE(image) << c.path;
        EXPECT_EQ(image.error().message, c.message) << c.path;
    }
}

TEST(LoadImageFile, ChoosesTheDecoderByExtensionAlone) {
    const testing::TempDir dir;
    const Bytes png = small_png();
    // Case and earlier dots do not matter: the last extension alone picks the decoder, and apng
    // goes to the PNG decoder.
    for (const char* name : {"a.png", "A.PNG", "b.apng", "c.tar.png"}) {
        const auto image = load_image_file(dir.write(name, png));
        ASSERT_TRUE(image) << name << ": " << image.error().message;
        EXPECT_EQ(image->data, (Bytes{1, 2, 3, 4, 5, 6}));
    }
    // PNG bytes under a .jpg name go to the JPEG decoder, which fails; the signature is not
    // consulted.
    const auto as_jpeg = load_image_file(dir.write("photo.jpg", png));
    ASSERT_FALSE(as_jpeg);
    EXPECT_EQ(as_jpeg.error().message.rfind("Format error decoding Jpeg: ", 0), 0u) << as_jpeg.error().message;

    const auto jpeg = load_image_file(dir.write("photo.JFIF", testing::solid_rgb_jpeg(4, 4, 9, 9, 9)));
    ASSERT_TRUE(jpeg) << jpeg.error().message;
    EXPECT_EQ(jpeg->format, PixelFormat::Rgb8);
}

TEST(LoadImageFile, RefusesAPathHoldingANulByte) {
    // The system would end the path at the NUL and so open another file.
    const auto nul = load_image_file(std::string("a.png\0b", 7));
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error().message, "file name contained an unexpected NUL byte");
}

TEST(DecodeImageBytes, ChoosesTheDecoderBySignature) {
    const auto png = decode_image_bytes(small_png());
    ASSERT_TRUE(png) << png.error().message;
    EXPECT_EQ(png->format, PixelFormat::Rgb8);

    const auto jpeg = decode_image_bytes(testing::solid_rgb_jpeg(4, 4, 9, 9, 9));
    ASSERT_TRUE(jpeg) << jpeg.error().message;

    struct Case {
        Bytes bytes;
        std::string message;
    };
    // With no name, the signature alone decides. A known but unsupported signature names its
    // format, and empty or unknown data cannot be determined.
    const Case cases[] = {
        {{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "The image format Gif is not supported"},
        {{'B', 'M', 0, 0}, "The image format Bmp is not supported"},
        {{}, "The image format could not be determined"},
        {{'h', 'e', 'l', 'l', 'o'}, "The image format could not be determined"},
    };
    for (const Case& c : cases) {
        const auto image = decode_image_bytes(c.bytes);
        ASSERT_FALSE(image) << c.message;
        EXPECT_EQ(image.error().message, c.message);
    }
}

} // namespace
} // namespace vorx
