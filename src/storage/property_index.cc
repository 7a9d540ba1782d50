/*
 * Turns indexable values into order-preserving byte keys and keeps (key, id) entries in a sorted
 * vector with parallel dead flags plus an unsorted tail. add and remove keep that layout within
 * bounds by merging the tail or compacting dead entries once thresholds are passed. Every seek
 * (equal, starts_with, range) becomes a half-open key interval handed to collect, which reads both
 * parts, so candidates may repeat.
 */
#include "storage/property_index.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace korvane {

namespace {

// Each key's first byte is one of these tags, so keys of different kinds never interleave;
// kPastTags sorts above every tagged key.
enum KindTag : char { kBoolTag = 1, kNumberTag = 2, kStringTag = 3, kPastTags = 4 };

// Merge the tail once it holds this fraction of the sorted part (or this many entries).
constexpr size_t kTailFraction = 16;
// With kTailFraction 16, a sorted part of 32768 entries merges once the tail passes 2048; below
// 16384 the 1024 minimum rules.
constexpr size_t kMinTail = 1024;
// Compact the sorted part once this fraction of it is dead (or that many entries).
constexpr size_t kDeadFraction = 8;

// Folds -0.0 into 0.0 so both get one key.
std::string number_key(double d) {
    if (d == 0) d = 0;  // -0.0 and 0.0 are equal
    uint64_t bits = std::bit_cast<uint64_t>(d);
    // Negative doubles have every bit flipped and positive ones get the sign bit set, so unsigned
    // order of the bits matches numeric order: -1.0 sorts below 0.0, which sorts below 1.0.
    bits = (bits & (uint64_t{1} << 63)) ? ~bits : bits | (uint64_t{1} << 63);
    std::string key(9, '\0');
    key[0] = kNumberTag;
    // Big-endian bytes make bytewise string comparison follow the unsigned order of the bits.
    for (int i = 0; i < 8; ++i) key[1 + i] = static_cast<char>(bits >> (56 - 8 * i));
    return key;
}

}  // namespace

std::optional<std::string> PropertyIndex::encode(const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Bool: return std::string{kBoolTag, value.bool_unchecked() ? '\1' : '\0'};
        // Integers share the double encoding, so 1 and 1.0 yield the same key.
        case Value::Kind::Int64: return number_key(static_cast<double>(value.int_unchecked()));
        case Value::Kind::Float64:
            // NaN has no place in the numeric order, so it is never indexed.
            if (std::isnan(value.float_unchecked())) return std::nullopt;
            return number_key(value.float_unchecked());
        case Value::Kind::String: {
            std::string key(1, kStringTag);
            key += value.text_unchecked();
            return key;
        }
        default: return std::nullopt;
    }
}

void PropertyIndex::add(const Value& value, uint64_t id) {
    auto key = encode(value);
    if (!key) return;
    Entry entry(std::move(*key), id);
    // A value taken again before its removal came due is still listed (the tail may list a
    // pair twice until the next merge).
    auto it = std::lower_bound(sorted_.begin(), sorted_.end(), entry);
    // Only the sorted part is checked; a pair already in the tail is pushed again, and
    // merge_pending's unique step removes the copy.
    if (it != sorted_.end() && *it == entry && !dead_[static_cast<size_t>(it - sorted_.begin())]) {
        return;
    }
    pending_.push_back(std::move(entry));
    if (pending_.size() > std::max(kMinTail, sorted_.size() / kTailFraction)) merge_pending();
}

void PropertyIndex::remove(const Value& value, uint64_t id) {
    auto key = encode(value);
    if (!key) return;
    Entry wanted(std::move(*key), id);
    auto it = std::lower_bound(sorted_.begin(), sorted_.end(), wanted);
    for (; it != sorted_.end() && *it == wanted; ++it) {
        const size_t at = static_cast<size_t>(it - sorted_.begin());
        if (dead_[at]) continue;
        dead_[at] = true;
        ++dead_count_;
    }
    // Erases every tail copy of the pair, matching the repeats add may leave there.
    std::erase(pending_, wanted);
    if (dead_count_ > std::max(kMinTail, sorted_.size() / kDeadFraction)) drop_dead();
}

void PropertyIndex::build(std::vector<Entry> entries) {
    pending_.clear();
    sorted_ = std::move(entries);
    std::sort(sorted_.begin(), sorted_.end());
    sorted_.erase(std::unique(sorted_.begin(), sorted_.end()), sorted_.end());
    dead_.assign(sorted_.size(), false);
    dead_count_ = 0;
}

// Shifts live entries forward in place, keeping their order, so sorted_ stays sorted.
void PropertyIndex::drop_dead() {
    size_t kept = 0;
    for (size_t i = 0; i < sorted_.size(); ++i) {
        if (dead_[i]) continue;
        if (kept != i) sorted_[kept] = std::move(sorted_[i]);
        ++kept;
    }
    sorted_.resize(kept);
    dead_.assign(kept, false);
    dead_count_ = 0;
}

void PropertyIndex::merge_pending() {
    // Dead entries are dropped first because dead_ is reset to all-false below and their flags
    // would otherwise be lost.
    if (dead_count_ > 0) drop_dead();
    std::sort(pending_.begin(), pending_.end());
    const size_t middle = sorted_.size();
    sorted_.insert(sorted_.end(), std::make_move_iterator(pending_.begin()),
                   std::make_move_iterator(pending_.end()));
    pending_.clear();
    std::inplace_merge(sorted_.begin(), sorted_.begin() + middle, sorted_.end());
    // Removes pairs present in both the tail and the sorted part.
    sorted_.erase(std::unique(sorted_.begin(), sorted_.end()), sorted_.end());
    dead_.assign(sorted_.size(), false);
}

void PropertyIndex::collect(std::string_view low, std::string_view high,
                            std::vector<uint64_t>& out) const {
    auto first = std::lower_bound(sorted_.begin(), sorted_.end(), low,
                                  [](const Entry& e, std::string_view k) { return e.first < k; });
    // The sorted part is bounded by binary search; the tail is scanned whole.
    for (auto it = first; it != sorted_.end() && it->first < high; ++it) {
        if (!dead_[static_cast<size_t>(it - sorted_.begin())]) out.push_back(it->second);
    }
    for (const auto& [key, id] : pending_) {
        if (key >= low && key < high) out.push_back(id);
    }
}

void PropertyIndex::equal(const Value& value, std::vector<uint64_t>& out) const {
    auto key = encode(value);
    if (!key) return;
    std::string past = *key;
    // [key, key + "\0") contains exactly the strings equal to key.
    past.push_back('\0');  // the smallest key above `key`
    collect(*key, past, out);
}

void PropertyIndex::starts_with(std::string_view prefix, std::vector<uint64_t>& out) const {
    std::string low(1, kStringTag);
    low += prefix;
    // Every key with the prefix is below the prefix followed by the largest byte, unless it
    // continues with that byte; the tag's end bounds those.
    std::string high = low;
    while (!high.empty() && static_cast<unsigned char>(high.back()) == 0xff) high.pop_back();
    // Only the tag was left, every prefix byte being 0xff, so the end of the string tag bounds the
    // range.
    if (high.size() <= 1) {
        high = std::string(1, kPastTags);
    } else {
        // Bumping the last non-0xff byte gives the smallest string above every key with the
        // prefix: "ab" becomes "ac".
        high.back() = static_cast<char>(static_cast<unsigned char>(high.back()) + 1);
    }
    collect(low, high, out);
}

bool PropertyIndex::range(const Value* low, const Value* high, std::vector<uint64_t>& out) const {
    std::optional<std::string> low_key = low ? encode(*low) : std::nullopt;
    std::optional<std::string> high_key = high ? encode(*high) : std::nullopt;
    if ((low && !low_key) || (high && !high_key) || (!low_key && !high_key)) return false;
    const char tag = low_key ? (*low_key)[0] : (*high_key)[0];
    if (low_key && high_key && (*high_key)[0] != tag) return false;
    const std::string from = low_key ? *low_key : std::string(1, tag);
    std::string to;
    if (high_key) {
        to = *high_key;
        to.push_back('\0');  // inclusive
    } else {
        // With no upper bound, the next tag caps the range at the bound's own kind.
        to = std::string(1, static_cast<char>(tag + 1));
    }
    // An inverted pair such as low 5, high 3 yields from >= to, adding nothing yet still returning
    // true.
    if (from < to) collect(from, to, out);
    return true;
}

size_t PropertyIndex::memory_bytes() const {
    size_t bytes = (sorted_.capacity() + pending_.capacity()) * sizeof(Entry);
    bytes += dead_.capacity() / 8;
    for (const auto* part : {&sorted_, &pending_}) {
        for (const auto& [key, id] : *part) {
            // Counts heap storage only for strings whose capacity exceeds 15 bytes, plus one for
            // the terminator.
            if (key.capacity() > 15) bytes += key.capacity() + 1;  // beyond the inline buffer
        }
    }
    return bytes;
}

}  // namespace korvane
