// TranslationScope: the names a plan under construction binds, each with what it holds, so
// that a pattern refuses a name bound as something else (an edge matched as a node, a path
// reused as an edge, a number matched as a node).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "plan/logical_expression.h"

namespace korvane::plan {

// What a name holds, as far as the query text shows. Unknown: a value that may be an entity
// (coalesce(a, b), a list element, UNWIND's variable, null); it never conflicts.
enum class BindingKind : uint8_t { Node, Edge, EdgeList, Path, Value, Unknown };

// "a node", "an edge", "a list of edges", "a path", "a value", "a value of unknown type".
std::string_view describe(BindingKind kind);

// True when a name bound as `bound` may be used where `wanted` is expected. Lists of edges
// are values too.
bool kinds_compatible(BindingKind bound, BindingKind wanted);

class TranslationScope {
public:
    struct Binding {
        std::string name;
        BindingKind kind = BindingKind::Unknown;
    };

    const Binding* find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) != nullptr; }
    // The binding order of `name`: bindings made after another have higher positions.
    std::optional<size_t> position(std::string_view name) const {
        const Binding* binding = find(name);
        if (!binding) return std::nullopt;
        return static_cast<size_t>(binding - bindings_.data());
    }
    // Binds `name` unless it is bound already (its first kind stays).
    void add(std::string name, BindingKind kind);
    void clear();

    auto begin() const { return bindings_.begin(); }
    auto end() const { return bindings_.end(); }
    size_t size() const { return bindings_.size(); }
    bool empty() const { return bindings_.empty(); }

private:
    // Small scopes are searched in place; past this size an index keeps a CREATE of
    // thousands of patterns linear.
    static constexpr size_t kIndexFrom = 16;

    std::vector<Binding> bindings_;
    std::unordered_map<std::string, size_t> index_;  // name -> position, once indexed
};

// What the expression yields, read from its form and the kinds in `scope`: a variable keeps
// its kind, startNode/endNode give nodes, literals, lists, maps, operators and property reads
// give values; anything else is Unknown.
BindingKind kind_of(const LogicalExpression& expression, const TranslationScope& scope);

}  // namespace korvane::plan
