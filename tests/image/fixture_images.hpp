// Small encoded images made in the tests: PNG and JPEG files written with libpng and
// libjpeg, and raw PNG chunks for hand-made headers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vorx::testing {

using Bytes = std::vector<uint8_t>;

struct PngSpec {
    uint32_t width = 1;
    uint32_t height = 1;
    int color_type = 0;   // PNG_COLOR_TYPE_*
    int bit_depth = 8;
    Bytes rows{};         // packed rows as the file stores them (16-bit samples big-endian)
    Bytes palette{};      // RGB triples, for palette images
    Bytes transparency{}; // the tRNS chunk's content, empty for none
    bool interlaced = false;
};

Bytes encode_png(const PngSpec& spec);

struct JpegSpec {
    uint32_t width = 1;
    uint32_t height = 1;
    int components = 3;   // 1 grey, 3 RGB, 4 CMYK
    Bytes pixels{};       // packed rows, `components` bytes a pixel
    int quality = 95;
    bool progressive = false;
    // Progressive with one scan per coefficient and bit of precision: about 700 scans per
    // component, far more than any real file holds.
    bool exhaustive_scans = false;
};

Bytes encode_jpeg(const JpegSpec& spec);

// An 8-bit RGB image of one colour, encoded as a JPEG.
Bytes solid_rgb_jpeg(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b);

// One PNG chunk: length, type, data and CRC.
Bytes png_chunk(std::string_view type, const Bytes& data);

// The PNG signature followed by an IHDR chunk for this size and format.
Bytes png_header(uint32_t width, uint32_t height, int bit_depth, int color_type);

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes `bytes` to the file `name` in the folder and returns its path.
    std::string write(std::string_view name, const Bytes& bytes) const;

private:
    std::filesystem::path path_;
};

} // namespace vorx::testing
