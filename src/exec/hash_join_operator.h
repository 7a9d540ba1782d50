// HashJoinOperator: joins the probe (left) rows with the build (right) rows that have equal
// key values. The build side is read whole into memory on the first call and indexed by its
// encoded key; the probe side streams. Output rows hold the probe columns, then the build
// columns listed in `build_output`. Inner joins drop unmatched probe rows, left joins pad them
// with nulls; with no key columns every probe row meets every build row. A key containing
// Null matches nothing, unless null keys are set to match (then Null equals Null).
#pragma once

#include <string>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include "exec/physical_operator.h"

namespace korvane::exec {

class HashJoinOperator final : public PhysicalOperator {
public:
    HashJoinOperator(OperatorPtr probe, OperatorPtr build, std::vector<size_t> probe_keys,
                     std::vector<size_t> build_keys, std::vector<size_t> build_output,
                     bool left_join, std::vector<LogicalType> output_types)
        : probe_(std::move(probe)), build_(std::move(build)), probe_keys_(std::move(probe_keys)),
          build_keys_(std::move(build_keys)), build_output_(std::move(build_output)),
          left_join_(left_join), output_types_(std::move(output_types)) {}

    Result<bool> next(DataChunk& chunk) override;
    void reset() override;
    std::string_view name() const override { return "HashJoin"; }
    void match_null_keys() { null_keys_match_ = true; }

private:
    struct RowRef {
        uint32_t chunk;
        uint32_t row;
        uint32_t next;  // next row with the same key, kNone at the end
    };
    struct Chain {
        uint32_t head;
        uint32_t tail;
    };
    static constexpr uint32_t kNone = UINT32_MAX;

    Status build();
    // False when a key column holds Null and null keys do not match (the row never matches).
    bool encode_key(const DataChunk& chunk, size_t row, const std::vector<size_t>& keys,
                    std::string& key) const;
    // Starts the matches of the current probe row.
    void find_matches();
    void emit(DataChunk& out, size_t probe_row, const RowRef* match);

    OperatorPtr probe_;
    OperatorPtr build_;
    std::vector<size_t> probe_keys_;
    std::vector<size_t> build_keys_;
    std::vector<size_t> build_output_;
    bool left_join_;
    bool null_keys_match_ = false;
    std::vector<LogicalType> output_types_;

    bool built_ = false;
    std::vector<DataChunk> build_chunks_;
    std::vector<RowRef> refs_;
    boost::unordered_flat_map<std::string, Chain> table_;

    DataChunk probe_chunk_;
    bool have_probe_ = false;
    bool probe_done_ = false;
    size_t probe_index_ = 0;        // live row of probe_chunk_
    uint32_t match_ = kNone;        // next match of the current probe row
    bool row_started_ = false;
    std::string key_;
};

}  // namespace korvane::exec
