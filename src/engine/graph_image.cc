// GraphImage: encoding the graph into snapshot blocks and loading it back.
#include "engine/graph_image.h"

#include <string>
#include <vector>

#include "storage/read_view.h"
#include "wal/byte_codec.h"

namespace korvane {
namespace {

// These values are the block kinds on disk: kHeader = 1 makes the others 2 through 7, so
// reordering them changes the file format.
enum BlockKind : uint8_t {
    kHeader = 1, kLabels, kEdgeTypes, kPropertyKeys, kNodes, kEdges, kIndexes
};
// Index definition flags.
constexpr uint64_t kIndexOnEdges = 1;
// The flags are ORed into one value, so a unique index on edges is written as 3; loading rejects
// any other bit.
constexpr uint64_t kIndexUnique = 2;

// Each chunk is encoded while the read lock is held, so the chunk sizes bound how long writers can
// wait for one chunk.
constexpr uint64_t kNodesPerChunk = 16384;
// Loaded entities exist from the first epoch on, like replayed ones.
constexpr uint64_t kLoadEpoch = 0;
constexpr uint64_t kEdgesPerChunk = 65536;

// Unsigned LEB128 puts the low 7 bits first and sets the high bit on every byte but the last; for
// example, 300 becomes 0xAC 0x02.
void put_leb(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

// Zig-zag maps signed values to unsigned ones so that small magnitudes stay small: 0, -1, 1 and -2
// become 0, 1, 2 and 3.
uint64_t zigzag(int64_t n) { return (static_cast<uint64_t>(n) << 1) ^ static_cast<uint64_t>(n >> 63); }
int64_t unzigzag(uint64_t u) { return static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1); }

// ---- writing -----------------------------------------------------------------------------------

template <typename ForEach>
Status put_properties(std::string& out, ForEach&& for_each) {
    // The pairs go into a separate buffer because their count comes first in the output but is
    // known only after the iteration.
    std::string pairs;
    uint64_t count = 0;
    Status status;
    for_each([&](uint32_t key, const Value& value) {
        // After one value fails to encode, the remaining pairs are skipped; the error is then
        // returned and nothing is appended to out.
        if (!status) return;
        put_leb(pairs, key);
        status = wal::ByteWriter(pairs).put_value(value);
        ++count;
    });
    if (!status) return status;
    put_leb(out, count);
    out += pairs;
    return {};
}

// Encodes node and edge blocks in chunks through write_chunks and then writes the header,
// dictionary and index blocks in write_tail. It counts the entities it writes into its own copy of
// the header, so the header block carries the counts found at the epoch.
class ImageWriter {
public:
    ImageWriter(wal::SnapshotWriter& writer, const LpgStore& store, ImageHeader header,
                const ReadLocker& locked)
        : writer_(writer), store_(store), view_(store, header.epoch), header_(header),
          locked_(locked) {}

    // Ids run to the header's counters, taken with its epoch: nothing above them is visible
    // there, and the store's own sizes may not be read outside its lock (writers grow them).
    Status write() {
        if (auto st = write_chunks(header_.next_node_id, kNodesPerChunk, kNodes,
                                   [this](uint64_t id, std::string& out) { return node(id, out); });
            !st) return st;
        if (auto st = write_chunks(header_.next_edge_id, kEdgesPerChunk, kEdges,
                                   [this](uint64_t id, std::string& out) { return edge(id, out); });
            !st) return st;
        return write_tail();
    }

private:
    // Encodes ids [0, end) chunk by chunk; each chunk under the lock, written outside it.
    template <typename Encode>
    Status write_chunks(uint64_t end, uint64_t per_chunk, uint8_t kind, Encode&& encode) {
        // Gaps and source deltas restart for each entity kind but carry across that kind's chunks,
        // which matches the loader, whose last ids persist across blocks.
        last_id_ = -1;
        last_src_ = 0;
        for (uint64_t begin = 0; begin < end; begin += per_chunk) {
            std::string payload;
            Status status;
            locked_([&] {
                // The status is tested in the loop condition, so encoding stops at the first
                // failing entity in the chunk.
                for (uint64_t id = begin; id < std::min(end, begin + per_chunk) && status; ++id) {
                    status = encode(id, payload);
                }
            });
            if (!status) return status;
            // A chunk whose ids are all invisible at the epoch produces no block at all.
            if (payload.empty()) continue;
            if (auto st = writer_.add_block(kind, payload); !st) return st;
        }
        return {};
    }

    void put_gap(std::string& out, uint64_t id) {
        // The gap is the id minus the previous id minus 1: a first id of 0 gives 0, and ids 5 then
        // 9 give 3.
        put_leb(out, static_cast<uint64_t>(static_cast<int64_t>(id) - last_id_ - 1));
        last_id_ = static_cast<int64_t>(id);
    }

    Status node(uint64_t raw, std::string& out) {
        NodeId id{raw};
        // An id not visible at the epoch writes nothing; the next gap then covers it.
        if (!view_.has_node(id)) return {};
        put_gap(out, raw);
        // Two reserved counts: loading counts the degrees from the edges themselves.
        put_leb(out, 0);
        put_leb(out, 0);
        labels_.clear();
        view_.node_labels(id, labels_);
        put_leb(out, labels_.size());
        for (uint32_t label : labels_) put_leb(out, label);
        // The counts are final only once both chunk loops have run, which is why the header block
        // is written in write_tail and not first.
        ++header_.node_count;
        return put_properties(out, [&](auto&& f) { view_.for_each_node_property(id, f); });
    }

    Status edge(uint64_t raw, std::string& out) {
        EdgeId id{raw};
        const EdgeSlot* slot = view_.edge(id);
        if (!slot) return {};
        put_gap(out, raw);
        // The source is stored as a difference from the previous edge's source and may go down;
        // sources 10 then 7 give a delta of -3, written as 5.
        put_leb(out, zigzag(static_cast<int64_t>(slot->src.value - last_src_)));
        last_src_ = slot->src.value;
        put_leb(out, slot->dst.value);
        put_leb(out, slot->type_id);
        ++header_.edge_count;
        return put_properties(out, [&](auto&& f) { view_.for_each_edge_property(id, f); });
    }

    // Dictionaries last: every text an entity above named is in them by now.
    Status write_tail() {
        // The header block follows the entity blocks; the loader reads header and dictionary
        // blocks in a pass of their own, so their place in the file does not matter.
        std::string header;
        wal::ByteWriter w(header);
        for (uint64_t v : {header_.epoch, header_.next_node_id, header_.next_edge_id,
                           header_.node_count, header_.edge_count}) {
            w.put_unsigned(v);
        }
        if (auto st = writer_.add_block(kHeader, header); !st) return st;
        // Entities wrote the store's own label, type and key ids, and position i in each
        // dictionary holds the text of id i, so those ids work as positions.
        if (auto st = dictionary(kLabels, store_.label_count(),
                                 [&](uint32_t i) { return store_.label_text(i); });
            !st) return st;
        if (auto st = dictionary(kEdgeTypes, store_.edge_type_count(),
                                 [&](uint32_t i) { return store_.edge_type_text(i); });
            !st) return st;
        if (auto st = dictionary(kPropertyKeys, store_.property_key_dictionary_size(),
                                 [&](uint32_t i) { return store_.property_key_text(i); });
            !st) return st;
        return indexes();
    }

    Status indexes() {
        // With no index definitions, no index block is written and loading creates no index.
        if (header_.indexes.empty()) return {};
        std::string payload;
        wal::ByteWriter w(payload);
        w.put_unsigned(header_.indexes.size());
        for (const IndexDefinition& d : header_.indexes) {
            w.put_text(d.name);
            w.put_unsigned((d.on_edges ? kIndexOnEdges : 0) | (d.unique ? kIndexUnique : 0));
            w.put_text(d.label);
            w.put_text(d.property);
        }
        return writer_.add_block(kIndexes, payload);
    }

    template <typename TextOf>
    Status dictionary(uint8_t kind, size_t count, TextOf&& text_of) {
        std::string payload;
        wal::ByteWriter w(payload);
        w.put_unsigned(count);
        for (uint32_t i = 0; i < count; ++i) w.put_text(text_of(i).view());
        return writer_.add_block(kind, payload);
    }

    wal::SnapshotWriter& writer_;
    const LpgStore& store_;
    ReadView view_;
    ImageHeader header_;
    const ReadLocker& locked_;
    std::vector<uint32_t> labels_;
    int64_t last_id_ = -1;
    uint64_t last_src_ = 0;
};

// ---- loading -----------------------------------------------------------------------------------

Status parse_header(std::string_view payload, ImageHeader& header) {
    // Reads the five fields in the order write_tail writes them; a failure partway leaves the
    // earlier fields already set.
    wal::ByteReader r(payload);
    uint64_t* fields[] = {&header.epoch, &header.next_node_id, &header.next_edge_id,
                          &header.node_count, &header.edge_count};
    for (uint64_t* field : fields) {
        auto v = r.unsigned_int();
        if (!v) return fail(v.error());
        *field = *v;
    }
    return {};
}

// Reads LEB128 integers and values from one block; every failure names the block's offset.
class BlockReader {
public:
    explicit BlockReader(std::string_view payload) : in_(payload) {}
    bool done() const { return pos_ == in_.size(); }
    std::optional<uint64_t> leb() {
        uint64_t v = 0;
        // At most ten bytes are read (shifts 0 through 63); a value that runs off the end or still
        // continues after the tenth byte gives nullopt.
        for (int shift = 0; shift < 64 && pos_ < in_.size(); shift += 7) {
            const auto byte = static_cast<uint8_t>(in_[pos_++]);
            v |= uint64_t{byte & 0x7Fu} << shift;
            if (!(byte & 0x80)) return v;
        }
        return std::nullopt;
    }
    std::optional<Value> value() {
        // Value decoding is left to ByteReader on the rest of the block, and the position moves by
        // the number of bytes it consumed.
        wal::ByteReader r(in_.substr(pos_));
        auto v = r.value();
        if (!v) return std::nullopt;
        pos_ = in_.size() - r.remaining();
        return std::move(*v);
    }

private:
    std::string_view in_;
    size_t pos_ = 0;
};

// Loads a snapshot in three passes over its blocks. The first pass reads the header and the
// dictionaries. The second inserts nodes and then edges in block order, checking ids and positions
// against the header and dictionaries. The third adds the indexes once the edges are linked and
// the counts match.
class ImageLoader {
public:
    ImageLoader(LpgStore& store, const StoreLimits& limits, const std::filesystem::path& path,
                const std::atomic<bool>* cancel)
        : store_(store), limits_(limits), path_(path), cancel_(cancel) {}

    Result<ImageHeader> load(const wal::SnapshotContents& contents) {
        for (const auto& block : contents.blocks) {
            if (auto st = load_directory_block(block); !st) return fail(st.error());
        }
        if (!have_header_) return fail(bad("no header block"));
        // One bit for each id below next_node_id, set as each node is inserted; edge endpoints are
        // checked against it.
        node_loaded_.assign(header_.next_node_id, false);
        for (const auto& block : contents.blocks) {
            Status st;
            if (block.kind == kNodes) st = load_nodes(block.payload);
            if (block.kind == kEdges) st = load_edges(block.payload);
            if (!st) return fail(st.error());
        }
        if (cancelled()) return fail(stopped());
        // Edges are inserted unlinked and then linked in a single pass over every edge id.
        store_.link_edges(0, header_.next_edge_id);
        if (store_.node_count() != header_.node_count || store_.edge_count() != header_.edge_count) {
            return fail(bad("entity counts differ from the header"));
        }
        // Reserving the header's next ids makes later ids start after them, including ids whose
        // entities were not visible at the epoch.
        store_.reserve_ids(header_.next_node_id, header_.next_edge_id);
        for (const auto& block : contents.blocks) {
            if (block.kind != kIndexes) continue;
            if (auto st = load_indexes(block.payload); !st) return fail(st.error());
        }
        return header_;
    }

private:
    // Checked every kCancelStride entities: a stop is noticed within a millisecond or so.
    static constexpr uint64_t kCancelStride = 4096;
    bool cancelled() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }
    // The counter rises with each entity, but the atomic flag is read only on every 4096th call.
    bool poll_cancel() { return (++polls_ % kCancelStride) == 0 && cancelled(); }
    static Error stopped() { return Error::database_closed(); }

    Error bad(std::string what) const {
        return Error::storage({StorageError::Kind::Corruption,
                               "snapshot \"" + path_.string() + "\" is inconsistent: " + what});
    }

    Status load_directory_block(const wal::SnapshotBlock& block) {
        wal::ByteReader r(block.payload);
        if (block.kind == kHeader) {
            if (auto st = parse_header(block.payload, header_); !st) {
                return fail(bad("header: " + st.error().display()));
            }
            if (header_.next_node_id > limits_.max_nodes ||
                header_.next_edge_id > limits_.max_edges) {
                return fail(bad("it names more entities than this database can hold"));
            }
            have_header_ = true;
            return {};
        }
        // Each map turns a position in the snapshot's dictionary into the id this store gives the
        // same text, which need not be the writer's id.
        std::vector<uint32_t>* map = block.kind == kLabels      ? &labels_
                                     : block.kind == kEdgeTypes  ? &types_
                                     : block.kind == kPropertyKeys ? &keys_
                                                                   : nullptr;
        // Node, edge and index blocks, and any unknown kind, are skipped in this first pass.
        if (!map) return {};
        auto count = r.unsigned_int();
        // A count above the remaining bytes is refused, so the loop is bounded by the size of the
        // payload.
        if (!count || *count > r.remaining()) return fail(bad("dictionary count"));
        for (uint64_t i = 0; i < *count; ++i) {
            auto text = r.text();
            if (!text) return fail(bad("dictionary: " + text.error().display()));
            map->push_back(block.kind == kLabels      ? store_.label_id(text->view())
                           : block.kind == kEdgeTypes ? store_.edge_type_id(text->view())
                                                      : store_.property_key_id(text->view()));
        }
        return {};
    }

    Status load_indexes(std::string_view payload) {
        wal::ByteReader r(payload);
        auto count = r.unsigned_int();
        if (!count || *count > r.remaining()) return fail(bad("index count"));
        for (uint64_t i = 0; i < *count; ++i) {
            auto name = r.text();
            // Each field is read only if the one before it succeeded; otherwise the earlier error
            // is carried forward, so the single check on property covers all four.
            auto flags = name ? r.unsigned_int() : Result<uint64_t>(fail(name.error()));
            auto label = flags ? r.text() : Result<SharedText>(fail(flags.error()));
            auto property = label ? r.text() : Result<SharedText>(fail(label.error()));
            if (!property) return fail(bad("indexes: " + property.error().display()));
            if (*flags & ~(kIndexOnEdges | kIndexUnique)) return fail(bad("index flags"));
            // The store's catalog already holds the indexes created from earlier definitions, so a
            // repeated name is caught across blocks as well.
            if (store_.property_indexes().find(name->view())) {
                return fail(bad("index " + std::string(name->view()) + " is listed twice"));
            }
            IndexDefinition d{std::string(name->view()), (*flags & kIndexOnEdges) != 0,
                              std::string(label->view()), std::string(property->view()),
                              (*flags & kIndexUnique) != 0};
            header_.indexes.push_back(d);
            store_.create_index(std::move(d), kLoadEpoch);
        }
        return {};
    }

    std::optional<uint64_t> next_id(BlockReader& r, int64_t& last, uint64_t limit) {
        auto gap = r.leb();
        // The id is last + 1 + gap and must be below the limit; testing the gap alone first stops
        // the sum from wrapping. With last 4 and gap 3, a limit of 8 refuses id 8 and a limit of 9
        // accepts it, so ids strictly rise.
        if (!gap || *gap >= limit || static_cast<uint64_t>(last + 1) + *gap >= limit) {
            return std::nullopt;
        }
        last = last + 1 + static_cast<int64_t>(*gap);
        return static_cast<uint64_t>(last);
    }

    std::optional<uint32_t> position(BlockReader& r, const std::vector<uint32_t>& map) {
        auto i = r.leb();
        // A position beyond the dictionary read for that kind is refused, as is a missing number.
        if (!i || *i >= map.size()) return std::nullopt;
        return map[*i];
    }

    template <typename Set>
    Status load_properties(BlockReader& r, Set&& set) {
        auto count = r.leb();
        if (!count) return fail(bad("property count"));
        for (uint64_t i = 0; i < *count; ++i) {
            auto key = position(r, keys_);
            if (!key) return fail(bad("property key"));
            auto value = r.value();
            if (!value) return fail(bad("property value"));
            set(*key, std::move(*value));
        }
        return {};
    }

    Status load_nodes(std::string_view payload) {
        BlockReader r(payload);
        std::vector<uint32_t> labels;
        while (!r.done()) {
            if (poll_cancel()) return fail(stopped());
            // last_node_ persists across node blocks, so ids must rise through all of them in file
            // order.
            auto id = next_id(r, last_node_, header_.next_node_id);
            if (!id) return fail(bad("node id out of order or beyond the header"));
            auto out_degree = r.leb();
            auto in_degree = r.leb();
            // Reserved (older files hold the degrees here); bounded, otherwise unused.
            if (!out_degree || !in_degree || *out_degree > header_.next_edge_id ||
                *in_degree > header_.next_edge_id ||
                (degrees_ += *out_degree + *in_degree) > 2 * header_.next_edge_id) {
                return fail(bad("node degree"));
            }
            auto count = r.leb();
            // A label count above the payload size is refused before the loop.
            if (!count || *count > payload.size()) return fail(bad("label count"));
            labels.clear();
            for (uint64_t i = 0; i < *count; ++i) {
                auto label = position(r, labels_);
                if (!label) return fail(bad("label"));
                labels.push_back(*label);
            }
            NodeId node{*id};
            store_.insert_node(node, labels, kLoadEpoch);
            node_loaded_[*id] = true;
            auto st = load_properties(r, [&](uint32_t key, Value v) {
                store_.set_node_property(node, key, std::move(v), kLoadEpoch);
            });
            if (!st) return st;
        }
        return {};
    }

    Status load_edges(std::string_view payload) {
        BlockReader r(payload);
        while (!r.done()) {
            if (poll_cancel()) return fail(stopped());
            auto id = next_id(r, last_edge_, header_.next_edge_id);
            if (!id) return fail(bad("edge id out of order or beyond the header"));
            auto src_delta = r.leb();
            auto dst = r.leb();
            auto type = position(r, types_);
            if (!src_delta || !dst || !type) return fail(bad("edge fields"));
            // The source is rebuilt from the previous source plus the decoded delta, then checked
            // as an endpoint like the target.
            const uint64_t src = last_src_ + static_cast<uint64_t>(unzigzag(*src_delta));
            last_src_ = src;
            // A bit per node rather than the node's slot: the endpoints fall anywhere.
            for (uint64_t end : {src, *dst}) {
                // This pass follows block order, so a node must be loaded in an earlier block, or
                // earlier in this one, before an edge can name it.
                if (end >= node_loaded_.size() || !node_loaded_[end]) {
                    return fail(bad("edge endpoint is no node"));
                }
            }
            EdgeId edge{*id};
            store_.insert_edge_unlinked(edge, NodeId{src}, NodeId{*dst}, *type, kLoadEpoch);
            auto st = load_properties(r, [&](uint32_t key, Value v) {
                store_.set_edge_property(edge, key, std::move(v), kLoadEpoch);
            });
            if (!st) return st;
        }
        return {};
    }

    LpgStore& store_;
    const StoreLimits& limits_;
    const std::filesystem::path& path_;
    ImageHeader header_;
    bool have_header_ = false;
    std::vector<uint32_t> labels_, types_, keys_;
    std::vector<bool> node_loaded_;
    uint64_t degrees_ = 0;
    int64_t last_node_ = -1;
    int64_t last_edge_ = -1;
    uint64_t last_src_ = 0;
    const std::atomic<bool>* cancel_;
    uint64_t polls_ = 0;
};

}  // namespace

Status write_graph_image(wal::SnapshotWriter& writer, const LpgStore& store,
                         const ImageHeader& header, const ReadLocker& locked) {
    return ImageWriter(writer, store, header, locked).write();
}

Result<ImageHeader> load_graph_image(const wal::SnapshotContents& contents, LpgStore& store,
                                     const StoreLimits& limits,
                                     const std::filesystem::path& path,
                                     const std::atomic<bool>* cancel) {
    return ImageLoader(store, limits, path, cancel).load(contents);
}

Result<ImageHeader> read_image_header(const wal::SnapshotContents& contents,
                                      const std::filesystem::path& path) {
    // Only the first header block found is parsed; no entity is read.
    for (const auto& block : contents.blocks) {
        if (block.kind != kHeader) continue;
        ImageHeader header;
        if (auto st = parse_header(block.payload, header); !st) {
            return fail(Error::storage({StorageError::Kind::Corruption,
                                        "snapshot \"" + path.string() +
                                            "\" is inconsistent: header: " + st.error().display()}));
        }
        return header;
    }
    return fail(Error::storage({StorageError::Kind::Corruption,
                                "snapshot \"" + path.string() + "\" is inconsistent: no header block"}));
}

}  // namespace korvane
