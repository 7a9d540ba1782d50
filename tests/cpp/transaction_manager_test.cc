/*
 * Checks how the transaction manager numbers transactions and epochs, and how it refuses unknown
 * or finished transactions. Also checks how the memory budget reads a meminfo text and derives its
 * limits from a total.
 */
#include <gtest/gtest.h>

#include "engine/memory_budget.h"
#include "engine/transaction_manager.h"

namespace korvane {
namespace {

TEST(TransactionManager, IdentifiersStartAtTwoAndEpochsCountCommits) {
    TransactionManager tm;
    TxId first = tm.begin();
    TxId second = tm.begin();
    // Ids start at 2, so two begins give 2 and 3. Each commit returns the next epoch, 1 then 2,
    // and advance_epoch moves it once more, so the third transaction starts in epoch 3 and is the
    // only one still active.
    EXPECT_EQ(first.value, 2u);
    EXPECT_EQ(second.value, 3u);
    EXPECT_EQ(tm.commit(first)->value, 1u);
    EXPECT_EQ(tm.commit(second)->value, 2u);
    tm.advance_epoch();
    TxId third = tm.begin();
    EXPECT_EQ(tm.start_epoch(third)->value, 3u);
    EXPECT_EQ(tm.active_count(), 1u);
}

TEST(TransactionManager, FinishedAndUnknownTransactionsAreRefused) {
    TransactionManager tm;
    TxId tx = tm.begin();
    ASSERT_TRUE(tm.abort(tx));
    // TxId 1 lies below the first issued id and 99 was never issued, so both are not found. The
    // aborted one is found but no longer active, and neither commit nor abort succeeds for any of
    // them.
    struct Case {
        TxId tx;
        const char* message;
    } cases[] = {{TxId{1}, "Transaction not found"},
                 {TxId{99}, "Transaction not found"},
                 {tx, "Transaction is not active"}};
    for (const auto& c : cases) {
        auto committed = tm.commit(c.tx);
        ASSERT_FALSE(committed);
        EXPECT_EQ(committed.error().display(),
                  std::string("Transaction error: Invalid transaction state: ") + c.message);
        EXPECT_FALSE(tm.abort(c.tx));
    }
    // Refused commits and aborts leave the epoch at 0, and an aborted transaction gives no start
    // epoch.
    EXPECT_EQ(tm.current_epoch().value, 0u);
    EXPECT_FALSE(tm.start_epoch(tx));
}

TEST(MemoryBudget, ReadsMemTotalOrFallsBackToOneGibibyte) {
    // MemTotal is read in kB, so 2048 becomes 2048 * 1024 bytes. A missing line or a non-numeric
    // value falls back to 1 << 30 bytes.
    EXPECT_EQ(parse_meminfo_total("MemTotal:       2048 kB\nMemFree: 1 kB\n"), 2048u * 1024);
    EXPECT_EQ(parse_meminfo_total("MemFree: 1 kB\n"), 1u << 30);
    EXPECT_EQ(parse_meminfo_total("MemTotal: lots kB\n"), 1u << 30);
    // With no second argument, a budget of 1000 yields limits at 70%, 85% and 95% of it: 700, 850
    // and 950.
    auto budget = MemoryBudget::from(1000, std::nullopt);
    EXPECT_EQ(budget.budget, 1000u);
    EXPECT_EQ(budget.soft_limit, 700u);
    EXPECT_EQ(budget.evict_threshold, 850u);
    EXPECT_EQ(budget.hard_limit, 950u);
}

}  // namespace
}  // namespace korvane
