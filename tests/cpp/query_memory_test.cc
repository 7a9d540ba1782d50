// QueryMemory: reservations against a limit, and the thread's current query.
#include "common/query_memory.h"

#include <gtest/gtest.h>

#include <thread>

namespace korvane {
namespace {

// 60 and 40 fill the limit of 100 exactly. One more byte is refused with a Query error whose text
// mentions the memory budget, and usage stays at 100.
TEST(QueryMemory, ReservesUpToTheLimitAndNoByteMore) {
    QueryMemory memory(100);
    EXPECT_TRUE(memory.reserve(60));
    EXPECT_TRUE(memory.reserve(40));
    auto refused = memory.reserve(1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), Error::Kind::Query);
    EXPECT_NE(refused.error().display().find("memory budget"), std::string::npos);
    EXPECT_EQ(memory.used(), 100u);
}

TEST(QueryMemory, ARefusedReservationCountsNothing) {
    QueryMemory memory(100);
    // A refused reservation adds nothing, even one as large as UINT64_MAX. check compares without
    // recording, so usage stays 0 and the full 100 can still be reserved.
    EXPECT_FALSE(memory.reserve(UINT64_MAX));
    EXPECT_FALSE(memory.check(101));
    EXPECT_TRUE(memory.check(100));
    EXPECT_EQ(memory.used(), 0u);
    EXPECT_TRUE(memory.reserve(100));
}

TEST(QueryMemory, AChargePastTheLimitFailsEveryLaterCheck) {
    QueryMemory memory(100);
    // charge records the bytes even past the limit, unlike reserve. Once usage exceeds the limit,
    // every check fails, even one for zero bytes. At exactly the limit, zero still passes and one
    // byte fails.
    memory.charge(101);
    EXPECT_EQ(memory.used(), 101u);
    EXPECT_FALSE(memory.check(0));
    EXPECT_FALSE(memory.reserve(0));
    QueryMemory exact(100);
    exact.charge(100);
    EXPECT_TRUE(exact.check(0));
    EXPECT_FALSE(exact.check(1));
}

TEST(QueryMemory, OnlyTheThreadInTheScopeIsCharged) {
    QueryMemory memory(10);
    {
        // The scope makes this memory the current query's for this thread only. The other thread
        // has no current query, so its reservation of 1000 succeeds and is not counted. After the
        // scope there is none here either, and usage stays at 10.
        QueryMemoryScope scope(memory);
        EXPECT_TRUE(reserve_query_memory(10));
        EXPECT_FALSE(reserve_query_memory(1));
        std::thread other([] { EXPECT_TRUE(reserve_query_memory(1000)); });
        other.join();
    }
    EXPECT_EQ(current_query_memory(), nullptr);
    EXPECT_TRUE(reserve_query_memory(1000));
    EXPECT_EQ(memory.used(), 10u);
}

TEST(QueryMemory, ApproximateSizeGrowsWithTheValue) {
    const std::string long_text(1000, 'x');
    EXPECT_GE(approximate_size(Value(std::string_view(long_text))), 1000u);
    EXPECT_GE(approximate_size(Value::list(ValueList(100, Value(int64_t{1})))), 100 * sizeof(Value));
    // A scalar counts only the Value itself, with nothing owned beyond it.
    EXPECT_EQ(approximate_size(Value(int64_t{7})), sizeof(Value));
}

}  // namespace
}  // namespace korvane
