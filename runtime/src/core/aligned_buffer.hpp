// An owned, 64-byte aligned, uninitialised block of memory that reports allocation failure
// instead of throwing. Blocks of 2 MiB and more (activation arenas, large tensors) are mapped
// on their own, aligned to 2 MiB and marked for transparent huge pages: touching a fresh page
// costs a fault, and huge pages cut the faults of a new input shape's buffers, and the TLB
// misses of every run over them, by a factor of 512.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace vorx::rt {

class AlignedBuffer {
public:
    static constexpr std::align_val_t kAlign{64};
    static constexpr size_t kHugePage = size_t{2} << 20;

    AlignedBuffer() = default;
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    AlignedBuffer(AlignedBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
          mapped_(std::exchange(other.mapped_, 0)) {}
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept {
        if (this != &other) {
            release();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            mapped_ = std::exchange(other.mapped_, 0);
        }
        return *this;
    }
    ~AlignedBuffer() { release(); }

    // Replaces the contents with `bytes` new bytes (none for 0). False when out of memory.
    bool allocate(size_t bytes);

    // Keeps the contents when at least `bytes` are there already.
    bool reserve(size_t bytes) { return bytes <= size_ || allocate(bytes); }

    void release();

    std::byte* data() const { return data_; }
    size_t size() const { return size_; }

private:
    std::byte* data_ = nullptr;
    size_t size_ = 0;
    size_t mapped_ = 0;  // bytes of the mapping when the block is mapped on its own, else 0
};

} // namespace vorx::rt
