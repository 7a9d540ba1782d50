// The GqlTranslator's map projections: base{.key, key: expr, variable, .*} reads as a map
// literal of the base's properties and the listed values, or null when the base is null.
#include "plan/translator.h"

namespace korvane::plan {

namespace {

using E = LogicalExpression;

// base.key: a property read when the base is a variable (a node, an edge or a map), else an
// index by key.
E property_of(const gql::Expression& base, const E& translated, const std::string& key) {
    if (const auto* variable = std::get_if<gql::Variable>(&base.node)) {
        return E::make_property(variable->name, key);
    }
    E index;
    index.kind = ExpressionKind::Index;
    index.children.push_back(translated);
    index.children.push_back(E::make_literal(Value(key)));
    return index;
}

}  // namespace

Result<LogicalExpression> GqlTranslator::translate_map_projection(
    const gql::MapProjection& projection, SourceSpan span) {
    auto base = translate_expression(*projection.base);
    if (!base) return base;
    E map;
    for (const auto& item : projection.items) {
        if (item.all_properties) {
            if (projection.items.size() != 1) {
                return semantic_error("A map projection with .* takes no other items", span);
            }
            map = E::make_function("properties", {*base});
            break;
        }
        map.kind = ExpressionKind::Map;
        map.keys.push_back(item.key);
        if (!item.value) {
            map.children.push_back(property_of(*projection.base, *base, item.key));
            continue;
        }
        auto value = translate_expression(*item.value);
        if (!value) return value;
        map.children.push_back(std::move(*value));
    }
    if (projection.items.empty()) map.kind = ExpressionKind::Map;
    // CASE WHEN base IS NULL THEN null ELSE map END
    E choice;
    choice.kind = ExpressionKind::Case;
    choice.flags = kCaseHasElse;
    choice.children.push_back(E::make_unary(UnaryOp::IsNull, std::move(*base)));
    choice.children.push_back(E::make_literal(Value()));
    choice.children.push_back(std::move(map));
    return choice;
}

}  // namespace korvane::plan
