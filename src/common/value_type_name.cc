/*
 * Names a value's type for messages, preferring a temporal value's specific type.
 */
#include "common/value_type_name.h"

namespace korvane {

std::string_view value_type_name(const Value& value) {
    if (const TemporalValue* t = value.as_temporal()) return temporal_type_name(t->type);
    return kind_name(value.kind());
}

}  // namespace korvane
