// An owned, 64-byte aligned, uninitialised block of memory that reports allocation failure
// instead of throwing.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace vorx::rt {

class AlignedBuffer {
public:
    static constexpr std::align_val_t kAlign{64};

    AlignedBuffer() = default;
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    AlignedBuffer(AlignedBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept {
        if (this != &other) {
            release();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    ~AlignedBuffer() { release(); }

    // Replaces the contents with `bytes` new bytes (none for 0). False when out of memory.
    bool allocate(size_t bytes) {
        release();
        if (bytes == 0) return true;
        data_ = static_cast<std::byte*>(::operator new(bytes, kAlign, std::nothrow));
        if (data_ == nullptr) return false;
        size_ = bytes;
        return true;
    }

    // Keeps the contents when at least `bytes` are there already.
    bool reserve(size_t bytes) { return bytes <= size_ || allocate(bytes); }

    void release() {
        if (data_ != nullptr) ::operator delete(data_, kAlign);
        data_ = nullptr;
        size_ = 0;
    }

    std::byte* data() const { return data_; }
    size_t size() const { return size_; }

private:
    std::byte* data_ = nullptr;
    size_t size_ = 0;
};

} // namespace vorx::rt
