// SegmentedArray: an id-indexed array grown in fixed segments, so that growing it never moves
// existing elements and never holds twice the memory it needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace korvane {

template <typename T, size_t kSegmentBits = 16>
class SegmentedArray {
public:
    static constexpr size_t kSegmentSize = size_t{1} << kSegmentBits;

    size_t size() const { return size_; }
    T& operator[](size_t i) { return segments_[i >> kSegmentBits][i & (kSegmentSize - 1)]; }
    const T& operator[](size_t i) const {
        return segments_[i >> kSegmentBits][i & (kSegmentSize - 1)];
    }

    // Grows to at least n elements; new elements are value-initialised.
    void resize_at_least(size_t n) {
        while (segments_.size() * kSegmentSize < n) {
            segments_.push_back(std::make_unique<T[]>(kSegmentSize));
        }
        if (n > size_) size_ = n;
    }

private:
    std::vector<std::unique_ptr<T[]>> segments_;
    size_t size_ = 0;
};

}  // namespace korvane
