// PNG decoding. libpng reports errors by a longjmp back to the last setjmp; every libpng call
// that can fail runs inside one of the small functions below, which hold no C++ object with a
// destructor, so the jump skips nothing that needs cleaning up. Buffers are owned one level up.
// libpng allocates through us: its own buffers (two rows as wide as the image's, among others)
// get what the pixel budget leaves after the image.
#include "image/decode/png_decoder.hpp"

#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "common/os_error.hpp"

namespace vorx {
namespace {

struct PngContext {
    ByteReader* reader;
    char message[192];  // libpng's description of the first error
    size_t held = 0;                  // bytes libpng holds now
    size_t limit = kImageByteBudget;  // bytes it may hold
    bool refused = false;             // an allocation would have gone over the limit
};

// Each block libpng gets starts after a header that records its size.
constexpr size_t kBlockHeader = alignof(std::max_align_t);

png_voidp on_malloc(png_structp png, png_alloc_size_t size) {
    auto* context = static_cast<PngContext*>(png_get_mem_ptr(png));
    if (size > context->limit - context->held || size > SIZE_MAX - kBlockHeader) {
        context->refused = true;
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(std::malloc(kBlockHeader + size));
    if (block == nullptr) {
        context->refused = true;
        return nullptr;
    }
    *reinterpret_cast<size_t*>(block) = size;
    context->held += size;
    return block + kBlockHeader;
}

void on_free(png_structp png, png_voidp pointer) {
    if (pointer == nullptr) return;
    auto* context = static_cast<PngContext*>(png_get_mem_ptr(png));
    unsigned char* block = static_cast<unsigned char*>(pointer) - kBlockHeader;
    context->held -= *reinterpret_cast<size_t*>(block);
    std::free(block);
}

void on_error(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    std::snprintf(context->message, sizeof context->message, "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep out, size_t length) {
    auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
    if (context->reader->read(out, length) != length) png_error(png, "unexpected end of file");
}

// Owns libpng's read state.
class PngReadState {
public:
    explicit PngReadState(PngContext* context) {
        png_ = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, context, on_error, on_warning, context, on_malloc,
                                        on_free);
        if (png_) info_ = png_create_info_struct(png_);
    }
    ~PngReadState() { png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr); }
    PngReadState(const PngReadState&) = delete;
    PngReadState& operator=(const PngReadState&) = delete;

    bool ok() const { return png_ && info_; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

struct PngHeader {
    uint32_t width;
    uint32_t height;
    int bit_depth;
    int color_type;
    bool has_transparency;
};

// Reads the signature and the chunks up to the image data.
bool read_header(png_structp png, png_infop info, PngHeader* header) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    header->bit_depth = png_get_bit_depth(png, info);
    header->color_type = png_get_color_type(png, info);
    header->has_transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    return true;
}

// Sets the expansions and byte order, checks that a row comes out as `row_bytes` bytes and
// tells how many passes an interlaced image takes.
bool prepare_rows(png_structp png, png_infop info, const PngHeader* header, size_t row_bytes, bool* row_ok,
                  int* passes) {
    if (setjmp(png_jmpbuf(png))) return false;
    if (header->color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (header->bit_depth < 8 && (header->color_type & PNG_COLOR_MASK_COLOR) == 0) png_set_expand_gray_1_2_4_to_8(png);
    if (header->has_transparency) png_set_tRNS_to_alpha(png);
    if (header->bit_depth == 16 && std::endian::native == std::endian::little) png_set_swap(png);
    *passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *row_ok = png_get_rowbytes(png, info) == row_bytes;
    return true;
}

// Reads every pass into `pixels`, row by row; later passes of an interlaced image fill in the
// rows the earlier ones left.
bool read_rows(png_structp png, png_bytep pixels, size_t row_bytes, uint32_t height, int passes) {
    if (setjmp(png_jmpbuf(png))) return false;
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t y = 0; y < height; ++y) png_read_row(png, pixels + y * row_bytes, nullptr);
    }
    return true;
}

// The pixel format the expansions give for this header.
PixelFormat output_format(const PngHeader& header) {
    const bool wide = header.bit_depth == 16;
    const bool color = (header.color_type & PNG_COLOR_MASK_COLOR) != 0;
    const bool alpha = (header.color_type & PNG_COLOR_MASK_ALPHA) != 0 || header.has_transparency;
    if (color) {
        if (alpha) return wide ? PixelFormat::Rgba16 : PixelFormat::Rgba8;
        return wide ? PixelFormat::Rgb16 : PixelFormat::Rgb8;
    }
    if (alpha) return wide ? PixelFormat::La16 : PixelFormat::La8;
    return wide ? PixelFormat::L16 : PixelFormat::L8;
}

} // namespace

Result<Image, DecodeError> decode_png(ByteReader& reader) {
    PngContext context{&reader, {}};
    PngReadState state(&context);
    if (!state.ok()) return Err(memory_limit_exceeded());
    png_set_read_fn(state.png(), &context, on_read);
    // The pixel budget, not libpng's default of a million rows and columns, bounds the size.
    png_set_user_limits(state.png(), PNG_UINT_31_MAX, PNG_UINT_31_MAX);

    const auto failure = [&]() {
        if (context.refused) return memory_limit_exceeded();
        if (reader.error() != 0) return DecodeError{os_error_text(reader.error())};
        return format_error(ImageFormat::Png, context.message);
    };

    PngHeader header{};
    if (!read_header(state.png(), state.info(), &header)) return Err(failure());
    const PixelFormat format = output_format(header);
    if (!fits_image_budget(header.width, header.height, pixel_bytes(format))) return Err(memory_limit_exceeded());
    const size_t row_bytes = static_cast<size_t>(header.width) * pixel_bytes(format);
    const size_t image_bytes = row_bytes * header.height;
    // From here libpng has what the image leaves; its row buffers are allocated next, before
    // the image, so an image too wide for both fails before anything large is allocated.
    context.limit = kImageByteBudget - image_bytes;
    if (context.held > context.limit) return Err(memory_limit_exceeded());

    bool row_ok = false;
    int passes = 1;
    if (!prepare_rows(state.png(), state.info(), &header, row_bytes, &row_ok, &passes)) return Err(failure());
    if (!row_ok) return Err(unsupported_feature(ImageFormat::Png, "row layout"));
    VORX_TRY_ASSIGN(Image image, allocate_image(header.width, header.height, format));
    if (!read_rows(state.png(), image.data.data(), image.row_bytes(), image.height, passes)) return Err(failure());
    return image;
}

} // namespace vorx
