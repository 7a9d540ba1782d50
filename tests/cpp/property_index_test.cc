// PropertyIndex: candidates for equality, ranges and prefixes over mixed kinds.
#include <algorithm>

#include <gtest/gtest.h>

#include "storage/property_index.h"

namespace korvane {
namespace {

class PropertyIndexTest : public ::testing::Test {
protected:
    // Adds ten values of mixed kinds, each under its position as id: id 0 is the integer 1, id 1
    // the float 2.0, ids 2 and 3 the negatives, ids 4 to 7 the texts, id 8 true and id 9 the
    // integer 2^60. The tests below name entries by these ids.
    void SetUp() override {
        const std::vector<Value> values = {
            Value(1), Value(2.0), Value(-3), Value(-0.5), Value("a"), Value("ab"),
            Value(std::string("a\xff")), Value("b"), Value(true), Value(int64_t{1} << 60)};
        for (size_t i = 0; i < values.size(); ++i) index.add(values[i], i);
    }
    // Sorts and drops repeats, so expectations depend neither on the order the index yields ids
    // nor on an id being yielded twice.
    std::vector<uint64_t> sorted(std::vector<uint64_t> ids) {
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        return ids;
    }
    std::vector<uint64_t> equal(const Value& v) {
        std::vector<uint64_t> out;
        index.equal(v, out);
        return sorted(out);
    }
    std::vector<uint64_t> range(std::optional<Value> low, std::optional<Value> high) {
        std::vector<uint64_t> out;
        // Records a failure unless range accepts the bounds. An absent optional becomes a null
        // pointer, an open end. Calls that expect refusal use index.range directly.
        EXPECT_TRUE(index.range(low ? &*low : nullptr, high ? &*high : nullptr, out));
        return sorted(out);
    }
    std::vector<uint64_t> prefix(std::string_view p) {
        std::vector<uint64_t> out;
        index.starts_with(p, out);
        return sorted(out);
    }

    PropertyIndex index;
};

using Ids = std::vector<uint64_t>;

TEST_F(PropertyIndexTest, EqualityTreatsIntegersAndFloatsAsNumbers) {
    EXPECT_EQ(equal(Value(2)), Ids{1});
    EXPECT_EQ(equal(Value(1.0)), Ids{0});
    EXPECT_EQ(equal(Value("a")), Ids{4});
    EXPECT_EQ(equal(Value(true)), Ids{8});
    EXPECT_EQ(equal(Value(7)), Ids{});
    EXPECT_EQ(equal(Value()), Ids{});
}

TEST_F(PropertyIndexTest, RangesStayWithinTheBoundsKind) {
    // A numeric lower bound of -1 takes 1, 2.0, -0.5 and 2^60, but none of the texts or true,
    // whose kinds differ from the bound's.
    EXPECT_EQ(range(Value(-1), std::nullopt), (Ids{0, 1, 3, 9}));
    // The upper bound is inclusive: integer 1 (id 0) is returned along with -3 and -0.5.
    EXPECT_EQ(range(std::nullopt, Value(1)), (Ids{0, 2, 3}));
    EXPECT_EQ(range(Value(-3), Value(-0.5)), (Ids{2, 3}));
    // "a" sorts before "ab" and is left out; "a\xff" and "b" sort after it and are taken.
    EXPECT_EQ(range(Value("ab"), std::nullopt), (Ids{5, 6, 7}));
    std::vector<uint64_t> out;
    const Value a(1), b("z");
    // Bounds of two different kinds are refused, and so is a range with neither bound.
    EXPECT_FALSE(index.range(&a, &b, out));
    EXPECT_FALSE(index.range(nullptr, nullptr, out));
}

TEST_F(PropertyIndexTest, PrefixesIncludeTheLargestByte) {
    EXPECT_EQ(prefix("a"), (Ids{4, 5, 6}));
    // A prefix whose last byte is the largest byte still finds the text that holds it.
    EXPECT_EQ(prefix(std::string("a\xff")), Ids{6});
    // The empty prefix matches every text value and no value of another kind.
    EXPECT_EQ(prefix(""), (Ids{4, 5, 6, 7}));
    EXPECT_EQ(prefix("c"), Ids{});
}

TEST_F(PropertyIndexTest, ManyAdditionsMergeIntoTheSortedPart) {
    // Ids 100 to 5099 spread over the 50 values 100 to 149, one value for every 50 ids, so each
    // value ends with 100 ids. The range 140 to 149 covers ten of them, giving 1000.
    for (int i = 0; i < 5000; ++i) index.add(Value(int64_t{100 + i % 50}), 100 + i);
    EXPECT_EQ(equal(Value(100)).size(), 100u);
    EXPECT_EQ(range(Value(140), Value(149)).size(), 1000u);
    // The pair of value 100 and id 100 is already present from the first pass of the loop.
    index.add(Value(100), 100);  // repeated entries collapse on the next merge
    EXPECT_EQ(equal(Value(100)).size(), 100u);
}

TEST_F(PropertyIndexTest, RemovedEntriesAreNeverReturned) {
    index.add(Value(2), 20);  // a second holder of 2, still in the unsorted tail
    struct Case {
        Value value;
        uint64_t id;
        Ids equal_after;
    };
    // The cases run in order, so each one sees the removals made before it.
    const Case cases[] = {
        {Value(2.0), 1, Ids{20}},     // from the sorted part, under an equal number
        {Value(2), 20, Ids{}},        // from the tail
        {Value("a"), 4, Ids{}},
        {Value("a"), 4, Ids{}},       // removing twice changes nothing more
        {Value(true), 99, Ids{8}},    // a pair that was never there
        {Value(), 0, Ids{}},          // null: never indexed
    };
    for (const Case& c : cases) {
        index.remove(c.value, c.id);
        EXPECT_EQ(equal(c.value), c.equal_after) << c.value.debug_text() << " of " << c.id;
    }
    // With id 4 removed, only "ab" and "a\xff" still start with "a".
    EXPECT_EQ(prefix("a"), (Ids{5, 6}));
    // Id 1 (2.0) is gone from numeric ranges, just as it is from equality.
    EXPECT_EQ(range(Value(-1), std::nullopt), (Ids{0, 3, 9}));
    // The ten SetUp entries plus id 20 make eleven. Only three removals hit an entry (ids 1, 20
    // and 4), which leaves 8.
    EXPECT_EQ(index.entry_count(), 8u);
}

TEST_F(PropertyIndexTest, ValuesThatComeAndGoLeaveOnlyTheLiveEntries) {
    // Every id moves through many values; only the last of each stays, whatever merges and
    // compactions happened on the way.
    for (int round = 0; round < 40; ++round) {
        for (uint64_t id = 100; id < 400; ++id) {
            // Before adding this round's value, removes the value the id received in the previous
            // round.
            if (round > 0) index.remove(Value(int64_t(round - 1) * 1000 + int64_t(id)), id);
            index.add(Value(int64_t(round) * 1000 + int64_t(id)), id);
        }
    }
    // The ten SetUp entries plus one live value for each of the 300 ids.
    EXPECT_EQ(index.entry_count(), 10u + 300u);
    EXPECT_EQ(equal(Value(39 * 1000 + 150)), Ids{150});
    EXPECT_EQ(equal(Value(38 * 1000 + 150)), Ids{});
    // The values of rounds 1 to 38 were all removed; round 0 values lie below 1000.
    EXPECT_EQ(range(Value(1000), Value(38999)), Ids{});
    // Only the last round's values remain, one for each of the 300 ids.
    EXPECT_EQ(range(Value(39000), Value(39999)).size(), 300u);
}

}  // namespace
}  // namespace korvane
