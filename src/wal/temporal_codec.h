// The log and image encoding of temporal values, after the Value tag: the temporal type as a
// byte, then its fields as signed integers (days, nanoseconds, offset seconds, duration
// months, days, seconds, nanoseconds) and a DateTime's zone name as text.
#pragma once

#include "common/error.h"
#include "common/temporal/temporal_value.h"
#include "wal/byte_codec.h"

namespace korvane::wal {

void put_temporal(ByteWriter& writer, const TemporalValue& value);
// Fails with Serialization on an unknown type or a field out of its range.
Result<Value> read_temporal(ByteReader& reader);

}  // namespace korvane::wal
