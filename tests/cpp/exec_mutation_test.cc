// The updating operators (SET/REMOVE items, DELETE, MERGE, FOREACH) driven directly over the
// small test graph; their changes are read back through the writer's own view.
#include <memory>

#include "exec/delete_operator.h"
#include "exec/foreach_operator.h"
#include "exec/merge_operator.h"
#include "exec/scan_operator.h"
#include "exec/set_operator.h"
#include "exec_test_graph.h"

namespace korvane::testing {
namespace {

using namespace korvane::exec;

// Node-typed rows of node ids, one chunk.
class NodeRows final : public PhysicalOperator {
public:
    // All rows are emitted as one chunk, and the column count is taken from the first row.
    explicit NodeRows(std::vector<std::vector<uint64_t>> rows) : rows_(std::move(rows)) {}
    // The first call fills every row and reports true; later calls, or any call with no rows,
    // report false. Ids are pushed raw into Node-typed columns.
    Result<bool> next(DataChunk& chunk) override {
        if (done_ || rows_.empty()) return false;
        done_ = true;
        chunk.reset(std::vector<LogicalType>(rows_[0].size(), LogicalType::Kind::Node));
        for (const auto& row : rows_) {
            for (size_t c = 0; c < row.size(); ++c) chunk.column(c).push_raw(row[c]);
        }
        chunk.set_count(rows_.size());
        return true;
    }
    // Clearing done_ lets the same rows be emitted again.
    void reset() override { done_ = false; }
    std::string_view name() const override { return "NodeRows"; }

private:
    std::vector<std::vector<uint64_t>> rows_;
    bool done_ = false;
};

// Drives an operator until it reports no more chunks and returns the total row count, or the first
// error unchanged.
Result<size_t> run(PhysicalOperator& op) {
    size_t rows = 0;
    DataChunk chunk;
    while (true) {
        auto more = op.next(chunk);
        if (!more) return std::unexpected(more.error());
        if (!*more) return rows;
        rows += chunk.row_count();
    }
}

class MutationTest : public ExecGraph {
protected:
    // The view reads the store at its current epoch through the writer's overlay, so uncommitted
    // changes show in the tests. The graph must be built by ExecGraph::SetUp before the view and
    // context are made.
    void SetUp() override {
        ExecGraph::SetUp();
        view.emplace(store, store.current_epoch(), &writes.overlay());
        context.emplace(ExecContext{*view, store, writes});
    }
    uint32_t key(const char* name) { return store.property_key_id(name); }
    uint32_t label(const char* name) { return store.label_id(name); }
    // A scan of every node labeled Person.
    OperatorPtr people() {
        return std::make_unique<ScanOperator>(*context, LabelFilter{LabelFilter::Mode::Label,
                                                                    label("Person")});
    }
    // Reads through the overlay view; a null pointer means the property is absent.
    const Value* property(uint64_t node, const char* name) {
        return view->node_property(NodeId{node}, key(name));
    }

    std::optional<ReadView> view;
    std::optional<ExecContext> context;
};

// A SetItem that writes the constant value under the given key.
SetItem property_item(uint32_t key, Value value) {
    SetItem item;
    item.key = key;
    item.value = PhysicalExpr::make_constant(std::move(value));
    return item;
}

// Four Person rows pass through. The null value removes city, and the labels change so that no
// node is left labeled Person. The committed store still reads age 30 for node 0, because the
// writes stay in the overlay.
TEST_F(MutationTest, SetAppliesEveryItemToEveryRowAndPassesTheRowsOn) {
    SetItem admin;
    admin.kind = SetItem::Kind::AddLabels;
    admin.labels = {label("Admin")};
    SetItem unperson = admin;
    unperson.kind = SetItem::Kind::RemoveLabels;
    unperson.labels = {label("Person")};
    SetOperator set(*context, people(),
                    {property_item(key("age"), Value(1)), property_item(key("city"), Value()),
                     admin, unperson});
    ASSERT_EQ(*run(set), 4u);
    for (uint64_t n = 0; n < 4; ++n) {
        EXPECT_EQ(*property(n, "age"), Value(1));
        EXPECT_EQ(property(n, "city"), nullptr);
        EXPECT_TRUE(view->node_has_label(NodeId{n}, label("Admin")));
    }
    std::vector<uint64_t> persons;
    view->for_each_node_with_label(label("Person"), [&](NodeId id) { persons.push_back(id.value); });
    EXPECT_TRUE(persons.empty());
    EXPECT_EQ(ReadView(store).node_property(NodeId{0}, key("age"))->int_unchecked(), 30);
}

// Replace leaves node 0 with only name, and the null x is not stored. Merge removes age through
// its null, adds y and keeps city. A map as a property value is refused with a type mismatch.
TEST_F(MutationTest, SetWithAMapReplacesOrMergesAndRefusesMapValues) {
    auto map_item = [&](SetItem::Kind kind, ValueMap map) {
        SetItem item;
        item.kind = kind;
        item.value = PhysicalExpr::make_constant(Value::map(std::move(map)));
        return item;
    };
    SetOperator replace(*context, std::make_unique<NodeRows>(std::vector<std::vector<uint64_t>>{{0}}),
                        {map_item(SetItem::Kind::ReplaceProperties,
                                  {{PropertyKey("name"), Value("Ann2")}, {PropertyKey("x"), Value()}})});
    ASSERT_TRUE(run(replace));
    EXPECT_EQ(*property(0, "name"), Value("Ann2"));
    EXPECT_EQ(property(0, "age"), nullptr);
    EXPECT_EQ(property(0, "city"), nullptr);
    SetOperator merge(*context, std::make_unique<NodeRows>(std::vector<std::vector<uint64_t>>{{1}}),
                      {map_item(SetItem::Kind::MergeProperties,
                                {{PropertyKey("age"), Value()}, {PropertyKey("y"), Value(2)}})});
    ASSERT_TRUE(run(merge));
    EXPECT_EQ(property(1, "age"), nullptr);
    EXPECT_EQ(*property(1, "y"), Value(2));
    EXPECT_EQ(*property(1, "city"), Value("Rome"));
    SetOperator bad(*context, people(),
                    {property_item(key("m"), Value::map({{PropertyKey("a"), Value(1)}}))});
    auto refused = run(bad);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), Error::Kind::TypeMismatch);
}

// The plain delete of node 3, which has edges, runs without error; the failure appears only when
// check_plain_deletes runs afterwards. The WriteSet is then replaced so that the detach run starts
// with no pending deletes.
TEST_F(MutationTest, PlainDeleteOfANodeWithEdgesFailsAtTheEndDetachDeleteSucceeds) {
    DeleteOperator plain(*context, std::make_unique<NodeRows>(std::vector<std::vector<uint64_t>>{{3}}),
                         {{PhysicalExpr::make_column(0, EntityKind::Node), EntityKind::Node}}, false);
    ASSERT_TRUE(run(plain));
    EXPECT_FALSE(writes.check_plain_deletes(*view));
    WriteSet fresh{TxId{3}, store.current_epoch()};
    writes = std::move(fresh);
    // The two identical rows both pass, and the repeated delete of node 3 does not fail.
    DeleteOperator detach(*context,
                          std::make_unique<NodeRows>(std::vector<std::vector<uint64_t>>{{3}, {3}}),
                          {{PhysicalExpr::make_column(0, EntityKind::Node), EntityKind::Node}}, true);
    ASSERT_EQ(*run(detach), 2u);
    EXPECT_TRUE(writes.check_plain_deletes(*view));
    EXPECT_FALSE(view->has_node(NodeId{3}));
    EXPECT_EQ(view->degree(NodeId{1}, Direction::Outgoing), 1u);  // Bob->Cid only
    EXPECT_EQ(view->edge_count(), 4u);
}

// With no input the merge runs once. The pattern matches Person nodes by city; each match gets
// on_match, and when nothing matches a new node is created with on_create.
TEST_F(MutationTest, MergeMatchesEveryBindingOrCreatesTheUnboundPart) {
    auto merge_person = [&](const char* name, std::vector<SetItem> on_create,
                            std::vector<SetItem> on_match) {
        MergePattern pattern;
        pattern.nodes.push_back(
            {std::nullopt, {label("Person")}, {{key("city"), PhysicalExpr::make_constant(Value(name))}}});
        return MergeOperator(*context, nullptr, std::move(pattern), std::move(on_create),
                             std::move(on_match), {LogicalType::Kind::Node});
    };
    SetItem seen = property_item(key("seen"), Value(true));
    // seen is written to the node in output column 0, the merged node.
    seen.column = 0;
    auto oslo = merge_person("Oslo", {}, {seen});
    // Oslo matches nodes 0 and 2, so two rows come out and on_create is not used.
    EXPECT_EQ(*run(oslo), 2u);  // Ann and Cid
    EXPECT_EQ(*property(0, "seen"), Value(true));
    EXPECT_EQ(*property(2, "seen"), Value(true));
    SetItem fresh = property_item(key("fresh"), Value(true));
    auto paris = merge_person("Paris", {fresh}, {seen});
    // No Paris node exists, so one is created as node 5 after the five existing ones and gets
    // fresh. The next run matches it and sets seen, leaving six nodes.
    EXPECT_EQ(*run(paris), 1u);
    const uint64_t created = 5;
    EXPECT_EQ(*property(created, "fresh"), Value(true));
    auto again = merge_person("Paris", {fresh}, {seen});
    EXPECT_EQ(*run(again), 1u);
    EXPECT_EQ(*property(created, "seen"), Value(true));
    EXPECT_EQ(view->node_count(), 6u);

    // A path between bound nodes: Ann-KNOWS->Bob exists, Bob-KNOWS->Ann does not.
    auto knows = [&](std::vector<std::vector<uint64_t>> rows) {
        MergePattern pattern;
        pattern.nodes = {{0, {}, {}}, {1, {}, {}}};
        pattern.edges = {{store.edge_type_id("KNOWS"), Direction::Outgoing, {}}};
        return MergeOperator(*context, std::make_unique<NodeRows>(std::move(rows)),
                             std::move(pattern), {}, {},
                             {LogicalType::Kind::Node, LogicalType::Kind::Node,
                              LogicalType::Kind::Edge});
    };
    // Row 0->1 matches an existing edge, the first 1->0 row creates one, and the second 1->0 row
    // finds it, so three rows come out and one edge is added.
    auto both = knows({{0, 1}, {1, 0}, {1, 0}});
    EXPECT_EQ(*run(both), 3u);
    EXPECT_EQ(view->edge_count(), 6u);  // one edge created, then matched by the third row
}

// A null value in a merge pattern property fails the run, and nothing is left in the WriteSet.
TEST_F(MutationTest, MergeRefusesNullPropertyValues) {
    MergePattern pattern;
    pattern.nodes.push_back({std::nullopt, {}, {{key("name"), PhysicalExpr::make_constant(Value())}}});
    MergeOperator merge(*context, nullptr, std::move(pattern), {}, {}, {LogicalType::Kind::Node});
    auto refused = run(merge);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().display().find("null property value for name"), std::string::npos);
    EXPECT_TRUE(writes.empty());
}

// The foreach fills the shared feed chunk with each input row plus the current element in column
// 1, and the body reads that chunk through RowFeedOperator. So tag takes each list element in
// turn, and Tagged is added for every element.
TEST_F(MutationTest, ForeachRunsItsBodyOncePerElementAndPassesItsRowsOn) {
    auto feed = std::make_shared<DataChunk>();
    const std::vector<LogicalType> feed_types{LogicalType::Kind::Node, LogicalType::Kind::Any};
    SetItem tag = property_item(key("tag"), Value());
    tag.value = PhysicalExpr::make_column(1, EntityKind::None);
    SetItem count_label;
    count_label.kind = SetItem::Kind::AddLabels;
    count_label.labels = {label("Tagged")};
    auto body = std::make_unique<SetOperator>(*context, std::make_unique<RowFeedOperator>(feed),
                                              std::vector<SetItem>{tag, count_label});
    PhysicalExpr list = PhysicalExpr::make_constant(
        Value::list({Value("a"), Value("b"), Value("c")}));
    ForeachOperator foreach(*context, people(), list, std::move(body), feed, feed_types);
    // The body runs three times per node, yet the foreach passes only its four input rows on.
    EXPECT_EQ(*run(foreach), 4u);
    for (uint64_t n = 0; n < 4; ++n) {
        EXPECT_EQ(*property(n, "tag"), Value("c"));  // the last element wins
        EXPECT_TRUE(view->node_has_label(NodeId{n}, label("Tagged")));
    }
    // A constant 1 is not a list, so the foreach fails.
    ForeachOperator bad(*context, people(), PhysicalExpr::make_constant(Value(1)),
                        std::make_unique<RowFeedOperator>(feed), feed, feed_types);
    EXPECT_FALSE(run(bad));
}

}  // namespace
}  // namespace korvane::testing
