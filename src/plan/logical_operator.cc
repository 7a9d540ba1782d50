/*
 * Renders logical operator trees as indented text, one line per operator, and maps operator kinds
 * to their names. render starts render_tree at depth zero; render_tree asks render_line for each
 * operator's own line and then recurses into the inputs. render_line dispatches on the payload
 * variant to LineRenderer, whose overloads format one operator type each with the var, join_labels
 * and projections helpers. The with_ids flag is passed down through every helper, so a single call
 * decides whether bound variables show their ids.
 */
#include "plan/logical_operator.h"

#include <array>

namespace korvane::plan {

namespace {

// Returns the bare name when ids are off or the variable is still unbound; otherwise it appends
// the id, so name n with id 3 gives "n#3".
std::string var(const VariableRef& ref, bool with_ids) {
    if (!with_ids || ref.id == kUnboundVariable) return ref.name;
    return ref.name + "#" + std::to_string(ref.id);
}

// Puts a separator before every name, using separator_first before the first one. For example,
// {"KNOWS","LIKES"} with ':' and '|' gives ":KNOWS|LIKES", and an empty list gives "".
std::string join_labels(const std::vector<std::string>& names, char separator_first,
                        char separator) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        out += i == 0 ? separator_first : separator;
        out += names[i];
    }
    return out;
}

// Builds a bracketed, comma-separated list of "expression AS output" entries; an empty list gives
// "[]".
std::string projections(const std::vector<Projection>& items, bool with_ids) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        out += render(items[i].expression, with_ids) + " AS " + var(items[i].output, with_ids);
    }
    return out + "]";
}

// Visitor with one overload per OperatorPayload alternative. std::visit needs an overload for
// every alternative, so a new operator type needs a matching overload here. with_ids is the flag
// handed in by render_line.
struct LineRenderer {
    bool with_ids;

    std::string operator()(const EmptyOp&) const { return "Empty"; }
    std::string operator()(const NodeScanOp& op) const {
        return "NodeScan " + var(op.variable, with_ids) + (op.label ? ":" + *op.label : "");
    }
    std::string operator()(const ExpandOp& op) const {
        // The edge text is built as the edge variable (when named), then the types, then the
        // length. For example, edge r of type KNOWS with length 1..3 gives "r:KNOWS*1..3", and a
        // missing upper bound leaves "*1..".
        std::string edge = op.edge ? var(*op.edge, with_ids) : "";
        edge += join_labels(op.edge_types, ':', '|');
        if (op.length) {
            edge += "*" + std::to_string(op.length->lower) + ".." +
                    (op.length->upper ? std::to_string(*op.length->upper) : "");
        }
        // Outgoing gives "-[..]->", Incoming gives "<-[..]-", and Both has no arrowhead: "-[..]-".
        std::string left = op.direction == ExpandDirection::Incoming ? "<-" : "-";
        std::string right = op.direction == ExpandDirection::Outgoing ? "->" : "-";
        // Of the grouping fields, only distinct_in_group shows up, as the " unused edge" suffix;
        // path, search, target and edge_properties do not appear in the line.
        return "Expand (" + var(op.from, with_ids) + ")" + left + "[" + edge + "]" + right +
               "(" + var(op.to, with_ids) + ")" + (op.distinct_in_group ? " unused edge" : "");
    }
    std::string operator()(const FilterOp& op) const {
        return "Filter " + render(op.predicate, with_ids);
    }
    std::string operator()(const ProjectOp& op) const {
        return "Project " + projections(op.projections, with_ids);
    }
    std::string operator()(const JoinOp& op) const {
        // Indexed by the JoinType value, so this order has to stay Cross, Inner, Left as in the
        // enum.
        static constexpr std::array<std::string_view, 3> kTypes = {"Cross", "Inner", "Left"};
        std::string out = "Join " + std::string(kTypes[static_cast<size_t>(op.type)]);
        // A join without keys (a cross join) ends after its type. A keyed join reads like "Join
        // Inner on [a, b] nulls match".
        if (op.keys.empty()) return out;
        out += " on [";
        for (size_t i = 0; i < op.keys.size(); ++i) {
            out += (i > 0 ? ", " : "") + var(op.keys[i], with_ids);
        }
        return out + (op.null_keys_match ? "] nulls match" : "]");
    }
    std::string operator()(const AggregateOp& op) const {
        std::string out = "Aggregate group " + projections(op.group_by, with_ids) + " compute [";
        for (size_t i = 0; i < op.aggregates.size(); ++i) {
            const auto& agg = op.aggregates[i];
            out += i > 0 ? ", " : "";
            // An aggregate without an argument prints empty parentheses, as in "count() AS c"; the
            // distinct flag is not shown.
            out += std::string(function_name(agg.function)) + "(";
            if (agg.argument) out += render(*agg.argument, with_ids);
            out += ") AS " + var(agg.output, with_ids);
        }
        return out + "]";
    }
    std::string operator()(const SortOp& op) const {
        std::string out = "Sort [";
        for (size_t i = 0; i < op.keys.size(); ++i) {
            out += i > 0 ? ", " : "";
            out += render(op.keys[i].expression, with_ids) +
                   (op.keys[i].descending ? " DESC" : " ASC");
        }
        return out + "]";
    }
    std::string operator()(const SkipOp& op) const {
        return "Skip " + render(op.count, with_ids);
    }
    std::string operator()(const LimitOp& op) const {
        return "Limit " + render(op.count, with_ids);
    }
    std::string operator()(const DistinctOp&) const { return "Distinct"; }
    std::string operator()(const ReturnOp& op) const {
        std::string out = "Return [";
        for (size_t i = 0; i < op.items.size(); ++i) {
            out += i > 0 ? ", " : "";
            out += render(op.items[i].expression, with_ids) + " AS " + op.items[i].column;
        }
        return out + "]";
    }
    // Gives "" for no properties, so a spec without any prints no braces. Otherwise it gives "
    // {name: expr, ...}" with a leading space.
    std::string assignments(const PropertyAssignments& properties) const {
        if (properties.empty()) return "";
        std::string out = " {";
        for (size_t i = 0; i < properties.size(); ++i) {
            out += i > 0 ? ", " : "";
            out += properties[i].first.text + ": " + render(properties[i].second, with_ids);
        }
        return out + "}";
    }
    std::string operator()(const CreateOp& op) const {
        std::string out = "Create";
        // Every node spec comes first and then every edge spec, each in parentheses after a space.
        // Edges are always drawn outgoing from `from` to `to`.
        for (const auto& node : op.nodes) {
            out += " (" + var(node.variable, with_ids) + join_labels(node.labels, ':', ':') +
                   assignments(node.properties) + ")";
        }
        for (const auto& edge : op.edges) {
            out += " (" + var(edge.from, with_ids) + ")-[" + var(edge.variable, with_ids) + ":" +
                   edge.type + assignments(edge.properties) + "]->(" + var(edge.to, with_ids) +
                   ")";
        }
        return out;
    }
    std::string operator()(const UnwindOp& op) const {
        return "Unwind " + render(op.list, with_ids) + " AS " + var(op.variable, with_ids);
    }
    std::string operator()(const UnionOp& op) const { return op.all ? "Union All" : "Union"; }
    std::string operator()(const DeleteNodeOp& op) const {
        return "DeleteNode " + var(op.variable, with_ids);
    }
    // The first item gets a leading space and later ones ", ". Replace and Merge dereference value
    // without a check, so those kinds must carry one.
    std::string items(const std::vector<SetItemSpec>& items) const {
        std::string out;
        for (size_t i = 0; i < items.size(); ++i) {
            const auto& item = items[i];
            out += (i > 0 ? ", " : " ") + var(item.variable, with_ids);
            switch (item.kind) {
                case SetItemSpec::Kind::Property:
                    out += "." + item.property;
                    // A Property item without a value comes from REMOVE and prints " removed".
                    out += item.value ? " = " + render(*item.value, with_ids) : " removed";
                    break;
                case SetItemSpec::Kind::Replace: out += " = " + render(*item.value, with_ids); break;
                case SetItemSpec::Kind::Merge: out += " += " + render(*item.value, with_ids); break;
                // Adding labels appends them straight after the variable, as "n:A:B"; removing
                // prints "n without:A:B".
                case SetItemSpec::Kind::AddLabels: out += join_labels(item.labels, ':', ':'); break;
                case SetItemSpec::Kind::RemoveLabels:
                    out += " without" + join_labels(item.labels, ':', ':');
                    break;
            }
        }
        return out;
    }
    std::string operator()(const SetOp& op) const { return "Set" + items(op.items); }
    std::string operator()(const DeleteOp& op) const {
        std::string out = op.detach ? "DetachDelete" : "Delete";
        for (size_t i = 0; i < op.targets.size(); ++i) {
            out += (i > 0 ? ", " : " ") + render(op.targets[i], with_ids);
        }
        return out;
    }
    std::string operator()(const MergeOp& op) const {
        std::string out = "Merge ";
        // Nodes and edges are interleaved: edge i comes right after node i, so two nodes and one
        // edge read "(a)-[r:T]->(b)". A node with no edge at its index closes the pattern.
        for (size_t i = 0; i < op.nodes.size(); ++i) {
            const auto& node = op.nodes[i];
            out += "(" + var(node.variable, with_ids) + join_labels(node.labels, ':', ':') +
                   assignments(node.properties) + ")";
            if (i < op.edges.size()) {
                const auto& edge = op.edges[i];
                // Incoming opens with "<-[", Outgoing closes with "]->", and Both uses plain
                // dashes on both sides.
                const bool in = edge.direction == ExpandDirection::Incoming;
                const bool out_edge = edge.direction == ExpandDirection::Outgoing;
                out += std::string(in ? "<-[" : "-[") + var(edge.variable, with_ids) + ":" +
                       edge.type + assignments(edge.properties) + (out_edge ? "]->" : "]-");
            }
        }
        // The ON CREATE and ON MATCH items only appear when present, each rendered by the same
        // items helper that SET uses.
        if (!op.on_create.empty()) out += " on create" + items(op.on_create);
        if (!op.on_match.empty()) out += " on match" + items(op.on_match);
        return out;
    }
    std::string operator()(const ForeachOp& op) const {
        return "Foreach " + var(op.variable, with_ids) + " in " + render(op.list, with_ids);
    }
    std::string operator()(const ArgumentOp&) const { return "Argument"; }
};

// Prints in preorder: each operator's line comes before its inputs, in inputs order. A newline
// goes before every line except the first, which is detected by out still being empty, and
// indentation grows by two spaces per depth.
void render_tree(const LogicalOperator& op, bool with_ids, size_t depth, std::string& out) {
    if (!out.empty()) out += '\n';
    out.append(depth * 2, ' ');
    out += render_line(op, with_ids);
    for (const auto& input : op.inputs) render_tree(input, with_ids, depth + 1, out);
}

}  // namespace

// Both arguments are moved, so the new operator owns the payload and its single input at
// inputs[0].
LogicalOperator make_unary_operator(OperatorPayload payload, LogicalOperator input) {
    LogicalOperator op{std::move(payload), {}};
    op.inputs.push_back(std::move(input));
    return op;
}

std::string render_line(const LogicalOperator& op, bool with_ids) {
    // The variant's active alternative picks the LineRenderer overload; inputs are not visited.
    return std::visit(LineRenderer{with_ids}, op.payload);
}

std::string render(const LogicalOperator& root, bool with_ids) {
    std::string out;
    render_tree(root, with_ids, 0, out);
    return out;
}

std::string_view operator_name(OperatorKind kind) {
    // Indexed by the OperatorKind value; its 21 names have to follow the order of OperatorKind and
    // OperatorPayload.
    static constexpr std::array<std::string_view, 21> kNames = {
        "Empty", "NodeScan", "Expand", "Filter", "Project", "Join", "Aggregate", "Sort",
        "Skip", "Limit", "Distinct", "Return", "Create", "DeleteNode", "Unwind", "Union",
        "Set", "Delete", "Merge", "Foreach", "Argument"};
    return kNames[static_cast<size_t>(kind)];
}

}  // namespace korvane::plan
