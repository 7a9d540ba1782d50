/*
 * Implements the reference-counted text. One raw allocation holds the count, the length, the bytes
 * and a trailing NUL. The count is built in place when the text is created, and the block is freed
 * when the last holder releases it.
 */
#include "common/shared_text.h"

#include <new>

namespace korvane {

SharedText::SharedText(std::string_view text) {
    // offsetof gives the header size, and the +1 leaves room for the NUL so that data() is always
    // terminated, even for empty text.
    void* memory = ::operator new(offsetof(Rep, data) + text.size() + 1);
    rep_ = static_cast<Rep*>(memory);
    new (&rep_->refs) std::atomic<uint32_t>(1);
    rep_->size = text.size();
    if (!text.empty()) std::memcpy(rep_->data, text.data(), text.size());
    rep_->data[text.size()] = '\0';
}

SharedText& SharedText::operator=(const SharedText& other) noexcept {
    if (rep_ != other.rep_) {
        other.retain();
        release();
        rep_ = other.rep_;
    }
    return *this;
}

// The moved-from object keeps a null rep_, which view(), data() and size() read as empty text.
SharedText& SharedText::operator=(SharedText&& other) noexcept {
    if (this != &other) {
        release();
        rep_ = other.rep_;
        other.rep_ = nullptr;
    }
    return *this;
}

void SharedText::release() noexcept {
    // Only the holder that drops the count from 1 destroys the atomic it constructed and frees the
    // block; acq_rel orders the other holders' releases before the free.
    if (rep_ && rep_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        rep_->refs.~atomic();
        ::operator delete(rep_);
    }
    rep_ = nullptr;
}

std::string debug_text(const PropertyKey& key) {
    return "PropertyKey(" + std::string(key.name()) + ")";
}

}  // namespace korvane
