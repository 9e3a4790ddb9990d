// Fuzzes image loading from bytes, the recognise call's road for an image in memory: PNG and
// JPEG chosen by their signature and decoded within the 512 MiB budget for pixel data. Every
// outcome must be an image whose buffer holds exactly its rows, or an ImageError; and the heap
// that one load takes at its peak must stay within the budget (pixels and the decoder's own
// allocations together), whatever size the header claims.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "image/image.hpp"
#include "image/ops.hpp"
#include "ocr/load_image.hpp"

extern "C" {
// The sanitizers' allocation hooks; absent (null) in a build without a sanitizer.
__attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                                    void (*)(const volatile void*));
__attribute__((weak)) size_t __sanitizer_get_allocated_size(const volatile void*);
}

namespace {

// Room beyond the pixel budget for the decoders' fixed state (libjpeg's tables, our scratch).
constexpr int64_t kStateAllowance = int64_t{4} << 20;

std::atomic<int64_t> live_bytes{0};
std::atomic<int64_t> peak_bytes{0};
bool heap_measured = false;

void on_malloc(const volatile void*, size_t size) {
    const int64_t now = live_bytes.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
    int64_t peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
}

void on_free(const volatile void* pointer) {
    if (pointer != nullptr) live_bytes.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(pointer)));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    heap_measured = __sanitizer_install_malloc_and_free_hooks != nullptr && __sanitizer_get_allocated_size != nullptr &&
                    __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vorx::ImageSource source = vorx::ImageSource::from_bytes(std::vector<uint8_t>(data, data + size));
    const int64_t before = live_bytes.load();
    peak_bytes.store(before);
    {
        const vorx::Result<vorx::Image, vorx::OcrError> image = vorx::load_image(source);
        if (image) {
            if (image->empty() || image->data.size() != image->row_bytes() * image->height) std::abort();
            // The pass converts every page to 8-bit RGB; small ones are converted here too.
            if (uint64_t{image->width} * image->height <= (1u << 20)) (void)vorx::to_rgb8(*image);
        } else if (image.error().kind() != vorx::OcrError::Kind::ImageError) {
            std::abort();
        }
    }
    const int64_t growth = peak_bytes.load() - before;
    if (heap_measured && growth > static_cast<int64_t>(vorx::kImageByteBudget) + kStateAllowance) {
        std::fprintf(stderr, "loading %zu bytes took %lld bytes of heap at its peak\n", size,
                     static_cast<long long>(growth));
        std::abort();
    }
    return 0;
}
