/*
 * Resolves every variable name in a logical plan to a numeric id and records each variable's kind,
 * refusing undefined names and kind mismatches with a semantic error. bind() clears the plan's
 * variable table and hands it to a Binder, whose bind_operator walks the operator tree bottom-up.
 * Inputs return the Scope of names they make visible, and bind_payload binds each operator's own
 * expressions against that scope and then extends or replaces it. An Environment carries names
 * reachable from outside the subtree, the left side of a join or the query around an EXISTS, and
 * collects the outer variables a subquery reads.
 */
#include "plan/binder.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace korvane::plan {

namespace {

// Wraps the message as a Semantic query error; the remaining QueryError fields are left empty.
std::unexpected<Error> semantic_error(std::string message) {
    return fail(Error::query(QueryError{QueryErrorKind::Semantic, std::move(message), {}, {}, {}}));
}

// The variables visible above an operator.
using Scope = std::vector<VariableRef>;

// Builds the article-prefixed kind names used in error messages. Value, and any kind not listed,
// reads as "a value".
std::string_view describe(VariableKind kind) {
    switch (kind) {
        case VariableKind::Node: return "a node";
        case VariableKind::Edge: return "an edge";
        case VariableKind::EdgeList: return "a list of edges";
        case VariableKind::Path: return "a path";
        case VariableKind::Value: break;
    }
    return "a value";
}

// Searches from the back so the most recently bound variable of a name wins: in scope [a#0, b#1,
// a#2], "a" finds a#2. The pointer aims into `scope` and is valid only until that scope changes.
const VariableRef* find(const Scope& scope, const std::string& name) {
    for (auto it = scope.rbegin(); it != scope.rend(); ++it) {
        if (it->name == name) return &*it;
    }
    return nullptr;
}

// Where names that are not in the current scope may still come from.
struct Environment {
    const Scope* shared = nullptr;  // the other side of a join: same name, same id
    const Scope* outer = nullptr;   // the query around an EXISTS subquery
    // Receives every outer variable that is resolved or reused through `outer`. It must be set
    // whenever `outer` is, because introduce and resolve write to it on every outer match.
    std::vector<VariableRef>* correlated = nullptr;
};

// Binds one plan, appending to the caller's variable table as it goes. The ids it hands out are
// indexes into that table.
class Binder {
public:
    explicit Binder(std::vector<VariableInfo>& variables) : variables_(variables) {}

    // Returns the names visible above the operator, in binding order, after binding its whole
    // subtree.
    Result<Scope> bind_operator(LogicalOperator& op, const Environment& env);

private:
    Result<Scope> bind_payload(LogicalOperator& op, Scope scope, const Environment& env);
    // Function arguments nested inside `e` are bound with aggregates_allowed false, whatever value
    // is passed here.
    Status bind_expression(LogicalExpression& e, const Scope& scope, const Environment& env,
                           bool aggregates_allowed = false);
    // `context` is appended to the "Undefined variable" message, for example " in MERGE".
    Status resolve(VariableRef& ref, const Scope& scope, const Environment& env,
                   std::string_view context);
    VariableRef introduce(std::string name, VariableKind kind, const Environment& env);
    // The output of a projection: the input variable itself when projected under its own
    // name, else a new variable (of the input's kind when it renames a variable).
    VariableRef project(const LogicalExpression& e, const VariableRef& output,
                        const Environment& env);
    // A new variable for a computed value, unless the join's other side already binds the
    // name (a copy of that side, repeated to be joined back to it).
    VariableRef computed(const std::string& name, VariableKind kind, const Environment& env);
    // Indexes variables_ directly, so `id` must come from this binder.
    VariableKind kind_of(VariableId id) const { return variables_[id].kind; }
    // min and max of nodes or edges are a node or an edge; other aggregates are values.
    VariableKind aggregate_kind(const AggregateExpr& aggregate) const {
        // For example, min(n) with n a node gives Node, and max(r) with r an edge gives Edge.
        // min(n.age), count(n), or min over a Value variable gives Value.
        const bool picks_one = aggregate.function == FunctionKind::Min ||
                               aggregate.function == FunctionKind::Max;
        if (!picks_one || !aggregate.argument ||
            aggregate.argument->kind != ExpressionKind::Variable) {
            return VariableKind::Value;
        }
        const VariableKind kind = kind_of(aggregate.argument->variable.id);
        return kind == VariableKind::Node || kind == VariableKind::Edge ? kind : VariableKind::Value;
    }
    // type() takes an edge and labels() a node: a variable known to be something else is
    // refused before the query runs.
    Status check_entity_argument(LogicalExpression& call, const Scope& scope,
                                 const Environment& env);
    // Updating clauses (SET, REMOVE, DELETE, MERGE, FOREACH).
    Status bind_set_items(std::vector<SetItemSpec>& items, const Scope& scope,
                          const Environment& env);
    Result<Scope> bind_merge(MergeOp& merge, Scope scope, const Environment& env);
    Result<Scope> bind_foreach(LogicalOperator& op, const Environment& env);

    std::vector<VariableInfo>& variables_;
    // The scopes FOREACH bodies start from, innermost last.
    std::vector<Scope> argument_scopes_;
};

// Each item's variable must already be bound, either in this scope or in the query around an
// EXISTS. For example, adding labels to an edge `r` fails with "Type mismatch: 'r' must be a node
// to change it".
Status Binder::bind_set_items(std::vector<SetItemSpec>& items, const Scope& scope,
                              const Environment& env) {
    for (auto& item : items) {
        if (auto ok = resolve(item.variable, scope, env, " in SET or REMOVE"); !ok) return ok;
        const VariableKind kind = kind_of(item.variable.id);
        const bool labels = item.kind == SetItemSpec::Kind::AddLabels ||
                            item.kind == SetItemSpec::Kind::RemoveLabels;
        // A value variable may hold a node (UNWIND of collected nodes): checked row by row.
        const bool entity = kind == VariableKind::Node || kind == VariableKind::Edge ||
                            kind == VariableKind::Value;
        // Paths and edge lists are refused for every item; edges are refused only for label
        // changes.
        if (!entity || (labels && kind == VariableKind::Edge)) {
            return semantic_error("Type mismatch: '" + item.variable.name + "' must be a " +
                                  (labels ? "node" : "node or an edge") + " to change it");
        }
        // The assigned value is bound in the same scope, so it may read the item's own variable.
        if (item.value) {
            if (auto ok = bind_expression(*item.value, scope, env); !ok) return ok;
        }
    }
    return {};
}

// Nodes are bound in order against a growing scope, so a node's property map can read nodes
// introduced earlier in this MERGE but not later ones. Edges are bound after all nodes and see
// every one of them. The ON CREATE and ON MATCH items see every variable of the clause.
Result<Scope> Binder::bind_merge(MergeOp& merge, Scope scope, const Environment& env) {
    for (size_t i = 0; i < merge.nodes.size(); ++i) {
        auto& node = merge.nodes[i];
        for (auto& [key, value] : node.properties) {
            if (auto ok = bind_expression(value, scope, env); !ok) return fail(ok.error());
        }
        // A bound node refers to an existing variable and adds nothing to the scope.
        if (node.bound) {
            if (auto ok = resolve(node.variable, scope, env, " in MERGE"); !ok) return fail(ok.error());
            // A value may hold a node: the planner checks its type.
            const VariableKind kind = kind_of(node.variable.id);
            if (kind != VariableKind::Node && kind != VariableKind::Value) {
                return semantic_error("Type mismatch: '" + node.variable.name + "' is not a node");
            }
        } else {
            node.variable = introduce(node.variable.name, VariableKind::Node, env);
            scope.push_back(node.variable);
        }
    }
    for (auto& edge : merge.edges) {
        for (auto& [key, value] : edge.properties) {
            if (auto ok = bind_expression(value, scope, env); !ok) return fail(ok.error());
        }
        // The edge is introduced only after its properties are bound, so those properties cannot
        // read the edge itself.
        edge.variable = introduce(edge.variable.name, VariableKind::Edge, env);
        scope.push_back(edge.variable);
    }
    if (auto ok = bind_set_items(merge.on_create, scope, env); !ok) return fail(ok.error());
    if (auto ok = bind_set_items(merge.on_match, scope, env); !ok) return fail(ok.error());
    return scope;
}

// Input 0 supplies the rows and input 1 is the body. The body's Argument leaves start from the
// input scope plus the loop variable, which is kept on argument_scopes_ while the body is bound.
Result<Scope> Binder::bind_foreach(LogicalOperator& op, const Environment& env) {
    auto input = bind_operator(op.input(0), env);
    if (!input) return input;
    auto& foreach = op.as<ForeachOp>();
    if (auto ok = bind_expression(foreach.list, *input, env); !ok) return fail(ok.error());
    // The loop variable is introduced after the list is bound, so the list cannot read it. It is a
    // Value because list items may be of any kind.
    foreach.variable = introduce(foreach.variable.name, VariableKind::Value, env);
    Scope inner = *input;
    inner.push_back(foreach.variable);
    argument_scopes_.push_back(std::move(inner));
    auto body = bind_operator(op.input(1), env);
    // The scope is popped before the result is checked, so the stack is the same on the success
    // path and the failure path.
    argument_scopes_.pop_back();
    if (!body) return body;
    return input;  // the rows pass through unchanged
}

// Reuses an existing id when the name is already bound on the join's other side, so the join can
// match on it. It also reuses the id when the name is bound in the query around an EXISTS, and
// then records that variable as correlated; `shared` is checked before `outer`. Otherwise it
// appends a new entry whose id is the table's size before the append, so the fourth variable gets
// id 3.
VariableRef Binder::introduce(std::string name, VariableKind kind, const Environment& env) {
    if (env.shared) {
        if (auto* same = find(*env.shared, name)) return *same;
    }
    if (env.outer) {
        if (auto* same = find(*env.outer, name)) {
            env.correlated->push_back(*same);
            return *same;
        }
    }
    auto id = static_cast<VariableId>(variables_.size());
    variables_.push_back({name, kind});
    return {std::move(name), id};
}

// Looks in the current scope first, then in the query around an EXISTS. `shared` is not consulted,
// so a name bound only on the join's other side is undefined here.
Status Binder::resolve(VariableRef& ref, const Scope& scope, const Environment& env,
                       std::string_view context) {
    if (auto* found = find(scope, ref.name)) {
        ref.id = found->id;
        return {};
    }
    if (env.outer) {
        if (auto* found = find(*env.outer, ref.name)) {
            ref.id = found->id;
            env.correlated->push_back(*found);
            return {};
        }
    }
    return semantic_error("Undefined variable '" + ref.name + "'" + std::string(context));
}

// Only a call whose single argument is a bare variable is checked. Other arguments pass, and so do
// Value variables, whose contents are unknown before run time. For example, labels(r) with r an
// edge fails with "... expects a node, but 'r' is an edge".
Status Binder::check_entity_argument(LogicalExpression& call, const Scope& scope,
                                     const Environment& env) {
    VariableKind wanted;
    if (call.function == FunctionKind::Type) {
        wanted = VariableKind::Edge;
    } else if (call.function == FunctionKind::Labels) {
        wanted = VariableKind::Node;
    } else {
        return {};
    }
    if (call.children.size() != 1 || call.children[0].kind != ExpressionKind::Variable) return {};
    auto& argument = call.children[0].variable;
    // This also fixes the argument's id before the child loop in bind_expression resolves it a
    // second time.
    if (auto ok = resolve(argument, scope, env, ""); !ok) return ok;
    const VariableKind kind = kind_of(argument.id);
    if (kind == wanted || kind == VariableKind::Value) return {};
    return semantic_error("Type mismatch: " + call.name + "() expects " +
                          std::string(describe(wanted)) + ", but '" + argument.name + "' is " +
                          std::string(describe(kind)));
}

// Resolves every variable reference in `e` in place. Variables, properties, comprehensions and
// EXISTS return from their own cases. Function calls and every other kind fall through to the loop
// at the end, which binds each child.
Status Binder::bind_expression(LogicalExpression& e, const Scope& scope, const Environment& env,
                               bool aggregates_allowed) {
    switch (e.kind) {
        case ExpressionKind::Variable: return resolve(e.variable, scope, env, "");
        case ExpressionKind::Property: {
            if (auto ok = resolve(e.variable, scope, env, " in property access"); !ok) return ok;
            const VariableKind kind = kind_of(e.variable.id);
            // Paths and edge lists carry no properties. A Value passes, since it may hold an
            // entity.
            if (kind == VariableKind::Path || kind == VariableKind::EdgeList) {
                return semantic_error("Type mismatch: '" + e.variable.name + "' is " +
                                      std::string(describe(kind)) + ", which has no properties");
            }
            return {};
        }
        case ExpressionKind::Function:
            if (is_aggregate(e.function) && !aggregates_allowed) {
                return semantic_error("Invalid use of aggregate function '" + e.name + "'");
            }
            if (auto ok = check_entity_argument(e, scope, env); !ok) return ok;
            break;
        case ExpressionKind::Comprehension: {
            // The source list is bound in the outer scope before the local variable exists, so the
            // list cannot read that variable.
            if (auto ok = bind_expression(e.children[0], scope, env, aggregates_allowed); !ok) {
                return ok;
            }
            // The variable is local to the comprehension.
            Scope inner = scope;
            // A fresh id is always created here rather than through introduce, so the local
            // variable never reuses a join or outer id, even when the names match.
            auto id = static_cast<VariableId>(variables_.size());
            variables_.push_back({e.variable.name, VariableKind::Value});
            e.variable.id = id;
            size_t first_inner = 1;
            // For reduce, the children are the list, the initial value, the body and the
            // accumulator, at indexes 0 to 3.
            if (e.name == kReduce) {
                // The initial value is read outside; the accumulator is local like the element.
                if (auto ok = bind_expression(e.children[1], scope, env, aggregates_allowed); !ok) {
                    return ok;
                }
                // children[3] only carries the accumulator's name. It gets its id here and is
                // never bound as an expression.
                VariableRef& accumulator = e.children[3].variable;
                accumulator.id = static_cast<VariableId>(variables_.size());
                variables_.push_back({accumulator.name, VariableKind::Value});
                inner.push_back(accumulator);
                first_inner = 2;
            }
            inner.push_back(e.variable);
            // The bound of 3 limits this loop to children 1 and 2 of other comprehensions. For
            // reduce it covers only the body at index 2, which sees both the accumulator and the
            // element.
            for (size_t c = first_inner; c < e.children.size() && c < 3; ++c) {
                // Aggregates are refused inside the comprehension's local expressions.
                if (auto ok = bind_expression(e.children[c], inner, env, false); !ok) return ok;
            }
            return {};
        }
        case ExpressionKind::Exists: {
            // The outer query's names come first and this scope's names last, so find, which
            // searches from the back, lets a local name shadow an outer name of the same spelling.
            Scope visible = scope;
            if (env.outer) visible.insert(visible.begin(), env.outer->begin(), env.outer->end());
            // A pattern predicate (its names in `keys`) may not introduce variables.
            for (const auto& name : e.keys) {
                // The check is by name only and assigns no id; every name of the predicate must
                // already be visible.
                if (!find(visible, name)) return semantic_error("Undefined variable '" + name + "'");
            }
            // Cleared so that a second bind of the same expression, which CREATE's retry in
            // bind_value can cause, starts from an empty list.
            e.correlated.clear();
            // The subquery gets no shared scope. Its names meet the enclosing query only through
            // `outer`, and every outer name it reads lands in e.correlated.
            Environment inner{nullptr, &visible, &e.correlated};
            auto bound = bind_operator(*e.subquery, inner);
            if (!bound) return fail(bound.error());
            // The list is sorted by id and deduplicated, so each outer variable appears once:
            // reads of ids 4, 2 and 4 leave [2, 4].
            std::sort(e.correlated.begin(), e.correlated.end(),
                      [](const auto& a, const auto& b) { return a.id < b.id; });
            e.correlated.erase(std::unique(e.correlated.begin(), e.correlated.end()),
                               e.correlated.end());
            // Outer variables the subquery reads are read by the enclosing query too.
            if (env.correlated) {
                // Only names not bound in this scope are passed up. In a nested EXISTS, a read of
                // the outermost query's variable therefore reaches the middle query's list too,
                // while variables the middle query binds stay its own.
                for (const auto& ref : e.correlated) {
                    if (!find(scope, ref.name)) env.correlated->push_back(ref);
                }
            }
            return {};
        }
        default: break;
    }
    for (auto& child : e.children) {
        // Aggregate arguments may not aggregate again.
        if (auto ok = bind_expression(child, scope, env, false); !ok) return ok;
    }
    return {};
}

// Worked cases: projecting `n` as `n` keeps n's id. Projecting `n` as `m` gives a new `m` of n's
// kind. Projecting `n.age` as `a` gives a new Value. A "build path" call gives a Path.
VariableRef Binder::project(const LogicalExpression& e, const VariableRef& output,
                            const Environment& env) {
    if (e.kind == ExpressionKind::Variable && e.variable.name == output.name) return e.variable;
    VariableKind kind = VariableKind::Value;
    if (e.kind == ExpressionKind::Variable) kind = kind_of(e.variable.id);
    if (e.kind == ExpressionKind::Function && e.name == "build path") kind = VariableKind::Path;
    return computed(output.name, kind, env);
}

// Unlike introduce, this never looks in the outer query. Inside an EXISTS, a computed output gets
// its own id unless the join's other side binds the name.
VariableRef Binder::computed(const std::string& name, VariableKind kind, const Environment& env) {
    if (env.shared) {
        if (auto* same = find(*env.shared, name)) return *same;
    }
    auto id = static_cast<VariableId>(variables_.size());
    variables_.push_back({name, kind});
    return {name, id};
}

// Join, Foreach and Union bind both of their inputs here. Every other operator binds its single
// input, if it has one, and then its payload.
Result<Scope> Binder::bind_operator(LogicalOperator& op, const Environment& env) {
    if (op.kind() == OperatorKind::Join) {
        auto left = bind_operator(op.input(0), env);
        if (!left) return left;
        Environment right_env = env;
        // A join nested in the right side of another still shares that join's left names.
        Scope shared = *left;
        // For example, with left scope [b] and an outer join sharing [a, b], the right side shares
        // [b, a].
        if (env.shared) {
            for (const auto& ref : *env.shared) {
                if (!find(shared, ref.name)) shared.push_back(ref);
            }
        }
        right_env.shared = &shared;
        // The right side sees the left side's names as shared, so a scan of the same name reuses
        // the left id and the join can match rows on it.
        auto right = bind_operator(op.input(1), right_env);
        if (!right) return right;
        Scope scope = std::move(*left);
        // Join keys take their ids from the left side's scope.
        for (auto& key : op.as<JoinOp>().keys) key.id = find(scope, key.name)->id;
        // The result is the left side's variables followed by the right side's new names. A right
        // variable with a left name has the same id and is dropped as a duplicate.
        for (auto& ref : *right) {
            if (!find(scope, ref.name)) scope.push_back(std::move(ref));
        }
        return scope;
    }
    if (op.kind() == OperatorKind::Foreach) return bind_foreach(op, env);
    if (op.kind() == OperatorKind::Union) {
        // Each part binds its own names; the union's rows carry only result columns.
        auto left = bind_operator(op.input(0), env);
        if (!left) return left;
        auto right = bind_operator(op.input(1), env);
        if (!right) return right;
        // Neither side's names are visible above the union.
        return Scope{};
    }
    // A leaf operator starts from an empty scope; an Argument leaf takes the innermost FOREACH
    // scope in bind_payload.
    Scope scope;
    if (!op.inputs.empty()) {
        auto input = bind_operator(op.input(), env);
        if (!input) return input;
        scope = std::move(*input);
    }
    return bind_payload(op, std::move(scope), env);
}

Result<Scope> Binder::bind_payload(LogicalOperator& op, Scope scope, const Environment& env) {
    switch (op.kind()) {
        case OperatorKind::NodeScan: {
            auto& scan = op.as<NodeScanOp>();
            // introduce may return a shared or outer id, in which case the scan re-binds an
            // existing variable rather than creating one.
            scan.variable = introduce(scan.variable.name, VariableKind::Node, env);
            scope.push_back(scan.variable);
            return scope;
        }
        case OperatorKind::Expand: {
            auto& expand = op.as<ExpandOp>();
            // The source is looked up in this scope only, not in the outer query; the target below
            // uses resolve, which also searches the outer query.
            const VariableRef* from = find(scope, expand.from.name);
            if (!from) return semantic_error("Undefined variable '" + expand.from.name + "' in EXPAND");
            // A value variable may hold a node (coalesce(a, b), an item of a list of nodes):
            // that is checked row by row.
            const VariableKind from_kind = kind_of(from->id);
            if (from_kind != VariableKind::Node && from_kind != VariableKind::Value) {
                return semantic_error("Variable '" + expand.from.name +
                                      "' is not a node, cannot expand from it");
            }
            expand.from.id = from->id;
            if (expand.target) {
                if (auto ok = resolve(*expand.target, scope, env, " in a shortest path"); !ok) {
                    return fail(ok.error());
                }
            }
            if (expand.edge) {
                // A variable-length edge variable holds the list of edges walked.
                *expand.edge = introduce(expand.edge->name,
                                         expand.length ? VariableKind::EdgeList : VariableKind::Edge,
                                         env);
                // Variables are pushed in the order edge, path, then target node.
                scope.push_back(*expand.edge);
            }
            if (expand.path) {
                *expand.path = introduce(expand.path->name, VariableKind::Path, env);
                scope.push_back(*expand.path);
            }
            expand.to = introduce(expand.to.name, VariableKind::Node, env);
            scope.push_back(expand.to);
            return scope;
        }
        case OperatorKind::Filter:
            if (auto ok = bind_expression(op.as<FilterOp>().predicate, scope, env); !ok) {
                return fail(ok.error());
            }
            return scope;
        case OperatorKind::Project: {
            // The scope is replaced by the outputs, so variables that are not projected are no
            // longer visible above this operator.
            Scope outputs;
            for (auto& projection : op.as<ProjectOp>().projections) {
                if (auto ok = bind_expression(projection.expression, scope, env); !ok) {
                    return fail(ok.error());
                }
                projection.output = project(projection.expression, projection.output, env);
                outputs.push_back(projection.output);
            }
            return outputs;
        }
        case OperatorKind::Aggregate: {
            // The scope becomes the group keys followed by the aggregate outputs, in that order.
            Scope outputs;
            auto& aggregate = op.as<AggregateOp>();
            for (auto& key : aggregate.group_by) {
                if (auto ok = bind_expression(key.expression, scope, env); !ok) {
                    return fail(ok.error());
                }
                key.output = project(key.expression, key.output, env);
                outputs.push_back(key.output);
            }
            for (auto& agg : aggregate.aggregates) {
                // An aggregate without an argument binds nothing but still gets an output
                // variable.
                if (agg.argument) {
                    if (auto ok = bind_expression(*agg.argument, scope, env); !ok) {
                        return fail(ok.error());
                    }
                }
                // computed is used here, so a name already bound on the join's other side is
                // reused.
                agg.output = computed(agg.output.name, aggregate_kind(agg), env);
                outputs.push_back(agg.output);
            }
            return outputs;
        }
        case OperatorKind::Sort:
            for (auto& key : op.as<SortOp>().keys) {
                if (auto ok = bind_expression(key.expression, scope, env); !ok) {
                    return fail(ok.error());
                }
            }
            return scope;
        case OperatorKind::Skip:
            // The count is bound against an empty scope and an empty environment, so any variable
            // it names is undefined.
            if (auto ok = bind_expression(op.as<SkipOp>().count, {}, {}); !ok) return fail(ok.error());
            return scope;
        case OperatorKind::Limit:
            // As for SKIP, no variable is visible to the count.
            if (auto ok = bind_expression(op.as<LimitOp>().count, {}, {}); !ok) return fail(ok.error());
            return scope;
        case OperatorKind::Return: {
            // Many items (a CREATE of thousands of nodes returns them all) look their
            // variables up by hash rather than along the scope; the newest binding wins.
            std::unordered_map<std::string_view, VariableRef> by_name;
            auto& items = op.as<ReturnOp>().items;
            constexpr size_t kLinearItems = 16;
            // With 17 items the map is built. With 16 or fewer it stays empty, and every item goes
            // through bind_expression.
            if (items.size() > kLinearItems) {
                // Later scope entries overwrite earlier ones, which matches find's newest-first
                // rule.
                for (const auto& ref : scope) by_name[ref.name] = ref;
            }
            for (auto& item : items) {
                // Only bare variables use the map. Other expressions, and names the map lacks,
                // fall back to bind_expression, which also searches the outer query.
                if (!by_name.empty() && item.expression.kind == ExpressionKind::Variable) {
                    if (auto it = by_name.find(item.expression.variable.name); it != by_name.end()) {
                        item.expression.variable.id = it->second.id;
                        continue;
                    }
                }
                if (auto ok = bind_expression(item.expression, scope, env); !ok) {
                    return fail(ok.error());
                }
            }
            return scope;
        }
        case OperatorKind::Create: {
            auto& create = op.as<CreateOp>();
            // Maps read the input rows (an element whose map reads an entity of its clause
            // is created by a later operator), so they resolve in the input's scope, which
            // does not grow with the clause; the new entities are found by name.
            const Scope input = scope;
            // Edge ends name nodes of the clause: looked up by hash when there are many.
            constexpr size_t kLinearNodes = 16;
            // For example, 20 nodes and one edge use the map. 20 nodes with no edges, or 16 nodes
            // with edges, do not, because only edge ends look created nodes up.
            const bool hashed = !create.edges.empty() && create.nodes.size() > kLinearNodes;
            std::unordered_map<std::string, VariableRef> created;
            // The newest node of a name wins in both modes: the reverse scan stops at the last
            // one, and later nodes overwrite the map entry.
            auto find_created = [&](const std::string& name) -> const VariableRef* {
                if (hashed) {
                    auto it = created.find(name);
                    return it == created.end() ? nullptr : &it->second;
                }
                for (auto node = create.nodes.rbegin(); node != create.nodes.rend(); ++node) {
                    if (node->variable.name == name) return &node->variable;
                }
                return nullptr;
            };
            // The value is tried against the input scope first. Only on failure is it retried
            // against the scope grown with this clause's entities, and the error from that second
            // attempt is the one returned.
            auto bind_value = [&](LogicalExpression& value) -> Status {
                if (auto ok = bind_expression(value, input, env); ok) return ok;
                return bind_expression(value, scope, env);
            };
            for (auto& node : create.nodes) {
                for (auto& [key, value] : node.properties) {
                    if (auto ok = bind_value(value); !ok) return fail(ok.error());
                }
                node.variable = introduce(node.variable.name, VariableKind::Node, env);
                scope.push_back(node.variable);
                if (hashed) created[node.variable.name] = node.variable;
            }
            for (auto& edge : create.edges) {
                // Each end is looked for first among this clause's nodes, then among the input's
                // variables. A name bound only in the outer query, or only as an edge of this
                // clause, is refused.
                for (auto* end : {&edge.from, &edge.to}) {
                    const VariableRef* made = find_created(end->name);
                    const VariableRef* found = made ? made : find(input, end->name);
                    // A value may hold a node: the planner checks its type.
                    if (!found || (kind_of(found->id) != VariableKind::Node &&
                                   kind_of(found->id) != VariableKind::Value)) {
                        return semantic_error("Variable '" + end->name +
                                              "' is not a node, cannot create an edge from it");
                    }
                    end->id = found->id;
                }
                for (auto& [key, value] : edge.properties) {
                    if (auto ok = bind_value(value); !ok) return fail(ok.error());
                }
                // The edge is introduced after its ends and properties are bound, so neither can
                // name the edge.
                edge.variable = introduce(edge.variable.name, VariableKind::Edge, env);
                scope.push_back(edge.variable);
            }
            return scope;
        }
        case OperatorKind::Unwind: {
            auto& unwind = op.as<UnwindOp>();
            if (auto ok = bind_expression(unwind.list, scope, env); !ok) return fail(ok.error());
            // UNWIND items may be of any kind, so the variable is a Value, introduced after the
            // list is bound.
            unwind.variable = introduce(unwind.variable.name, VariableKind::Value, env);
            scope.push_back(unwind.variable);
            return scope;
        }
        case OperatorKind::DeleteNode: {
            auto& del = op.as<DeleteNodeOp>();
            // Only the current scope is searched, so a DELETE of an outer-query variable fails.
            const VariableRef* found = find(scope, del.variable.name);
            if (!found) return semantic_error("Undefined variable '" + del.variable.name + "' in DELETE");
            del.variable.id = found->id;
            return scope;
        }
        case OperatorKind::Set:
            if (auto ok = bind_set_items(op.as<SetOp>().items, scope, env); !ok) {
                return fail(ok.error());
            }
            return scope;
        case OperatorKind::Delete:
            for (auto& target : op.as<DeleteOp>().targets) {
                // Targets are general expressions and are bound like any other expression.
                if (auto ok = bind_expression(target, scope, env); !ok) return fail(ok.error());
            }
            return scope;
        case OperatorKind::Merge: return bind_merge(op.as<MergeOp>(), std::move(scope), env);
        case OperatorKind::Argument:
            // Returns a copy of the innermost FOREACH scope. Outside any FOREACH, an Argument sees
            // no variables.
            return argument_scopes_.empty() ? Scope{} : argument_scopes_.back();
        case OperatorKind::Foreach:
        case OperatorKind::Distinct:
        case OperatorKind::Empty:
        case OperatorKind::Union:
        // These kinds either bound their inputs in bind_operator or bind nothing, so they keep
        // their input's scope.
        case OperatorKind::Join: return scope;
    }
    return scope;
}

}  // namespace

// Clears the variable table first, so ids restart at 0. The top-level scope is discarded; only
// success or the first error is reported.
Status bind(LogicalPlan& plan) {
    plan.variables.clear();
    Binder binder(plan.variables);
    auto scope = binder.bind_operator(plan.root, {});
    if (!scope) return fail(scope.error());
    return {};
}

}  // namespace korvane::plan
