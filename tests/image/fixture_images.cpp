// Encoders for test fixtures. They abort on a libpng or libjpeg error, which only a broken
// fixture can cause.
#include "fixture_images.hpp"

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <random>

#include <jpeglib.h>

namespace vorx::testing {
namespace {

// Writes v most significant byte first, the order PNG uses for chunk lengths, sizes and CRCs.
void append_u32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// libpng write callback. It appends each block to the Bytes vector registered as the io pointer.
void write_to_vector(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Output goes to a vector in memory, so there is nothing to flush.
void flush_nothing(png_structp) {}

} // namespace

Bytes encode_png(const PngSpec& spec) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // From here on, every encoded byte goes into out through write_to_vector.
    png_set_write_fn(png, &out, write_to_vector, flush_nothing);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.color_type,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Groups the flat palette bytes into triples, dropping an incomplete tail. For example, 7
    // bytes stop at i = 6 and give 2 entries.
    for (size_t i = 0; i + 2 < spec.palette.size(); i += 3) {
        palette.push_back({spec.palette[i], spec.palette[i + 1], spec.palette[i + 2]});
    }
    // PLTE is written only when there are entries, so specs with an empty palette get none.
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!spec.transparency.empty()) {
        if (spec.color_type == PNG_COLOR_TYPE_PALETTE) {
            // For palette images, the tRNS bytes are one alpha per palette entry, passed on
            // unchanged.
            png_set_tRNS(png, info, spec.transparency.data(), static_cast<int>(spec.transparency.size()), nullptr);
        } else {
            // Grey: one 16-bit value; RGB: three, big-endian in the chunk.
            const auto at = [&](size_t i) { return static_cast<png_uint_16>(spec.transparency[i] << 8 | spec.transparency[i + 1]); };
            png_color_16 colour{};
            if (spec.color_type == PNG_COLOR_TYPE_GRAY) {
                colour.gray = at(0);
            } else {
                // at(i) joins bytes i and i + 1, so the channels take bytes 0–1, 2–3 and 4–5. For
                // example, {0, 1, 0, 2, 0, 3} gives 1, 2, 3.
                colour.red = at(0);
                colour.green = at(2);
                colour.blue = at(4);
            }
            // One colour with a null alpha table marks every pixel of exactly that colour as
            // transparent.
            png_set_tRNS(png, info, nullptr, 1, &colour);
        }
    }
    png_write_info(png, info);
    // Rows are taken from spec.rows at this stride. spec.rows must therefore hold height ×
    // rowbytes bytes, with sub-byte depths packed.
    const size_t row_bytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows(spec.height);
    for (uint32_t y = 0; y < spec.height; ++y) rows[y] = const_cast<png_bytep>(spec.rows.data() + y * row_bytes);
    // png_write_image does the interlacing itself, so rows are given in plain order even for
    // Adam7.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes encode_jpeg(const JpegSpec& spec) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates buffer itself and sets buffer and size by the end of compression;
    // buffer is released with free below.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = spec.width;
    cinfo.image_height = spec.height;
    cinfo.input_components = spec.components;
    // Any component count other than 1 or 3 is treated as CMYK.
    cinfo.in_color_space = spec.components == 1 ? JCS_GRAYSCALE : spec.components == 3 ? JCS_RGB : JCS_CMYK;
    // jpeg_set_defaults reads in_color_space, so that field has to be set before it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, spec.quality, TRUE);
    // Installs a standard progressive scan script, which exhaustive_scans below replaces.
    if (spec.progressive) jpeg_simple_progression(&cinfo);
    std::vector<jpeg_scan_info> scans;
    // One DC scan covers all components. Then each component gets, for each of its 63 AC
    // coefficients, a first scan at bit 10 and ten refinements down to bit 0: 63 × 11 = 693 scans
    // per component.
    if (spec.exhaustive_scans) {
        constexpr int kTopBit = 10;  // the largest point transform libjpeg allows for 8-bit data
        jpeg_scan_info dc{};
        dc.comps_in_scan = spec.components;
        for (int c = 0; c < spec.components; ++c) dc.component_index[c] = c;
        scans.push_back(dc);
        for (int c = 0; c < spec.components; ++c) {
            for (int k = 1; k < 64; ++k) {
                for (int bit = kTopBit; bit >= 0; --bit) {
                    jpeg_scan_info ac{};
                    ac.comps_in_scan = 1;
                    ac.component_index[0] = c;
                    ac.Ss = ac.Se = k;
                    // Ah is the previous scan's Al: 0 for the first scan of a coefficient, bit + 1
                    // for each refinement.
                    ac.Ah = bit == kTopBit ? 0 : bit + 1;
                    ac.Al = bit;
                    scans.push_back(ac);
                }
            }
        }
        // libjpeg reads scan_info during compression, and scans stays alive until the function
        // returns.
        cinfo.scan_info = scans.data();
        cinfo.num_scans = static_cast<int>(scans.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    // Rows are tightly packed at width × components bytes, with no padding.
    const size_t row_bytes = static_cast<size_t>(spec.width) * spec.components;
    while (cinfo.next_scanline < cinfo.image_height) {
        // next_scanline grows by the rows written, so each pass feeds the next row.
        JSAMPROW row = const_cast<JSAMPROW>(spec.pixels.data() + cinfo.next_scanline * row_bytes);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Copies into a vector so that the libjpeg buffer can be freed right away.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

Bytes solid_rgb_jpeg(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b) {
    JpegSpec spec{.width = width, .height = height};
    // Every pixel is the same three bytes. Other JpegSpec fields keep their defaults: three
    // components, quality 95, not progressive.
    for (uint32_t i = 0; i < width * height; ++i) spec.pixels.insert(spec.pixels.end(), {r, g, b});
    return encode_jpeg(spec);
}

Bytes png_chunk(std::string_view type, const Bytes& data) {
    Bytes out;
    // The length counts only the data, not the type or the CRC.
    append_u32(out, static_cast<uint32_t>(data.size()));
    Bytes body(type.begin(), type.end());
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    // The CRC covers the four type bytes and the data, but not the length.
    append_u32(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
    return out;
}

Bytes png_header(uint32_t width, uint32_t height, int bit_depth, int color_type) {
    // The eight-byte PNG signature.
    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes ihdr;
    append_u32(ihdr, width);
    append_u32(ihdr, height);
    // Bit depth and colour type, then zero compression, filter and interlace methods, for 13 IHDR
    // bytes in all.
    ihdr.insert(ihdr.end(), {static_cast<uint8_t>(bit_depth), static_cast<uint8_t>(color_type), 0, 0, 0});
    const Bytes chunk = png_chunk("IHDR", ihdr);
    out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

TempDir::TempDir() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    do {
        // A new random name is tried until create_directory returns true. It returns false when
        // the name already exists.
        path_ = base / ("vorx-test-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(path_));
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(std::string_view name, const Bytes& bytes) const {
    const std::filesystem::path file = path_ / name;
    // Binary mode writes the bytes unchanged, and an existing file of that name is truncated.
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file.string();
}

} // namespace vorx::testing
