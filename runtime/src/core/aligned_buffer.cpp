// Aligned blocks: small ones from the heap, large ones mapped with transparent huge pages.
#include "core/aligned_buffer.hpp"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vorx::rt {

namespace {

// Address sanitizer checks heap blocks only: sanitized builds keep every block on the heap.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

#if defined(__linux__) && defined(MADV_HUGEPAGE)
constexpr bool kMapLarge = !kSanitized;
#else
constexpr bool kMapLarge = false;
#endif

} // namespace

bool AlignedBuffer::allocate(size_t bytes) {
    release();
    if (bytes == 0) return true;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (kMapLarge && bytes >= kHugePage && bytes <= SIZE_MAX - 2 * kHugePage) {
        // Map one huge page more than needed, then trim both ends to a 2 MiB aligned range.
        const size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) return false;
        const uintptr_t begin = reinterpret_cast<uintptr_t>(raw);
        const uintptr_t aligned = (begin + kHugePage - 1) / kHugePage * kHugePage;
        if (aligned > begin) munmap(raw, aligned - begin);
        munmap(reinterpret_cast<void*>(aligned + length), begin + kHugePage - aligned);
        data_ = reinterpret_cast<std::byte*>(aligned);
        madvise(data_, length, MADV_HUGEPAGE);  // advice only: without it the block still works
        size_ = bytes;
        mapped_ = length;
        return true;
    }
#endif
    data_ = static_cast<std::byte*>(::operator new(bytes, kAlign, std::nothrow));
    if (data_ == nullptr) return false;
    size_ = bytes;
    return true;
}

void AlignedBuffer::release() {
    if (data_ != nullptr) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        if (mapped_ != 0) {
            munmap(data_, mapped_);
        } else {
            ::operator delete(data_, kAlign);
        }
#else
        ::operator delete(data_, kAlign);
#endif
    }
    data_ = nullptr;
    size_ = 0;
    mapped_ = 0;
}

} // namespace vorx::rt
