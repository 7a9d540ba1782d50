// TranslationScope lookups and the kind an expression yields.
#include "plan/translation_scope.h"

#include <algorithm>
#include <cctype>

namespace korvane::plan {

// Unknown falls out of the switch to the text after it.
std::string_view describe(BindingKind kind) {
    switch (kind) {
        case BindingKind::Node: return "a node";
        case BindingKind::Edge: return "an edge";
        case BindingKind::EdgeList: return "a list of edges";
        case BindingKind::Path: return "a path";
        case BindingKind::Value: return "a value";
        case BindingKind::Unknown: break;
    }
    return "a value of unknown type";
}

// Equal kinds, or any use of Unknown, always pass. Otherwise only EdgeList and Value stand in for
// each other. For example, an EdgeList is accepted where a Value is wanted, but a Path is refused
// where an Edge is wanted, and a Node is refused where a Value is wanted.
bool kinds_compatible(BindingKind bound, BindingKind wanted) {
    if (bound == wanted || bound == BindingKind::Unknown || wanted == BindingKind::Unknown) {
        return true;
    }
    auto is_list = [](BindingKind k) { return k == BindingKind::EdgeList || k == BindingKind::Value; };
    return is_list(bound) && is_list(wanted);
}

// The index is used once it exists; otherwise the bindings are scanned in order. The returned
// pointer points into bindings_, and a later add may reallocate that vector.
const TranslationScope::Binding* TranslationScope::find(std::string_view name) const {
    if (!index_.empty()) {
        auto it = index_.find(std::string(name));
        return it == index_.end() ? nullptr : &bindings_[it->second];
    }
    for (const auto& binding : bindings_) {
        if (binding.name == name) return &binding;
    }
    return nullptr;
}

// A repeated name is ignored, so the first kind stays. The index is built from every binding when
// the 17th name arrives, and after that each new name is added to it. clear empties both, so the
// scope starts unindexed again.
void TranslationScope::add(std::string name, BindingKind kind) {
    if (contains(name)) return;
    bindings_.push_back({std::move(name), kind});
    if (!index_.empty()) {
        index_.emplace(bindings_.back().name, bindings_.size() - 1);
    } else if (bindings_.size() > kIndexFrom) {
        for (size_t i = 0; i < bindings_.size(); ++i) index_.emplace(bindings_[i].name, i);
    }
}

void TranslationScope::clear() {
    bindings_.clear();
    index_.clear();
}

namespace {

// Only the expression's name is lowercased, so `name` must already be lowercase. For example,
// "Build Path" matches "build path"; lengths must be equal.
bool named(const LogicalExpression& e, std::string_view name) {
    return std::equal(e.name.begin(), e.name.end(), name.begin(), name.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

BindingKind kind_of_function(const LogicalExpression& e) {
    if (named(e, "build path")) return BindingKind::Path;
    switch (e.function) {
        case FunctionKind::StartNode:
        case FunctionKind::EndNode: return BindingKind::Node;
        case FunctionKind::Count:
        case FunctionKind::Sum:
        case FunctionKind::Avg:
        case FunctionKind::Collect: return BindingKind::Value;
        default: return BindingKind::Unknown;
    }
}

}  // namespace

BindingKind kind_of(const LogicalExpression& e, const TranslationScope& scope) {
    switch (e.kind) {
        case ExpressionKind::Variable: {
            const auto* binding = scope.find(e.variable.name);
            return binding ? binding->kind : BindingKind::Unknown;
        }
        // A null literal may stand where an entity is expected, so it is reported as Unknown
        // rather than Value.
        case ExpressionKind::Literal:
            return e.literal.is_null() ? BindingKind::Unknown : BindingKind::Value;
        case ExpressionKind::Function:
            // min and max of entities pick one of them.
            if ((e.function == FunctionKind::Min || e.function == FunctionKind::Max) &&
                e.children.size() == 1 && e.children[0].kind == ExpressionKind::Variable) {
                // For example, `min(n)` with `n` a node yields Node. `min(n.x)` has a Property
                // child and falls through to kind_of_function, whose default gives Unknown.
                const BindingKind argument = kind_of(e.children[0], scope);
                if (argument == BindingKind::Node || argument == BindingKind::Edge) return argument;
            }
            return kind_of_function(e);
        case ExpressionKind::Property:
        case ExpressionKind::Binary:
        case ExpressionKind::Unary:
        case ExpressionKind::List:
        case ExpressionKind::Map:
        case ExpressionKind::Slice:
        case ExpressionKind::Comprehension:
        case ExpressionKind::Exists: return BindingKind::Value;
        default: return BindingKind::Unknown;
    }
}

}  // namespace korvane::plan
