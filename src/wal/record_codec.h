// Payload encoding of one WalRecord: the tag in the unsigned form, then the fields in order.
// Identifiers are unsigned numbers, names are text, a label list is a count and the texts.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"
#include "wal/wal_record.h"

namespace korvane::wal {

// Appends the payload of `record` to `out`. Fails with Serialization for values nested too deeply.
Status encode_record(const WalRecord& record, std::string& out);

// Decodes one payload. Bytes left over after the record are ignored. Fails with Serialization on
// an unknown tag, a bad value tag, text that is not UTF-8 or too few bytes.
Result<WalRecord> decode_record(std::string_view payload);

}  // namespace korvane::wal
