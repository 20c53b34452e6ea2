// The follow analysis allocates nothing while it runs, nor when it is prepared again at the
// same rate (allocations counted by this program's counting allocator).
#include "motion/SpectrumAnalysis.h"
#include "motion/FollowTestSupport.h"
#include "motion/MotionTestSupport.h"

#include <gtest/gtest.h>

TEST(FollowAllocation, ProcessingAndReprepareAllocateNothing)
{
    using namespace followtest;
    ravelstrike::SpectrumAnalysis a;
    a.prepare(48000.0);
    Driver d { a };
    d.targets.focus = { 220.0f, 660.0f, 3100.0f, 1000.0f };
    d.targets.db = { 6.0f, 6.0f, -6.0f, 3.0f };
    const auto signal = [](int64_t n) { // written out: the tones helper allocates its list
        const double t = static_cast<double>(n) / 48000.0;
        const double v = 0.3 * std::sin(kTwoPi * 220.0 * t) + 0.15 * std::sin(kTwoPi * 440.0 * t)
                       + 0.2 * std::sin(kTwoPi * 3100.0 * t);
        return n % 12000 < 9000 ? v : 0.0;
    };
    d.run(signal, 0.2); // the driver's own buffers exist before counting starts

    const testsupport::AllocationScope counter;
    d.run(signal, 3.0, [&] {
        ravelstrike::FollowReport r;
        a.readReport(r);
        if (d.sample % 48000 < 512)
        {
            a.requestFollow(1, 3000.0, 0);
            a.requestFollow(0, 0.0, 0);
        }
    });
    EXPECT_GT(a.tracks().count(), 0);
    const long whileRunning = counter.count();
    a.reset();
    EXPECT_TRUE(a.prepare(48000.0)); // the same rate: the same sizes
    EXPECT_EQ(whileRunning, 0);
    EXPECT_EQ(counter.count(), 0);
}
