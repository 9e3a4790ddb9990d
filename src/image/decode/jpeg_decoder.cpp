// JPEG decoding. libjpeg's default error handler ends the process; ours longjmps back to the
// setjmp of the small function that made the failing call. Those functions hold no C++ object
// with a destructor, so the jump skips nothing; the image and buffers are owned one level up.
#include "image/decode/jpeg_decoder.hpp"

#include <array>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "common/os_error.hpp"

namespace vorx {
namespace {

// A progressive file may hold any number of scans, each a pass over the whole image; real
// files have a few dozen at most. The limit keeps a hostile file from decoding for hours.
constexpr int kMaxScans = 1000;

struct JpegContext {
    jpeg_error_mgr error;  // first: libjpeg hands back a pointer to it
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    ByteReader* reader;
    std::array<uint8_t, 64 * 1024> scratch;
    char message[JMSG_LENGTH_MAX];
    bool out_of_memory;  // the failure was libjpeg's allocation limit, not the file
};

JpegContext* context_of(j_common_ptr cinfo) { return reinterpret_cast<JpegContext*>(cinfo->err); }

[[noreturn]] void fail(JpegContext* context, const char* message) {
    std::snprintf(context->message, sizeof context->message, "%s", message);
    std::longjmp(context->jump, 1);
}

[[noreturn]] void on_error(j_common_ptr cinfo) {
    JpegContext* context = context_of(cinfo);
    // Past its allocation limit libjpeg asks for a backing store, which this build has none of.
    const int code = cinfo->err->msg_code;
    context->out_of_memory = code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE;
    cinfo->err->format_message(cinfo, context->message);
    std::longjmp(context->jump, 1);
}

// Warnings are silent, except the two that mean data was lost and would be filled with grey:
// the data ended early, or a marker cut an entropy-coded segment short.
void on_message(j_common_ptr cinfo, int level) {
    const int code = cinfo->err->msg_code;
    if (level == -1 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) on_error(cinfo);
}

void on_output(j_common_ptr) {}

void on_progress(j_common_ptr cinfo) {
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (decompress->input_scan_number > kMaxScans) fail(context_of(cinfo), "too many scans");
}

void init_source(j_decompress_ptr) {}
void term_source(j_decompress_ptr) {}

boolean fill_input_buffer(j_decompress_ptr cinfo) {
    JpegContext* context = context_of(reinterpret_cast<j_common_ptr>(cinfo));
    const std::span<const uint8_t> bytes = context->reader->next(context->scratch);
    if (bytes.empty()) ERREXIT(cinfo, JWRN_JPEG_EOF);
    cinfo->src->next_input_byte = bytes.data();
    cinfo->src->bytes_in_buffer = bytes.size();
    return TRUE;
}

void skip_input_data(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    auto remaining = static_cast<size_t>(count);
    while (remaining > cinfo->src->bytes_in_buffer) {
        remaining -= cinfo->src->bytes_in_buffer;
        fill_input_buffer(cinfo);
    }
    cinfo->src->next_input_byte += remaining;
    cinfo->src->bytes_in_buffer -= remaining;
}

// Owns the decompressor; destroying it frees everything libjpeg allocated.
struct Decompressor {
    jpeg_decompress_struct cinfo{};
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
};

bool create(jpeg_decompress_struct* cinfo, JpegContext* context) {
    if (setjmp(context->jump)) return false;
    jpeg_create_decompress(cinfo);
    cinfo->src = &context->source;
    cinfo->progress = &context->progress;
    return true;
}

bool read_header(jpeg_decompress_struct* cinfo, JpegContext* context) {
    if (setjmp(context->jump)) return false;
    jpeg_read_header(cinfo, TRUE);
    return true;
}

// Adobe writes CMYK inverted (0 is full ink); other writers store ink amounts directly.
void cmyk_to_rgb(const uint8_t* cmyk, uint8_t* rgb, uint32_t width, bool inverted) {
    for (uint32_t x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
        for (int c = 0; c < 3; ++c) {
            const unsigned v = inverted ? cmyk[c] : 255u - cmyk[c];
            rgb[c] = static_cast<uint8_t>((v * k + 127) / 255);
        }
    }
}

// Starts decompression, which makes libjpeg allocate its buffers (a progressive file's
// coefficients for the whole image) and checks that rows come out as `components` samples of
// the header's width.
bool start(jpeg_decompress_struct* cinfo, JpegContext* context, int components) {
    if (setjmp(context->jump)) return false;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_width != cinfo->image_width || cinfo->output_height != cinfo->image_height ||
        cinfo->output_components != components) {
        fail(context, "unexpected output size");
    }
    return true;
}

// Decodes every row of `image` into its pixels; CMYK rows go through `cmyk_row` and are
// converted.
bool read_rows(jpeg_decompress_struct* cinfo, JpegContext* context, Image* image, uint8_t* cmyk_row) {
    if (setjmp(context->jump)) return false;
    uint8_t* const pixels = image->data.data();
    const size_t row_bytes = image->row_bytes();
    while (cinfo->output_scanline < cinfo->output_height) {
        uint8_t* row = pixels + static_cast<size_t>(cinfo->output_scanline) * row_bytes;
        JSAMPROW target = cmyk_row ? cmyk_row : row;
        if (jpeg_read_scanlines(cinfo, &target, 1) != 1) fail(context, "no row decoded");
        if (cmyk_row) cmyk_to_rgb(cmyk_row, row, cinfo->output_width, cinfo->saw_Adobe_marker);
    }
    return true;
}

} // namespace

Result<Image, DecodeError> decode_jpeg(ByteReader& reader) {
    auto context = std::make_unique<JpegContext>();
    context->reader = &reader;
    jpeg_std_error(&context->error);
    context->error.error_exit = on_error;
    context->error.emit_message = on_message;
    context->error.output_message = on_output;
    context->source = {};
    context->source.init_source = init_source;
    context->source.fill_input_buffer = fill_input_buffer;
    context->source.skip_input_data = skip_input_data;
    context->source.resync_to_restart = jpeg_resync_to_restart;
    context->source.term_source = term_source;
    context->progress = {};
    context->progress.progress_monitor = on_progress;

    const auto failure = [&]() {
        if (reader.error() != 0) return DecodeError{os_error_text(reader.error())};
        if (context->out_of_memory) return memory_limit_exceeded();
        return format_error(ImageFormat::Jpeg, context->message);
    };

    Decompressor decompressor;
    jpeg_decompress_struct* cinfo = &decompressor.cinfo;
    cinfo->err = &context->error;
    if (!create(cinfo, context.get())) return Err(failure());
    if (!read_header(cinfo, context.get())) return Err(failure());

    PixelFormat format = PixelFormat::Rgb8;
    bool cmyk = false;
    switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
        cinfo->out_color_space = JCS_GRAYSCALE;
        format = PixelFormat::L8;
        break;
    case JCS_YCbCr:
    case JCS_RGB:
        cinfo->out_color_space = JCS_RGB;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo->out_color_space = JCS_CMYK;
        cmyk = true;
        break;
    default:
        return Err(unsupported_feature(ImageFormat::Jpeg,
                                       "colour with " + std::to_string(cinfo->num_components) + " components"));
    }

    if (!fits_image_budget(cinfo->image_width, cinfo->image_height, pixel_bytes(format))) {
        return Err(memory_limit_exceeded());
    }
    // What the budget leaves after the pixels is libjpeg's own allocation limit, in force before
    // start() allocates; the pixels follow only once libjpeg's buffers have fitted.
    const uint64_t image_bytes = uint64_t{cinfo->image_width} * cinfo->image_height * pixel_bytes(format);
    cinfo->mem->max_memory_to_use = static_cast<long>(kImageByteBudget - image_bytes);
    if (!start(cinfo, context.get(), cmyk ? 4 : static_cast<int>(channel_count(format)))) return Err(failure());
    VORX_TRY_ASSIGN(Image image, allocate_image(cinfo->image_width, cinfo->image_height, format));

    std::vector<uint8_t> cmyk_row(cmyk ? static_cast<size_t>(image.width) * 4 : 0);
    if (!read_rows(cinfo, context.get(), &image, cmyk ? cmyk_row.data() : nullptr)) return Err(failure());
    return image;
}

} // namespace vorx
