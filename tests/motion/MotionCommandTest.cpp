// The command record and its ring: capacity 63, push order kept, the newest dropped when full,
// and a writer and a reader running at the same time.
#include "motion/MotionCommand.h"
#include "motion/TargetMotion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

MotionCommand numbered(int n)
{
    MotionCommand c;
    c.kind = MotionCommand::throwTarget;
    c.target = n & 3;
    c.x = n;
    c.vy = -n;
    c.sign = n;
    return c;
}

int drainAll(MotionCommandRing& ring, std::vector<int>& out)
{
    int count = 0;
    for (MotionCommand c; ring.pop(c); ++count)
        out.push_back(c.sign);
    return count;
}

} // namespace

TEST(MotionCommand, IdleCommandIsTheDefaultRecord)
{
    const MotionCommand c;
    EXPECT_EQ(c.kind, 0);
    EXPECT_EQ(c.target, 0);
    EXPECT_EQ(c.x, 0.0);
    EXPECT_EQ(c.vy, 0.0);
    EXPECT_EQ(c.move, 0);
    EXPECT_EQ(c.legacyRate, 4);
    EXPECT_EQ(c.legacyDepth, 1);
    EXPECT_FALSE(c.keepParameters);
    EXPECT_EQ(c.sign, 1);
}

TEST(MotionCommand, FullRingKeepsSixtyThreeAndDropsTheNewest)
{
    TargetMotion motion;
    for (int i = 0; i < 64; ++i)
        motion.pushCommand(numbered(i));
    std::vector<int> got;
    EXPECT_EQ(drainAll(motion.commands, got), 63);
    for (int i = 0; i < 63; ++i)
        ASSERT_EQ(got[static_cast<std::size_t>(i)], i);

    // The ring works on after wrapping around many times; a drained ring takes 63 again.
    MotionCommandRing ring;
    std::vector<int> order;
    int next = 0;
    for (int round = 0; round < 50; ++round)
    {
        for (int i = 0; i < 1 + round % 40; ++i)
            ASSERT_TRUE(ring.push(numbered(next++)));
        drainAll(ring, order);
    }
    for (int i = 0; i < 63; ++i)
        ASSERT_TRUE(ring.push(numbered(next + i)));
    EXPECT_FALSE(ring.push(numbered(-1)));
    drainAll(ring, order);
    ASSERT_EQ(order.size(), static_cast<std::size_t>(next + 63));
    for (std::size_t i = 0; i < order.size(); ++i)
        ASSERT_EQ(order[i], static_cast<int>(i));
    MotionCommand c;
    EXPECT_FALSE(ring.pop(c));
}

// The reader drains all the time; twice it stops on request with the ring empty, so that the
// writer meets a full ring at a known point. What arrives must be exactly what was accepted, in
// order, whatever the interleaving.
TEST(MotionCommand, WriterAndReaderAtTheSameTime)
{
    constexpr int streamed = 20000;
    MotionCommandRing ring;
    std::atomic<bool> holdRequested { false }, holding { false }, writerDone { false };
    std::vector<int> received;
    received.reserve(streamed * 2 + 200);

    std::thread reader([&] {
        MotionCommand c;
        for (;;)
        {
            if (ring.pop(c))
            {
                received.push_back(c.sign);
                continue;
            }
            if (holdRequested.load(std::memory_order_acquire))
            {
                holding.store(true, std::memory_order_release);
                while (holdRequested.load(std::memory_order_acquire))
                    std::this_thread::yield();
                holding.store(false, std::memory_order_release);
                continue;
            }
            if (writerDone.load(std::memory_order_acquire))
            {
                if (!ring.pop(c))
                    break;
                received.push_back(c.sign);
                continue;
            }
            std::this_thread::yield();
        }
    });

    std::vector<int> accepted;
    int next = 0;
    auto pushOne = [&] {
        const int n = next++;
        if (ring.push(numbered(n)))
            accepted.push_back(n);
        return n;
    };
    auto fillWhileReaderHolds = [&] {
        holdRequested.store(true, std::memory_order_release);
        while (!holding.load(std::memory_order_acquire))
            std::this_thread::yield();
        const std::size_t before = accepted.size();
        for (int i = 0; i < 64; ++i)
            pushOne();
        EXPECT_EQ(accepted.size() - before, 63u);
        EXPECT_EQ(accepted.back(), next - 2) << "the 64th, the newest, was dropped";
        holdRequested.store(false, std::memory_order_release);
        while (holding.load(std::memory_order_acquire))
            std::this_thread::yield();
    };

    for (int i = 0; i < streamed; ++i)
        pushOne();
    fillWhileReaderHolds();
    for (int i = 0; i < streamed; ++i)
        pushOne();
    fillWhileReaderHolds();
    writerDone.store(true, std::memory_order_release);
    reader.join();

    EXPECT_EQ(received, accepted);
    EXPECT_GE(accepted.size(), 2u * 63u);
}
