// Home records under concurrent writers: what the motion engine takes is always one whole write,
// the latest change wins, and a home read while it is written is taken in a later block.
#include "motion/MotionTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

using namespace motiontest;

namespace {

/// A home worked out from one number, so that any mixture of two writes shows. Numbers repeat
/// after `period` writes (a multiple of 2 and 29) so that every home stays on the field.
struct NumberedHome
{
    double x, y;
    std::int32_t sign;
};

constexpr std::int64_t period = 58 * 120000;

NumberedHome homeOf(std::int64_t k)
{
    const std::int64_t j = k % period;
    return { 6.0 + static_cast<double>(j) * 1.0e-6, 1.0 + static_cast<double>(j % 29), (j % 2) != 0 ? -1 : 1 };
}

/// The number (modulo `period`) of a taken home, or −1 when no write made it.
std::int64_t numberOf(double x, double y, std::int32_t sign)
{
    const std::int64_t j = std::llround((x - 6.0) * 1.0e6);
    const NumberedHome h = homeOf(j);
    return (j >= 0 && h.x == x && h.y == y && h.sign == sign) ? j : -1;
}

/// Target 0 active and at rest, taken in a first block, so that a new home moves it.
void startAtRest(TargetMotion& m, const EngineSettings& s)
{
    m.prepare(48000.0);
    m.songLock = false;
    MotionState state;
    state.reanchorPending = false;
    state.targets[0].active = true;
    state.targets[0].x = 10.0;
    state.targets[0].y = 12.0;
    m.loadStateText(state.write());
    m.update(stopped(), s, 1);
}

} // namespace

TEST(HomeRecord, ConcurrentWritersNeverYieldAHomeThatWasNotWritten)
{
    TargetMotion m;
    const EngineSettings s = placed({ { 1024.0f, 12.0f } });
    startAtRest(m, s);
    ASSERT_TRUE(m.current.targets[0].active);

    // The follower's source: the parameters, here one number that each writer changes and then
    // announces, as a parameter change calls the follower.
    std::atomic<std::int64_t> source { 0 };
    std::atomic<std::int64_t> next { 0 };
    std::atomic<bool> stop { false };
    auto writer = [&] {
        for (int i = 1; !stop.load(); ++i)
        {
            source.store(next.fetch_add(1) + 1);
            m.homes[0].store([&](double& x, double& y, std::int32_t& sign) {
                const NumberedHome h = homeOf(source.load());
                x = h.x;
                y = h.y;
                sign = h.sign;
                return true;
            });
            if (i % 64 == 0)
                std::this_thread::yield(); // changes come in bursts, not as one endless write
        }
    };
    std::thread a(writer), b(writer);

    // The audio side takes homes while both threads write, until it has taken some thousands or,
    // on a machine too loaded to schedule the writers often, until a generous deadline: the check
    // is that no home taken was torn, so any few hundred taken homes show it.
    int blocks = 0, taken = 0, mixed = 0;
    std::int32_t lastCount = m.homeSeen[0];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (taken < 20000 && (blocks % 4096 != 0 || std::chrono::steady_clock::now() < deadline))
    {
        m.update(stopped(), s, 1);
        ++blocks;
        if (m.homeSeen[0] == lastCount)
            continue;
        lastCount = m.homeSeen[0];
        ++taken;
        const MotionTarget& t = m.current.targets[0];
        if (numberOf(t.x, t.y, m.polarity[0]) < 0 && mixed++ < 3)
            ADD_FAILURE() << "block " << blocks << " took (" << t.x << ", " << t.y << ", " << m.polarity[0] << ")";
    }
    stop.store(true);
    a.join();
    b.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_GE(taken, 500) << "the motion engine took homes while they were written";

    // Nothing is written any more: the record holds the last change, and the next block takes it.
    HomeRecord::Home last;
    ASSERT_TRUE(m.homes[0].load(last));
    EXPECT_EQ(numberOf(last.x, last.y, last.sign), source.load() % period) << "the latest change wins";
    m.update(stopped(), s, 1);
    EXPECT_EQ(numberOf(m.current.targets[0].x, m.current.targets[0].y, m.polarity[0]), source.load() % period);
    EXPECT_EQ(m.homeSeen[0], last.count);
}

TEST(HomeRecord, AHomeBeingWrittenIsTakenInALaterBlock)
{
    HomeRecord home;
    home.store(7.0, 20.0, -1);
    HomeRecord::Home seen;
    ASSERT_TRUE(home.load(seen));
    EXPECT_EQ(seen.count, 1);

    // A read that runs while the write is in progress (the reader's view from inside `read`)
    // refuses, and a second writer at that moment leaves the change to the holder.
    bool refusedInside = false;
    int reads = 0;
    home.store([&](double& x, double& y, std::int32_t& sign) {
        if (++reads == 1)
        {
            HomeRecord::Home during;
            refusedInside = !home.load(during);
            home.store(9.0, 3.0, 1); // another thread's change: left to this writer, which reads again
        }
        x = 8.0 + 0.5 * reads;
        y = 4.0;
        sign = 1;
        return true;
    });
    EXPECT_TRUE(refusedInside);
    EXPECT_EQ(reads, 2);
    ASSERT_TRUE(home.load(seen));
    EXPECT_EQ(seen.count, 2) << "one whole write for both changes";
    EXPECT_EQ(seen.x, 9.0) << "the holder's second read";

    // A source with nothing to write (the target is not placed) leaves the home and its count.
    home.store([](double&, double&, std::int32_t&) { return false; });
    HomeRecord::Home after;
    ASSERT_TRUE(home.load(after));
    EXPECT_EQ(after.count, 2);
    EXPECT_EQ(after.x, 9.0);
}

// Putting a saved engine back never puts an old home over a newer one: the home records stay
// with their writers, and a home written since the copy is taken in the next block.
TEST(HomeRecord, AnEngineCopyLeavesTheHomesToTheirWriters)
{
    TargetMotion m;
    const EngineSettings s = placed({ { 1024.0f, 12.0f } });
    startAtRest(m, s);

    TargetMotion::EngineCopy saved;
    m.copyTo(saved);
    m.homes[0].store(7.0, 20.0, -1);
    m.copyFrom(saved);
    m.update(stopped(), s, 1);
    EXPECT_EQ(m.current.targets[0].x, 7.0);
    EXPECT_EQ(m.current.targets[0].y, 20.0);
    EXPECT_EQ(m.polarity[0], -1);
}
