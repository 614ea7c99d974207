/*
 * Exercises a connection pool with fake connections: it grows only when leases overlap, passes a
 * returned connection to a waiting lease, and never lends one to two holders. Tests stock a pool
 * with add or growUpTo, take leases against an absolute deadline, and give them back by destroying
 * or resetting the lease. Two counters expose errors: one counts connections made, the other the
 * current holders of a connection.
 */
#include "ConnectionPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct FakeConnection {
    std::atomic<int> holders{0};
};
using Pool = zsrv::ConnectionPool<FakeConnection>;

Pool::Make making(std::atomic<int>& made)
{
    // Holds the counter by reference, so it must outlive every call the pool makes to this.
    return [&made](Clock::time_point) {
        ++made;
        return std::make_unique<FakeConnection>();
    };
}

TEST(ConnectionPoolTest, GrowsOnlyAsFarAsLeasesOverlapThenWaitsUntilTheDeadline)
{
    Pool pool;
    std::atomic<int> made{0};
    pool.add(std::make_unique<FakeConnection>());
    // The limit of 2 includes the connection already added, so only one more can be made.
    pool.growUpTo(2, making(made));

    // One after another: the first connection serves them all.
    for (int i = 0; i < 5; ++i) {
        auto lease = pool.lease<FakeConnection>(Clock::now() + std::chrono::seconds(1));
        ASSERT_TRUE(lease);
    }
    EXPECT_EQ(made.load(), 0);

    auto first = pool.lease<FakeConnection>(Clock::now() + std::chrono::seconds(1));
    auto second = pool.lease<FakeConnection>(Clock::now() + std::chrono::seconds(1));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(made.load(), 1);

    const auto start = Clock::now();
    // Deadline and elapsed time both count from start, so a lease that gives up early shows as
    // under 100 ms.
    auto third = pool.lease<FakeConnection>(start + std::chrono::milliseconds(100));
    EXPECT_FALSE(third);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_EQ(made.load(), 1);
}

TEST(ConnectionPoolTest, AConnectionGivenBackWakesALeaseThatWaits)
{
    Pool pool;
    pool.add(std::make_unique<FakeConnection>());
    auto held = pool.lease<FakeConnection>(Clock::time_point::max());
    ASSERT_TRUE(held);
    FakeConnection* connection = held.get();

    std::thread giver([&held] {
        // Gives the main thread time to start waiting; a return before that would pass without
        // testing the wake-up.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        held.reset();
    });
    auto waited = pool.lease<FakeConnection>(Clock::now() + std::chrono::seconds(10));
    // Joined before the assertion, since returning with a joinable thread would terminate the
    // program.
    giver.join();
    ASSERT_TRUE(waited);
    EXPECT_EQ(waited.get(), connection);
}

// Many more threads than connections, each lease short: no connection is ever held by two
// leases at once, no lease waits forever, and the pool never makes more than it may.
TEST(ConnectionPoolTest, ThreadsThatOutnumberTheConnectionsNeverShareOne)
{
    for (size_t most : {1, 3, 8}) {
        Pool pool;
        std::atomic<int> made{0};
        pool.growUpTo(most, making(made));
        std::atomic<int> shared{0}, failed{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 16; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 2000; ++i) {
                    auto lease = pool.lease<FakeConnection>(Clock::now() + std::chrono::seconds(20));
                    if (!lease) {
                        ++failed;
                        continue;
                    }
                    // fetch_add returns the earlier count: 0 for a sole holder, 1 if another lease
                    // has the same connection.
                    if (lease->holders.fetch_add(1) != 0) {
                        ++shared;
                    }
                    std::this_thread::yield();
                    // Must come before the lease ends, or the next holder could read 1 and be
                    // counted as sharing.
                    lease->holders.fetch_sub(1);
                }
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        EXPECT_EQ(shared.load(), 0) << most;
        EXPECT_EQ(failed.load(), 0) << most;
        EXPECT_LE(static_cast<size_t>(made.load()), most);
        EXPECT_GE(made.load(), 1);
    }
}

} // namespace
