// SharedText: immutable UTF-8 (or byte) text behind one atomic reference count, so that a copy
// costs one increment. Used for string and bytes values, property keys, labels and edge types.
#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace korvane {

class SharedText {
public:
    SharedText() : SharedText(std::string_view{}) {}
    explicit SharedText(std::string_view text);
    SharedText(const SharedText& other) noexcept : rep_(other.rep_) { retain(); }
    SharedText(SharedText&& other) noexcept : rep_(other.rep_) { other.rep_ = nullptr; }
    SharedText& operator=(const SharedText& other) noexcept;
    SharedText& operator=(SharedText&& other) noexcept;
    ~SharedText() { release(); }

    std::string_view view() const {
        return rep_ ? std::string_view(rep_->data, rep_->size) : std::string_view{};
    }
    const char* data() const { return rep_ ? rep_->data : ""; }
    size_t size() const { return rep_ ? rep_->size : 0; }
    std::string str() const { return std::string(view()); }

    bool operator==(const SharedText& other) const {
        return rep_ == other.rep_ || view() == other.view();
    }
    std::strong_ordering operator<=>(const SharedText& other) const {
        return view() <=> other.view();
    }

private:
    // One allocation: count, length, then the bytes.
    struct Rep {
        std::atomic<uint32_t> refs;
        size_t size;
        char data[1];
    };
    void retain() const noexcept {
        if (rep_) rep_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept;

    Rep* rep_ = nullptr;
};

// The name of a property. Keys compare and order by the bytes of their text.
class PropertyKey {
public:
    PropertyKey() = default;
    explicit PropertyKey(std::string_view name) : text_(name) {}
    explicit PropertyKey(SharedText text) : text_(std::move(text)) {}

    std::string_view name() const { return text_.view(); }
    const SharedText& text() const { return text_; }
    bool operator==(const PropertyKey&) const = default;
    std::strong_ordering operator<=>(const PropertyKey& o) const { return text_ <=> o.text_; }

private:
    SharedText text_;
};

// PropertyKey(name), the name unquoted.
std::string debug_text(const PropertyKey& key);

}  // namespace korvane

template <>
struct std::hash<korvane::SharedText> {
    size_t operator()(const korvane::SharedText& t) const noexcept {
        return std::hash<std::string_view>{}(t.view());
    }
};

template <>
struct std::hash<korvane::PropertyKey> {
    size_t operator()(const korvane::PropertyKey& k) const noexcept {
        return std::hash<std::string_view>{}(k.name());
    }
};
