// Unit tests of the execution building blocks: vectors, value semantics, and operators driven
// directly over hand-built inputs.
#include <cmath>
#include <memory>

#include "exec/hash_join_operator.h"
#include "exec/scan_operator.h"
#include "exec/skip_limit_operators.h"
#include "exec/sort_operator.h"
#include "exec/value_ops.h"
#include "exec_test_graph.h"

namespace korvane::testing {
namespace {

using namespace korvane::exec;

// Emits fixed chunks, one per call.
class ChunkSource final : public PhysicalOperator {
public:
    // Emits the rows in chunks of per_chunk, all columns typed Any.
    explicit ChunkSource(std::vector<std::vector<Value>> rows, size_t per_chunk = 2)
        : rows_(std::move(rows)), per_chunk_(per_chunk) {}
    // An empty source returns false at once, before rows_[0] is read. The chunk's row count is
    // taken from the size of column 0.
    Result<bool> next(DataChunk& chunk) override {
        if (position_ >= rows_.size()) return false;
        std::vector<LogicalType> types(rows_[0].size(), LogicalType::Kind::Any);
        chunk.reset(types);
        size_t end = std::min(rows_.size(), position_ + per_chunk_);
        for (; position_ < end; ++position_) {
            for (size_t c = 0; c < types.size(); ++c) chunk.column(c).push_value(rows_[position_][c]);
        }
        chunk.set_count(chunk.column(0).size());
        return true;
    }
    // Rewinds to the first row so the operator can run again.
    void reset() override { position_ = 0; }
    std::string_view name() const override { return "Source"; }

private:
    std::vector<std::vector<Value>> rows_;
    size_t per_chunk_;
    size_t position_ = 0;
};

// Collects every row of every chunk. An error fails the test and stops. A cell with no value reads
// as null, and sizes, when given, records each chunk's row count.
std::vector<std::vector<Value>> drain(PhysicalOperator& op, std::vector<size_t>* sizes = nullptr) {
    std::vector<std::vector<Value>> rows;
    DataChunk chunk;
    while (true) {
        auto more = op.next(chunk);
        EXPECT_TRUE(more.has_value());
        if (!more || !*more) break;
        if (sizes) sizes->push_back(chunk.row_count());
        for (size_t i = 0; i < chunk.row_count(); ++i) {
            std::vector<Value> row;
            for (size_t c = 0; c < chunk.column_count(); ++c) {
                row.push_back(chunk.column(c).get_value(chunk.row(i)).value_or(Value()));
            }
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// An Int64 vector keeps nulls in place, and a read past the end gives no value. A String vector
// stores "" for an integer. A Node vector takes an integer as an id, stores 0 for a string, and
// has no id for a null.
TEST(ValueVectorTest, NullsSurviveAndMismatchedKindsStoreDefaults) {
    ValueVector ints(LogicalType::Kind::Int64);
    ints.push_value(Value());
    ints.push_value(Value(int64_t{5}));
    ints.push_value(Value());
    EXPECT_EQ(*ints.get_value(0), Value());
    EXPECT_EQ(*ints.get_value(1), Value(int64_t{5}));
    EXPECT_EQ(*ints.get_value(2), Value());
    EXPECT_FALSE(ints.get_value(3).has_value());

    ValueVector text(LogicalType::Kind::String);
    text.push_value(Value(int64_t{7}));
    EXPECT_EQ(*text.get_value(0), Value(""));
    ValueVector ids(LogicalType::Kind::Node);
    ids.push_value(Value(int64_t{7}));
    ids.push_value(Value("x"));
    EXPECT_EQ(*ids.get_value(0), Value(int64_t{7}));
    EXPECT_EQ(*ids.get_value(1), Value(int64_t{0}));
    ids.push_null();
    EXPECT_FALSE(ids.get_id(2).has_value());
}

// Covers null propagation, numeric comparison across int and float, and integer division
// truncating toward zero (-7 / 2 = -3, -7 % 3 = -1). INT64_MIN % -1 gives 0, while INT64_MIN / -1
// overflows. Float division by zero gives infinity, integer division by zero fails, and Pow
// returns a float. + joins strings, lists, and scalars with lists. And, Or and Xor follow
// three-valued logic.
TEST(ValueOpsTest, ComparisonAndArithmeticTable) {
    struct Case {
        BinaryKind op;
        Value a, b;
        Value expected;              // Value() is null
        std::string_view error = {};  // when set, the operation fails with this text
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Value null;
    auto list = [](std::initializer_list<Value> items) { return Value::list(ValueList(items)); };
    const std::vector<Case> cases = {
        {BinaryKind::Eq, null, null, null},
        {BinaryKind::Ne, null, Value(int64_t{1}), null},
        {BinaryKind::Eq, Value(int64_t{1}), Value(1.0), Value(true)},
        {BinaryKind::Eq, Value(int64_t{1}), Value("1"), Value(false)},
        {BinaryKind::Lt, Value(int64_t{1}), Value(1.5), Value(true)},
        {BinaryKind::Lt, Value("a"), Value("b"), Value(true)},
        {BinaryKind::Lt, Value("10"), Value(int64_t{9}), null},
        {BinaryKind::Eq, list({}), list({}), Value(true)},
        {BinaryKind::Eq, list({1, 2}), list({1, 2}), Value(true)},
        {BinaryKind::Eq, list({1, null}), list({1, 2}), null},
        {BinaryKind::Eq, list({1, null}), list({2, 2}), Value(false)},
        {BinaryKind::Lt, list({1, 2}), list({1, 3}), Value(true)},
        {BinaryKind::Eq, Value(Timestamp{5}), Value(Timestamp{5}), Value(true)},
        {BinaryKind::Lt, Value::bytes("a"), Value::bytes("b"), Value(true)},
        {BinaryKind::Div, Value(int64_t{7}), Value(int64_t{2}), Value(int64_t{3})},
        {BinaryKind::Div, Value(int64_t{-7}), Value(int64_t{2}), Value(int64_t{-3})},
        {BinaryKind::Mod, Value(int64_t{-7}), Value(int64_t{3}), Value(int64_t{-1})},
        {BinaryKind::Div, Value(int64_t{7}), Value(int64_t{0}), null, "Division by zero"},
        {BinaryKind::Div, Value(7.0), Value(int64_t{0}), Value(inf)},
        {BinaryKind::Mod, Value(int64_t{INT64_MIN}), Value(int64_t{-1}), Value(int64_t{0})},
        {BinaryKind::Div, Value(int64_t{INT64_MIN}), Value(int64_t{-1}), null, "Integer overflow"},
        {BinaryKind::Add, Value(int64_t{INT64_MAX}), Value(int64_t{1}), null, "Integer overflow"},
        {BinaryKind::Mul, Value(int64_t{INT64_MAX}), Value(int64_t{2}), null, "Integer overflow"},
        {BinaryKind::Pow, Value(int64_t{2}), Value(int64_t{3}), Value(8.0)},
        {BinaryKind::Add, Value("a"), Value("b"), Value("ab")},
        {BinaryKind::Add, Value("a"), Value(int64_t{1}), Value("a1")},
        {BinaryKind::Add, list({1}), list({2}), list({1, 2})},
        {BinaryKind::Add, list({1}), Value(int64_t{2}), list({1, 2})},
        {BinaryKind::Add, Value(int64_t{0}), list({1}), list({0, 1})},
        {BinaryKind::Sub, Value("a"), Value(int64_t{1}), null, "Type mismatch"},
        {BinaryKind::Add, null, Value(int64_t{1}), null},
        {BinaryKind::And, Value(false), null, Value(false)},
        {BinaryKind::And, Value(true), null, null},
        {BinaryKind::Or, Value(true), null, Value(true)},
        {BinaryKind::Or, Value(false), null, null},
        {BinaryKind::Xor, Value(true), null, null},
        {BinaryKind::Xor, Value(true), Value(false), Value(true)},
        {BinaryKind::And, Value(true), Value(int64_t{1}), null, "Type mismatch"},
        {BinaryKind::In, Value(int64_t{2}), list({1, 2}), Value(true)},
        {BinaryKind::In, Value(int64_t{3}), list({1, null}), null},
        {BinaryKind::In, Value(int64_t{3}), list({1, 2}), Value(false)},
        {BinaryKind::In, null, list({}), Value(false)},
        {BinaryKind::StartsWith, Value("abc"), Value("ab"), Value(true)},
        {BinaryKind::Contains, Value("abc"), null, null},
    };
    // Expected failures are matched by a substring of the message. Successful results are compared
    // through debug_text, with an empty result read as null.
    for (const auto& c : cases) {
        auto result = apply_binary(c.op, c.a, c.b);
        std::string what = c.a.debug_text() + " op " + std::to_string(static_cast<int>(c.op)) +
                           " " + c.b.debug_text();
        if (!c.error.empty()) {
            ASSERT_FALSE(result) << what;
            EXPECT_NE(result.error().display().find(c.error), std::string::npos) << what;
            continue;
        }
        ASSERT_TRUE(result) << what << ": " << result.error().display();
        EXPECT_EQ(result->value_or(Value()).debug_text(), c.expected.debug_text()) << what;
    }
    // IsNull on an empty Cell is true, and Not on an integer fails. Not on null yields a null
    // value rather than nothing, since value_or(1) would show 1. Negating INT64_MIN fails.
    EXPECT_EQ(*apply_unary(UnaryKind::IsNull, Cell()), Value(true));
    EXPECT_FALSE(apply_unary(UnaryKind::Not, Value(int64_t{1})));
    EXPECT_EQ(apply_unary(UnaryKind::Not, Value())->value_or(Value(1)).debug_text(), "Null");
    EXPECT_FALSE(apply_unary(UnaryKind::Neg, Value(int64_t{INT64_MIN})));
}

class OperatorTest : public ExecGraph {
protected:
    // Read after SetUp has published the graph's epoch.
    ReadView view() const { return ReadView(store); }
    // A context bound to the given view, the shared store and the test's WriteSet.
    ExecContext context_for(const ReadView& v) { return ExecContext{v, store, writes}; }
};

// 5000 nodes in chunks of at most 2048 give 2048, 2048 and 904. An exhausted scan keeps returning
// false until reset, which starts it over.
TEST_F(OperatorTest, ScanCutsChunksAt2048) {
    const uint32_t label = store.label_id("Many");
    for (int i = 0; i < 5000; ++i) {
        store.insert_node(store.allocate_node_id(), std::vector<uint32_t>{label}, 1);
    }
    ReadView v = view();
    ExecContext context = context_for(v);
    ScanOperator scan(context, {LabelFilter::Mode::Label, label});
    std::vector<size_t> sizes;
    drain(scan, &sizes);
    EXPECT_EQ(sizes, (std::vector<size_t>{2048, 2048, 904}));
    DataChunk chunk;
    EXPECT_FALSE(*scan.next(chunk));
    scan.reset();
    sizes.clear();
    drain(scan, &sizes);
    EXPECT_EQ(sizes.size(), 3u);
}

// 50 rows keyed i % 7 plus one null-keyed row with 99. Input chunks of three rows force the sort
// to gather several chunks. A budget of 10 must give exactly the first ten rows of the full sort.
TEST_F(OperatorTest, SortIsStableAndTopKMatchesFullSort) {
    ReadView v = view();
    ExecContext context = context_for(v);
    std::vector<std::vector<Value>> rows;
    for (int64_t i = 0; i < 50; ++i) rows.push_back({Value(i % 7), Value(i)});
    rows.push_back({Value(), Value(int64_t{99})});
    auto sort_with = [&](std::optional<uint64_t> budget, bool descending) {
        std::vector<SortKeySpec> keys{{PhysicalExpr::make_column(0, EntityKind::None), descending}};
        SortOperator sort(context, std::make_unique<ChunkSource>(rows, 3), std::move(keys),
                          {LogicalType::Kind::Any, LogicalType::Kind::Any}, budget);
        return drain(sort);
    };
    for (bool descending : {false, true}) {
        auto full = sort_with(std::nullopt, descending);
        ASSERT_EQ(full.size(), rows.size());
        // Nulls last ascending, first descending; equal keys keep input order.
        EXPECT_EQ(full[descending ? 0 : rows.size() - 1][1], Value(int64_t{99}));
        // Adjacent rows with equal keys must keep rising values in column 1, which holds the input
        // position.
        for (size_t i = 1; i + 1 < full.size(); ++i) {
            if (full[i][0] == full[i - 1][0]) {
                EXPECT_LT(full[i - 1][1].int_unchecked(), full[i][1].int_unchecked());
            }
        }
        auto top = sort_with(10, descending);
        EXPECT_EQ(top, std::vector<std::vector<Value>>(full.begin(), full.begin() + 10));
    }
}

// With chunks of two, skipping 3 drops the first chunk and one row of the second, and the limit
// then takes 3, 4 and 5. A limit of 0 yields no rows.
TEST_F(OperatorTest, SkipAndLimitCutAcrossChunks) {
    std::vector<std::vector<Value>> rows;
    for (int64_t i = 0; i < 7; ++i) rows.push_back({Value(i)});
    LimitOperator limit(std::make_unique<SkipOperator>(std::make_unique<ChunkSource>(rows, 2), 3),
                        3);
    EXPECT_EQ(drain(limit), (std::vector<std::vector<Value>>{
                                {Value(int64_t{3})}, {Value(int64_t{4})}, {Value(int64_t{5})}}));
    LimitOperator zero(std::make_unique<ChunkSource>(rows, 2), 0);
    EXPECT_TRUE(drain(zero).empty());
}

// Rows join on column 0 of each side, and the output is the left columns plus right column 1. The
// left keys 1 and 1.0 each match the two right rows keyed 1, giving four inner rows. The left join
// also keeps 2 and the null key, padded with null, in input order.
TEST_F(OperatorTest, HashJoinInnerLeftAndCross) {
    auto left = [] {
        return std::make_unique<ChunkSource>(std::vector<std::vector<Value>>{
            {Value(int64_t{1}), Value("a")}, {Value(int64_t{2}), Value("b")},
            {Value(), Value("n")}, {Value(1.0), Value("f")}});
    };
    auto right = [] {
        return std::make_unique<ChunkSource>(std::vector<std::vector<Value>>{
            {Value(int64_t{1}), Value("x")}, {Value(int64_t{1}), Value("y")},
            {Value(), Value("z")}});
    };
    std::vector<LogicalType> types(3, LogicalType::Kind::Any);
    // Keys compare by value: 1.0 joins 1; null joins nothing.
    HashJoinOperator inner(left(), right(), {0}, {0}, {1}, false, types);
    EXPECT_EQ(drain(inner), (std::vector<std::vector<Value>>{
                                {Value(int64_t{1}), Value("a"), Value("x")},
                                {Value(int64_t{1}), Value("a"), Value("y")},
                                {Value(1.0), Value("f"), Value("x")},
                                {Value(1.0), Value("f"), Value("y")}}));
    HashJoinOperator outer(left(), right(), {0}, {0}, {1}, true, types);
    auto rows = drain(outer);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[2], (std::vector<Value>{Value(int64_t{2}), Value("b"), Value()}));
    EXPECT_EQ(rows[3], (std::vector<Value>{Value(), Value("n"), Value()}));
    // With no keys every left row pairs with every right row, 4 × 3 = 12. After reset the same 12
    // rows come out again.
    HashJoinOperator cross(left(), right(), {}, {}, {0, 1},
                           false, std::vector<LogicalType>(4, LogicalType::Kind::Any));
    EXPECT_EQ(drain(cross).size(), 12u);
    cross.reset();
    EXPECT_EQ(drain(cross).size(), 12u);
}

}  // namespace
}  // namespace korvane::testing
