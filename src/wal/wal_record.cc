// Names of the log record variants.
#include "wal/wal_record.h"

#include <array>

namespace korvane::wal {

// Looks up a tag's name by its numeric value in a table listed in the same order as the WalRecord
// alternatives, so a name must be appended here whenever an alternative is appended there.
std::string_view record_name(RecordTag tag) {
    static constexpr std::array<std::string_view, kRecordTagCount> kNames = {
        "CreateNode", "DeleteNode", "CreateEdge", "DeleteEdge", "SetNodeProperty",
        "SetEdgeProperty", "TxCommit", "TxAbort", "Checkpoint", "RemoveNodeProperty",
        "RemoveEdgeProperty", "AddLabel", "RemoveLabel", "CreateIndex", "DropIndex"};
    return kNames[static_cast<size_t>(tag)];
}

}  // namespace korvane::wal
