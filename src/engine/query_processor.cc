#include "engine/query_processor.h"

#include <exception>

#include "engine/write_set.h"
#include "plan/compile_query.h"
#include "plan/physical_planner.h"
#include "storage/read_view.h"

namespace korvane {

namespace {

using plan::ExpressionKind;
using plan::LogicalExpression;
using plan::LogicalOperator;

Status substitute(LogicalOperator& op, const QueryParameters& params);

Status substitute(LogicalExpression& e, const QueryParameters& params) {
    if (e.kind == ExpressionKind::Parameter) {
        for (const auto& [name, value] : params) {
            if (name == e.name) {
                e = LogicalExpression::make_literal(value);
                return {};
            }
        }
        return fail(Error::internal("Missing parameter: $" + e.name));
    }
    if (e.kind == ExpressionKind::Exists && e.subquery) {
        if (auto ok = substitute(*e.subquery, params); !ok) return ok;
    }
    for (auto& child : e.children) {
        if (auto ok = substitute(child, params); !ok) return ok;
    }
    return {};
}

Status substitute_all(std::vector<LogicalExpression*> expressions, const QueryParameters& params) {
    for (auto* e : expressions) {
        if (auto ok = substitute(*e, params); !ok) return ok;
    }
    return {};
}

// Every expression an operator holds, in the order the operator lists them.
std::vector<LogicalExpression*> expressions_of(LogicalOperator& op) {
    std::vector<LogicalExpression*> out;
    std::visit(
        [&](auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, plan::FilterOp>) out.push_back(&payload.predicate);
            if constexpr (std::is_same_v<T, plan::ProjectOp>) {
                for (auto& p : payload.projections) out.push_back(&p.expression);
            }
            if constexpr (std::is_same_v<T, plan::AggregateOp>) {
                for (auto& key : payload.group_by) out.push_back(&key.expression);
                for (auto& agg : payload.aggregates) {
                    if (agg.argument) out.push_back(&*agg.argument);
                }
            }
            if constexpr (std::is_same_v<T, plan::SortOp>) {
                for (auto& key : payload.keys) out.push_back(&key.expression);
            }
            if constexpr (std::is_same_v<T, plan::SkipOp> || std::is_same_v<T, plan::LimitOp>) {
                out.push_back(&payload.count);
            }
            if constexpr (std::is_same_v<T, plan::ReturnOp>) {
                for (auto& item : payload.items) out.push_back(&item.expression);
            }
            if constexpr (std::is_same_v<T, plan::CreateNodeOp>) {
                for (auto& property : payload.properties) out.push_back(&property.second);
            }
        },
        op.payload);
    return out;
}

Status substitute(LogicalOperator& op, const QueryParameters& params) {
    if (auto ok = substitute_all(expressions_of(op), params); !ok) return ok;
    for (auto& input : op.inputs) {
        if (auto ok = substitute(input, params); !ok) return ok;
    }
    return {};
}

// Pulls every chunk of the plan into rows.
Result<QueryResult> execute(plan::PhysicalPlan& physical) {
    QueryResult result;
    result.columns = std::move(physical.column_names);
    result.column_types = std::move(physical.column_types);
    exec::DataChunk chunk;
    while (true) {
        auto more = physical.root->next(chunk);
        if (!more) return fail(more.error());
        if (!*more) break;
        const size_t width = result.columns.size();
        for (size_t i = 0; i < chunk.row_count(); ++i) {
            const size_t row = chunk.row(i);
            std::vector<Value> cells;
            cells.reserve(width);
            for (size_t c = 0; c < width; ++c) {
                cells.push_back(c < chunk.column_count()
                                    ? chunk.column(c).get_value(row).value_or(Value())
                                    : Value());
            }
            result.rows.push_back(std::move(cells));
        }
    }
    return result;
}

Result<QueryResult> run(std::string_view text, const QueryParameters& params,
                        const ReadView& view, LpgStore& store, WriteSet& writes) {
    auto logical = plan::compile_query(text);
    if (!logical) return fail(logical.error());
    if (auto ok = substitute(logical->root, params); !ok) return fail(ok.error());
    exec::ExecContext context{view, store, writes};
    auto physical = plan::plan_physical(*logical, context);
    if (!physical) return fail(physical.error());
    return execute(*physical);
}

}  // namespace

Result<QueryResult> run_query(std::string_view text, const QueryParameters& params,
                              const ReadView& view, LpgStore& store, WriteSet& writes) {
    // Operators report failures as values; this guards against allocation failure only.
    try {
        return run(text, params, view, store, writes);
    } catch (const std::exception& e) {
        return fail(Error::internal(std::string("Query aborted: ") + e.what()));
    }
}

}  // namespace korvane
