// A small hand-built graph for the execution tests, and a helper that runs a query over it.
//
//   Person: 0 Ann (age 30, city Oslo), 1 Bob (age 25, city Rome), 2 Cid (age 35, city Oslo),
//           3 Dee (no age, city Rome), 4 a Robot without properties.
//   KNOWS:  Ann->Bob, Ann->Cid, Bob->Cid, Cid->Ann;  LIKES: Bob->Dee (since 2020)
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/query_processor.h"
#include "engine/write_set.h"
#include "storage/lpg_store.h"
#include "storage/read_view.h"

namespace korvane::testing {

class ExecGraph : public ::testing::Test {
protected:
    void SetUp() override {
        const uint32_t person = store.label_id("Person");
        const uint32_t robot = store.label_id("Robot");
        struct P {
            const char* name;
            std::optional<int64_t> age;
            const char* city;
        };
        const std::vector<P> people = {
            {"Ann", 30, "Oslo"}, {"Bob", 25, "Rome"}, {"Cid", 35, "Oslo"}, {"Dee", {}, "Rome"}};
        for (const auto& p : people) {
            NodeId id = store.allocate_node_id();
            store.insert_node(id, std::vector<uint32_t>{person}, 1);
            store.set_node_property(id, store.property_key_id("name"), Value(p.name), 1);
            if (p.age) store.set_node_property(id, store.property_key_id("age"), Value(*p.age), 1);
            store.set_node_property(id, store.property_key_id("city"), Value(p.city), 1);
        }
        store.insert_node(store.allocate_node_id(), std::vector<uint32_t>{robot}, 1);
        const uint32_t knows = store.edge_type_id("KNOWS");
        const uint32_t likes = store.edge_type_id("LIKES");
        for (auto [a, b] : std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 2}, {2, 0}}) {
            store.insert_edge(store.allocate_edge_id(), NodeId(a), NodeId(b), knows, 1);
        }
        EdgeId liked = store.allocate_edge_id();
        store.insert_edge(liked, NodeId(1), NodeId(3), likes, 1);
        store.set_edge_property(liked, store.property_key_id("since"), Value(int64_t{2020}), 1);
        store.publish_epoch(1);
    }

    Result<QueryResult> query(std::string_view text, const QueryParameters& params = {}) {
        ReadView view(store, store.current_epoch(), &writes.overlay());
        return run_query(text, params, view, store, writes);
    }

    // Runs a query that must succeed and returns its rows.
    std::vector<std::vector<Value>> rows(std::string_view text, const QueryParameters& params = {}) {
        auto result = query(text, params);
        EXPECT_TRUE(result.has_value()) << text << ": "
                                        << (result ? "" : result.error().display());
        return result ? result->rows : std::vector<std::vector<Value>>{};
    }

    LpgStore store;
    WriteSet writes{TxId{2}, 1};
};

}  // namespace korvane::testing
