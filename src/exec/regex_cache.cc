/*
 * search compiles a pattern on first use, caches it under its text, and answers with an unanchored
 * RE2 partial match.
 */
#include "exec/regex_cache.h"

#include <optional>

#include <re2/re2.h>

namespace korvane::exec {

RegexCache::RegexCache() = default;
RegexCache::~RegexCache() = default;

std::optional<bool> RegexCache::search(std::string_view text, std::string_view pattern) {
    auto it = compiled_.find(std::string(pattern));
    if (it == compiled_.end()) {
        RE2::Options options;
        // Log output is turned off, so a bad pattern taken from a query writes nothing to RE2's
        // log.
        options.set_log_errors(false);
        auto regex = std::make_unique<RE2>(pattern, options);
        if (!regex->ok()) regex.reset();
        it = compiled_.emplace(std::string(pattern), std::move(regex)).first;
    }
    if (!it->second) return std::nullopt;
    // PartialMatch succeeds on a match anywhere in the text. A pattern anchors itself only with
    // its own ^ and $.
    return RE2::PartialMatch(text, *it->second);
}

}  // namespace korvane::exec
