// GraphImage: the committed graph as the blocks of a snapshot file, and back.
//
// Blocks (kinds): 1 header, 2 labels, 3 edge types, 4 property keys, 5 nodes, 6 edges,
// 7 indexes.
//  - header: epoch, next node id, next edge id, node count, edge count (unsigned form).
//  - dictionaries: count, then each text; an entity names a text by its position.
//  - nodes, in ascending id: id gap (LEB128, from the previous id + 1), two reserved counts
//    (written as 0; older files hold the node's degrees there, which loading does not need:
//    it counts them from the edges), label count, label positions, property count, then
//    (key position, value) pairs. Values in the log's encoding.
//  - edges, in ascending id: id gap, source as a zig-zag difference from the previous source,
//    target, type position, property count and pairs.
//  - indexes: count, then each definition: name, flags (1 on edges, 2 unique), label or edge
//    type, property key. Loading rebuilds each index from the loaded graph.
// Integers in node and edge blocks are LEB128, 7 bits a byte, so small ids take one byte.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "common/error.h"
#include "engine/replay_guard.h"
#include "storage/lpg_store.h"
#include "wal/snapshot_file.h"

namespace korvane {

struct ImageHeader {
    uint64_t epoch = 0;
    uint64_t next_node_id = 0;
    uint64_t next_edge_id = 0;
    uint64_t node_count = 0;
    uint64_t edge_count = 0;
    // The index definitions at `epoch`, taken with it: the catalog may change while the
    // image is written.
    std::vector<IndexDefinition> indexes;
};

// Runs a piece of reading under the store's shared lock.
using ReadLocker = std::function<void(const std::function<void()>&)>;

// Writes the graph as it was at `header.epoch` to `writer`, a chunk at a time: each chunk is
// read under `locked`, so writers wait for one chunk at most. The store must keep the history
// of that epoch readable until this returns.
Status write_graph_image(wal::SnapshotWriter& writer, const LpgStore& store,
                         const ImageHeader& header, const ReadLocker& locked);

// Loads a verified snapshot into an empty store, checking every id and position against
// `limits` and the header before it is used. Storage(Corruption) errors name `path`. When
// `cancel` becomes true the load stops early with an error, leaving the store partly filled.
Result<ImageHeader> load_graph_image(const wal::SnapshotContents& contents, LpgStore& store,
                                     const StoreLimits& limits,
                                     const std::filesystem::path& path,
                                     const std::atomic<bool>* cancel = nullptr);

// The header block alone (the entity counts are known before the entities are loaded).
Result<ImageHeader> read_image_header(const wal::SnapshotContents& contents,
                                      const std::filesystem::path& path);

}  // namespace korvane
