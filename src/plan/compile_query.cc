/*
 * Runs translation, binding and optimisation in turn; the first failure is returned, so
 * optimisation only sees bound plans.
 */
#include "plan/compile_query.h"

#include "plan/binder.h"
#include "plan/optimizer.h"
#include "plan/translator.h"

namespace korvane::plan {

Result<LogicalPlan> compile_query(std::string_view text) {
    auto plan = translate(text);
    if (!plan) return plan;
    if (auto bound = bind(*plan); !bound) return fail(bound.error());
    optimize(*plan);
    return plan;
}

}  // namespace korvane::plan
