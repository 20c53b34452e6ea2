// The follow request ring (16 unread kept, the 17th dropped) and the report's publication:
// a reader on another thread never sees a report mixed from two publications.
#include "motion/FollowReport.h"
#include "motion/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using ravelstrike::FollowReport;
using ravelstrike::FollowReportChannel;
using ravelstrike::FollowRequest;
using ravelstrike::FollowRequestQueue;

TEST(FollowRequestQueue, KeepsSixteenUnreadAndDropsTheSeventeenth)
{
    FollowRequestQueue q;
    FollowRequest out;
    EXPECT_FALSE(q.pop(out));
    // Several rounds, so the counters wrap around the ring many times.
    int next = 0, expected = 0;
    for (int round = 0; round < 40; ++round)
    {
        while (q.unread() < FollowRequestQueue::kCapacity)
        {
            ASSERT_TRUE(q.push({ next % 4, 100.0 + next, next + 1 }));
            ++next;
        }
        EXPECT_EQ(q.unread(), 16u);
        EXPECT_FALSE(q.push({ 0, 1.0, 0 })); // the seventeenth is dropped
        const int take = 1 + round % 16;
        for (int i = 0; i < take; ++i)
        {
            ASSERT_TRUE(q.pop(out));
            EXPECT_EQ(out.target, expected % 4);
            EXPECT_EQ(out.hz, 100.0 + expected);
            EXPECT_EQ(out.trackId, expected + 1);
            ++expected;
        }
    }
}

TEST(FollowRequestQueue, TheAnalysisTakesRequestsAgainOnceItHasReadThem)
{
    ravelstrike::SpectrumAnalysis a;
    a.prepare(48000.0);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(a.requestFollow(i % 4, 440.0, 0));
    EXPECT_FALSE(a.requestFollow(0, 440.0, 0));
    std::vector<float> silence(512, 0.0f);
    a.process(silence.data(), nullptr, 512); // a long frame reads the queue
    EXPECT_TRUE(a.requestFollow(0, 440.0, 0));
}

TEST(FollowReportChannel, ReadersNeverSeeATornReport)
{
    // The writer publishes until the reader has seen enough whole reports (yielding now and then
    // so that a reader on a busy machine gets its windows), so the outcome does not depend on timing.
    FollowReportChannel channel;
    std::atomic<bool> done { false };
    std::atomic<int> reads { 0 };
    std::atomic<int> published { 0 };
    std::thread writer([&] {
        FollowReport r;
        for (int k = 1; k < 50000000; ++k)
        {
            r.trackCount = k % 4;
            r.frameCounter = k;
            for (size_t i = 0; i < 4; ++i)
            {
                r.trackId[i] = k;
                r.trackHz[i] = static_cast<float>(k);
                r.targetOnsetCount[i] = k;
                r.shiftOctaves[i] = static_cast<float>(-k);
                r.trackSeen[i] = (k & 1) != 0;
            }
            channel.publish(r);
            published.store(k);
            if (k >= 20000 && reads.load() >= 200)
                break;
            if ((k & 63) == 0)
                std::this_thread::yield();
        }
        done = true;
    });
    int lastFrame = 0;
    while (!done.load())
    {
        FollowReport r;
        if (!channel.read(r))
            continue;
        ++reads;
        ASSERT_GE(r.frameCounter, lastFrame); // never goes back
        lastFrame = r.frameCounter;
        const int k = r.frameCounter;
        ASSERT_EQ(r.trackCount, k % 4);
        for (size_t i = 0; i < 4; ++i)
        {
            ASSERT_EQ(r.trackId[i], k);
            ASSERT_EQ(r.trackHz[i], static_cast<float>(k));
            ASSERT_EQ(r.targetOnsetCount[i], k);
            ASSERT_EQ(r.shiftOctaves[i], static_cast<float>(-k));
            ASSERT_EQ(r.trackSeen[i], k != 0 && (k & 1) != 0);
        }
    }
    writer.join();
    FollowReport last;
    ASSERT_TRUE(channel.read(last));
    EXPECT_EQ(last.frameCounter, published.load());
    EXPECT_GE(reads.load(), 200);
}
