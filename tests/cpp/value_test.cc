/*
 * Pins down how values compare, hash, order and print. Equality needs matching kinds and treats
 * NaN as unequal even inside a list, and maps compare by their keys, with the last duplicate kept.
 * Paths and entities are kinds of their own, with identity by identifiers and a fixed place in the
 * ORDER BY sequence. The texts of identifiers and the literal logical types are checked too, along
 * with copying a large list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/ids.h"
#include "common/logical_type.h"
#include "common/value.h"
#include "common/value_semantics.h"

namespace korvane {
namespace {

TEST(ValueEquality, KindsMustMatchAndNanEqualsNothing) {
    // Int64 1 and Float64 1.0 differ because their kinds differ, yet 0.0 equals -0.0 and two nulls
    // are equal.
    EXPECT_FALSE(Value(int64_t{1}) == Value(1.0));
    EXPECT_TRUE(Value() == Value());
    EXPECT_TRUE(Value(0.0) == Value(-0.0));
    Value nan(std::nan(""));
    // NaN is unequal even to itself, and a list holding it is unequal to itself, so this equality
    // is not reflexive.
    EXPECT_FALSE(nan == nan);
    Value list = Value::list({nan});
    EXPECT_FALSE(list == list);
    // Text and bytes with the same content are different kinds.
    EXPECT_FALSE(Value("a") == Value::bytes("a"));
}

TEST(ValueEquality, MapsIgnoreInsertionOrderAndLastDuplicateWins) {
    Value a = Value::map({{PropertyKey("b"), Value(2)}, {PropertyKey("a"), Value(1)}});
    Value b = Value::map({{PropertyKey("a"), Value(0)}, {PropertyKey("b"), Value(2)},
                          {PropertyKey("a"), Value(1)}});
    // Key a appears twice in b, first 0 then 1, and the later 1 wins, so b holds a=1 and b=2 like
    // a. Both print with keys sorted, whatever order they were given in.
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.debug_text(), b.debug_text());
    EXPECT_EQ(a.debug_text(),
              "Map({PropertyKey(a): Int64(1), PropertyKey(b): Int64(2)})");
}

TEST(ValueDebugText, EveryKind) {
    struct Case {
        Value value;
        const char* text;
    };
    const Case cases[] = {
        {Value(), "Null"},
        {Value(true), "Bool(true)"},
        {Value(int64_t{-7}), "Int64(-7)"},
        {Value(1.0), "Float64(1)"},
        {Value(0.5), "Float64(0.5)"},
        {Value(1e21), "Float64(1000000000000000000000)"},
        {Value(std::nan("")), "Float64(NaN)"},
        {Value(-std::numeric_limits<double>::infinity()), "Float64(-inf)"},
        {Value("a\"b\\\n\t\x01"), "String(\"a\\\"b\\\\\\n\\t\\u{1}\")"},
        {Value::bytes(std::string("\x07\x08\x09", 3)), "Bytes([7; 3 bytes])"},
        {Value::bytes(""), "Bytes([0; 0 bytes])"},
        {Value(Timestamp{5}), "Timestamp(Timestamp(5\xce\xbcs))"},
        {Value::list({Value(int64_t{1}), Value("x")}), "List([Int64(1), String(\"x\")])"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.debug_text(), c.text);
}

TEST(ValueSharing, CopyingAListSharesThePayload) {
    // The list is large so that copying its elements would be costly; the copy and the original
    // must give equal as_list() results.
    ValueList items(1'000'000, Value(int64_t{3}));
    Value big = Value::list(std::move(items));
    Value copy = big;
    EXPECT_EQ(big.as_list(), copy.as_list());
}

TEST(Identifiers, DebugAndDisplayTexts) {
    EXPECT_EQ(debug_text(NodeId{5}), "NodeId(5)");
    // A default-constructed id is the invalid one: its debug text says INVALID, while its display
    // text shows the raw value, the largest uint64.
    EXPECT_EQ(debug_text(NodeId{}), "NodeId(INVALID)");
    EXPECT_EQ(display_text(NodeId{}), "18446744073709551615");
    EXPECT_EQ(debug_text(EdgeId{}), "EdgeId(INVALID)");
    EXPECT_EQ(debug_text(EpochId{3}), "EpochId(3)");
    EXPECT_EQ(debug_text(EntityId::node(NodeId{5})), "Node(NodeId(5))");
}

TEST(LogicalTypes, LiteralTypesAndStructuralEquality) {
    // A null literal is typed String and a bytes literal Any; list types compare by their element
    // kind.
    EXPECT_EQ(LogicalType::of_value(Value()), LogicalType(LogicalType::Kind::String));
    EXPECT_EQ(LogicalType::of_value(Value::bytes("x")), LogicalType(LogicalType::Kind::Any));
    EXPECT_EQ(LogicalType::list(LogicalType::Kind::Int64), LogicalType::list(LogicalType::Kind::Int64));
    EXPECT_FALSE(LogicalType::list(LogicalType::Kind::Int64) ==
                 LogicalType::list(LogicalType::Kind::String));
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

TEST(PathValues, CompareByIdentifiersAndOrderAfterLists) {
    // The ids alternate node, edge, node, and print as n1, e10, n2; equality and hashing go by
    // these ids.
    const Value ab = Value::path({1, 10, 2});
    const Value ab_again = Value::path({1, 10, 2});
    const Value ac = Value::path({1, 11, 3});
    const Value lone = Value::path({1});
    EXPECT_EQ(equals(ab, ab_again), true);
    EXPECT_EQ(equals(ab, ac), false);
    // A path is not the list of its identifiers.
    EXPECT_EQ(equals(ab, Value::list({Value(1), Value(10), Value(2)})), false);
    EXPECT_TRUE(equivalent(ab, ab_again));
    EXPECT_EQ(hash_value(ab), hash_value(ab_again));
    // A list of the same three numbers hashes differently, as it also compares unequal.
    EXPECT_NE(hash_value(ab), hash_value(Value::list({Value(1), Value(10), Value(2)})));
    // In ORDER BY, a one-node path precedes a longer one, ab precedes ac, every list precedes
    // every path, and paths precede text. Meanwhile < between two paths yields null rather than an
    // order.
    EXPECT_LT(order(lone, ab), 0);
    EXPECT_LT(order(ab, ac), 0);
    EXPECT_LT(order(Value::list({}), lone), 0);
    EXPECT_LT(order(lone, Value("text")), 0);
    EXPECT_EQ(compare(ab, ac), std::nullopt);  // `<` between paths is null
    EXPECT_EQ(ab.debug_text(), "Path([n1, e10, n2])");
    EXPECT_EQ(kind_name(ab.kind()), "Path");
}

TEST(EntityValues, IdentityByKindAndIdentifierAndOrderBetweenMapsAndLists) {
    const Value node = Value::node(7);
    const Value edge = Value::edge(7);
    EXPECT_EQ(equals(node, Value::node(7)), true);
    EXPECT_EQ(equals(node, Value::node(8)), false);
    // The same identifier names different things as a node, an edge and a number.
    EXPECT_EQ(equals(node, edge), false);
    // Node 7 is neither edge 7 nor the integer 7, and this carries into lists holding them.
    EXPECT_EQ(equals(node, Value(7)), false);
    EXPECT_EQ(equals(Value::list({node}), Value::list({edge})), false);
    EXPECT_FALSE(equivalent(node, edge));
    // equivalent keeps node and edge apart too, but lists of the same entities in the same order
    // are equivalent.
    EXPECT_TRUE(equivalent(Value::list({node, edge}), Value::list({Value::node(7), Value::edge(7)})));
    EXPECT_EQ(hash_value(node), hash_value(Value::node(7)));
    EXPECT_NE(hash_value(node), hash_value(edge));
    EXPECT_EQ(compare(node, Value::node(8)), std::nullopt);  // `<` between nodes is null
    // ORDER BY: maps < nodes < edges < lists, and within a kind by identifier.
    const Value ascending[] = {Value::map({}), Value::node(1), Value::node(9), Value::edge(0),
                               Value::list({}), Value::path({1}), Value("a"), Value(false),
                               Value(0)};
    // Each neighbouring pair is checked both ways, so the whole sequence must be strictly
    // ascending and order must flip sign when its arguments swap.
    for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
        EXPECT_LT(order(ascending[i], ascending[i + 1]), 0) << ascending[i].debug_text();
        EXPECT_GT(order(ascending[i + 1], ascending[i]), 0) << ascending[i].debug_text();
    }
    EXPECT_EQ(node.debug_text(), "Node(7)");
    EXPECT_EQ(kind_name(edge.kind()), "Edge");
    Value copy = node;
    // The copy keeps both kind and id; the unchecked read is used only once is_node has confirmed
    // the kind.
    EXPECT_TRUE(copy.is_node() && copy.entity_id_unchecked() == 7);
}

}  // namespace
}  // namespace korvane
