#include "engine/query_processor.h"

#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

#include "common/query_memory.h"
#include "common/temporal/statement_clock.h"
#include "engine/statement_prefix.h"
#include "engine/write_set.h"
#include "plan/compile_query.h"
#include "exec/error_position.h"
#include "exec/planner/physical_planner.h"
#include "plan/expression_walker.h"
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
                const SourceSpan span = e.span;
                e = LogicalExpression::make_literal(value);
                e.span = span;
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

Status substitute(LogicalOperator& op, const QueryParameters& params) {
    Status status;
    plan::for_each_expression(op, [&](LogicalExpression& e) {
        if (status) status = substitute(e, params);
    });
    if (!status) return status;
    for (auto& input : op.inputs) {
        if (auto ok = substitute(input, params); !ok) return ok;
    }
    return {};
}

// Pulls every chunk of the plan into rows.
Result<QueryResult> execute(exec::PhysicalPlan& physical) {
    QueryResult result;
    result.columns = std::move(physical.column_names);
    result.column_types = std::move(physical.column_types);
    exec::DataChunk chunk;
    while (true) {
        auto more = physical.root->next(chunk);
        if (!more) return fail(more.error());
        if (!*more) break;
        // Changes made while producing the chunk may have passed the budget unrefused.
        if (auto ok = check_query_memory(0); !ok) return fail(ok.error());
        const size_t width = result.columns.size();
        for (size_t i = 0; i < chunk.row_count(); ++i) {
            const size_t row = chunk.row(i);
            std::vector<Value> cells;
            cells.reserve(width);
            uint64_t bytes = sizeof(cells);
            for (size_t c = 0; c < width; ++c) {
                cells.push_back(c < chunk.column_count()
                                    ? chunk.column(c).get_value(row).value_or(Value())
                                    : Value());
                bytes += approximate_size(cells.back());
            }
            if (auto ok = reserve_query_memory(bytes); !ok) return fail(ok.error());
            result.rows.push_back(std::move(cells));
        }
    }
    return result;
}

Result<QueryResult> run(std::string_view text, const QueryParameters& params,
                        const ReadView& view, LpgStore& store, WriteSet& writes) {
    const StatementPrefix prefix = split_statement_prefix(text);
    auto logical = plan::compile_query(prefix.body);
    if (!logical) return fail(logical.error());
    if (auto ok = substitute(logical->root, params); !ok) return fail(ok.error());
    exec::ExecContext context{view, store, writes};
    std::shared_ptr<exec::PlanProfile> profile;
    if (prefix.mode != StatementMode::Run) profile = std::make_shared<exec::PlanProfile>();
    auto physical = exec::plan_physical(*logical, context, profile);
    // Planning computes some expressions once (SKIP, LIMIT), which may fail placed too.
    if (!physical) return fail(exec::with_source(std::move(physical.error()), prefix.body));
    if (prefix.mode == StatementMode::Explain) return explain_rows(*profile);
    auto result = execute(*physical);
    if (!result) return fail(exec::with_source(std::move(result.error()), prefix.body));
    if (profile) result->profile = operator_stats(*profile);
    return result;
}

Result<QueryResult> run_guarded(std::string_view text, const QueryParameters& params,
                                const ReadView& view, LpgStore& store, WriteSet& writes) {
    const StatementClock clock;  // one moment for every clock function of the statement
    // Operators report failures as values; this guards against allocation failure only.
    try {
        return run(text, params, view, store, writes);
    } catch (const std::exception& e) {
        return fail(Error::internal(std::string("Query aborted: ") + e.what()));
    }
}

// The stages walk nested text and deep plans recursively, within bounds (parser nesting,
// expression and plan height), so what a statement can need of the stack is bounded by its
// text. Measured: an opening bracket (a nested list, call, map or subquery) at most 6.5 KiB,
// mostly in the parser; any other character under 1 KiB (operator chains, prefixes, clauses,
// hops). The estimate allows more than twice both. A statement runs on the caller's thread when
// its stack has room for that much, else on a helper thread with a stack of its own (a Python
// thread may have 1 MiB).
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kFrameGrowth = 4;  // AddressSanitizer's red zones around every local
#else
constexpr size_t kFrameGrowth = 1;
#endif
constexpr size_t kStackPerBracket = kFrameGrowth * (16 << 10);
constexpr size_t kStackPerCharacter = kFrameGrowth * (2 << 10);
constexpr size_t kStackBase = 256 << 10;
constexpr size_t kLeastHelperStack = 4 << 20;
constexpr size_t kMostHelperStack = size_t{512} << 20;

size_t stack_needed(std::string_view text) {
    size_t brackets = 0;
    for (char c : text) brackets += c == '(' || c == '[' || c == '{';
    const size_t others = text.size() - brackets;
    // Saturates: past the largest helper stack the estimate no longer matters.
    if (brackets > kMostHelperStack / kStackPerBracket ||
        others > kMostHelperStack / kStackPerCharacter) {
        return kMostHelperStack;
    }
    return kStackBase + brackets * kStackPerBracket + others * kStackPerCharacter;
}

// The lowest address of this thread's stack, looked up once per thread.
uintptr_t stack_floor() {
    thread_local uintptr_t floor = [] {
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) != 0) return ~uintptr_t{0};
        void* low = nullptr;
        size_t size = 0;
        const bool known = pthread_attr_getstack(&attributes, &low, &size) == 0;
        pthread_attr_destroy(&attributes);
        return known ? reinterpret_cast<uintptr_t>(low) : ~uintptr_t{0};
    }();
    return floor;
}

bool fits_this_stack(size_t needed) {
    // The frame's own address: a local's may lie in a sanitizer's heap-allocated frame.
    const auto position = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    const uintptr_t floor = stack_floor();
    return position > floor && position - floor > needed;
}

// A power of two, so that the C library's cache of thread stacks can reuse them.
size_t helper_stack(size_t needed) {
    size_t size = kLeastHelperStack;
    while (size < needed && size < kMostHelperStack) size *= 2;
    return size;
}

struct DeepRun {
    std::string_view text;
    const QueryParameters* params;
    const ReadView* view;
    LpgStore* store;
    WriteSet* writes;
    QueryMemory* memory;
    std::optional<Result<QueryResult>> result;
};

void* run_deep(void* argument) {
    auto* job = static_cast<DeepRun*>(argument);
    std::optional<QueryMemoryScope> scope;
    if (job->memory) scope.emplace(*job->memory);
    job->result = run_guarded(job->text, *job->params, *job->view, *job->store, *job->writes);
    return nullptr;
}

}  // namespace

Result<QueryResult> run_query(std::string_view text, const QueryParameters& params,
                              const ReadView& view, LpgStore& store, WriteSet& writes) {
    const size_t needed = stack_needed(text);
    if (fits_this_stack(needed)) return run_guarded(text, params, view, store, writes);
    DeepRun job{text, &params, &view, &store, &writes, current_query_memory(), std::nullopt};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, helper_stack(needed));
    pthread_t thread;
    int started = pthread_create(&thread, &attributes, run_deep, &job);
    pthread_attr_destroy(&attributes);
    if (started != 0) return fail(Error::internal("No thread for a deeply nested query"));
    pthread_join(thread, nullptr);
    return std::move(*job.result);
}

}  // namespace korvane
