// The Planner's updating part: create and delete.
#include <unordered_map>

#include "exec/create_operator.h"
#include "exec/mutation_operators.h"
#include "exec/planner/planner.h"
#include "storage/lpg_store.h"

namespace korvane::exec {

using namespace plan;

// The output columns are the input's, then one Node column per created node in pattern order, then
// one Edge column per created edge in pattern order; the created nodes and edges refer to ends by
// these positions.
Result<Planned> Planner::plan_create(const LogicalOperator& op) {
    const auto& create = op.as<CreateOp>();
    auto input = plan(op.input());
    if (!input) return input;
    PlannedColumns columns = input->columns;
    // Values are compiled against the input's columns only, so a property value cannot read a node
    // created by the same clause; the first failing value aborts the whole plan.
    auto compile_all = [&](const PropertyAssignments& assignments) -> Result<PropertyExprs> {
        PropertyExprs out;
        for (const auto& [key, value] : assignments) {
            auto compiled = compile(value, input->columns);
            if (!compiled) return fail(compiled.error());
            // Registered now, so that later clauses resolve the key they read.
            context_.store.property_key_id(key.text);
            out.emplace_back(key.text, std::move(*compiled));
        }
        return out;
    };
    std::vector<NodeToCreate> nodes;
    // The new nodes' columns by variable, so that a clause of many patterns stays linear.
    std::unordered_map<VariableId, size_t> new_columns;
    for (const auto& node : create.nodes) {
        auto properties = compile_all(node.properties);
        if (!properties) return fail(properties.error());
        for (const auto& label : node.labels) context_.store.label_id(label);
        nodes.push_back({node.labels, std::move(*properties)});
        // The position is taken before the push, so with three input columns the first new node
        // sits at 3 and the second at 4; a variable listed twice keeps the later position.
        new_columns[node.variable.id] = columns.size();
        columns.push_back({node.variable.id, LogicalType::Kind::Node, false});
    }
    // A node created by this clause is found before an input column of the same variable.
    auto end_column = [&](VariableId id) -> std::optional<size_t> {
        if (auto it = new_columns.find(id); it != new_columns.end()) return it->second;
        return position_of(input->columns, id);
    };
    std::vector<EdgeToCreate> edges;
    for (const auto& edge : create.edges) {
        auto properties = compile_all(edge.properties);
        if (!properties) return fail(properties.error());
        auto from = end_column(edge.from.id);
        auto to = end_column(edge.to.id);
        if (!from || !to) return fail(Error::internal("Edge end not found: " + edge.from.name));
        // Both ends are checked; new nodes always pass, since their columns were pushed as Node,
        // while an input column of another type is a semantic error.
        for (const auto& [position, end] : {std::pair{*from, &edge.from}, {*to, &edge.to}}) {
            if (columns[position].type.kind() != LogicalType::Kind::Node) {
                return semantic_error("Variable '" + end->name +
                                      "' is not a node, cannot create an edge from it");
            }
        }
        context_.store.edge_type_id(edge.type);
        edges.push_back({*from, *to, edge.type, std::move(*properties)});
    }
    // Edge columns are appended only after every edge is planned, so no edge end can resolve to an
    // edge created here.
    for (const auto& edge : create.edges) {
        columns.push_back({edge.variable.id, LogicalType::Kind::Edge, false});
    }
    auto creator = std::make_unique<CreateOperator>(context_, std::move(input->op),
                                                    std::move(nodes), std::move(edges),
                                                    types_of(columns));
    return Planned{std::move(creator), std::move(columns)};
}

// The plan's result drops the input's columns and yields one Int64 column bound to no variable.
Result<Planned> Planner::plan_delete(const LogicalOperator& op) {
    const auto& del = op.as<DeleteNodeOp>();
    auto input = plan(op.input());
    if (!input) return input;
    auto column = position_of(input->columns, del.variable.id);
    // A variable absent from the input is reported as an internal error, not a semantic one.
    if (!column) {
        return fail(Error::internal("Variable '" + del.variable.name + "' not found for delete"));
    }
    auto deleter = std::make_unique<DeleteNodeOperator>(context_, std::move(input->op),
                                                              *column);
    return Planned{std::move(deleter), {{kUnboundVariable, LogicalType::Kind::Int64, false}}};
}

}  // namespace korvane::exec
