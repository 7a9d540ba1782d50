// SetItem: one item of a SET or REMOVE clause (or of MERGE's ON CREATE / ON MATCH), and the
// one routine that applies a list of them to the rows of a chunk through the query's WriteSet.
#pragma once

#include <cstdint>
#include <vector>

#include "common/error.h"
#include "exec/data_chunk.h"
#include "exec/physical_expression.h"
#include "exec/physical_operator.h"

namespace korvane::exec {

class ExpressionEvaluator;

struct SetItem {
    enum class Kind : uint8_t {
        Property,           // entity.key = value (null removes the property)
        ReplaceProperties,  // entity = map (or another entity's properties)
        MergeProperties,    // entity += map
        AddLabels,          // entity:A:B
        RemoveLabels,       // REMOVE entity:A:B
    };
    Kind kind = Kind::Property;
    // The entity: a node or edge column of the input (a null entity is skipped), or, with
    // `entity` None, a column of values checked row by row to be nodes or edges.
    size_t column = 0;
    EntityKind entity = EntityKind::Node;
    SourceSpan span;  // the changed variable in the query text, for the caret of a type error
    uint32_t key = 0;  // registered property key id (Property)
    PhysicalExpr value;
    std::vector<uint32_t> labels;  // registered label ids
};

// Applies `items` in order; each item is evaluated over every live row of `chunk` before it
// is applied, so a later item sees the changes of an earlier one.
Status apply_set_items(const ExecContext& context, ExpressionEvaluator& evaluator,
                       const std::vector<SetItem>& items, const DataChunk& chunk);

// A value that may be stored as a property: null, a scalar, or a list of scalars (not of
// lists or maps). Maps are refused with a type error.
Status check_property_value(const Value& value);

}  // namespace korvane::exec
