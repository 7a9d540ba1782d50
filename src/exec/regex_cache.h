// RegexCache: compiled regular expressions by pattern text, so that each pattern of a query is
// compiled once however many rows test it. RE2 matches in linear time, so no pattern can
// stall a query.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/unordered/unordered_flat_map.hpp>

namespace re2 {
class RE2;
}

namespace korvane::exec {

class RegexCache {
public:
    RegexCache();
    ~RegexCache();
    // Whether `pattern` matches anywhere in `text`; nothing when the pattern does not compile.
    std::optional<bool> search(std::string_view text, std::string_view pattern);

private:
    // Patterns that do not compile are kept as null so they are not compiled again.
    boost::unordered_flat_map<std::string, std::unique_ptr<re2::RE2>> compiled_;
};

}  // namespace korvane::exec
