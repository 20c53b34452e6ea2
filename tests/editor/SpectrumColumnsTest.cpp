// The input spectrum on a synthetic scope ring: a tone lifts its column to the top and leaves
// columns far below it dark, each transform serves its own columns, silence and bypass let the
// columns fall at their rate, and broken feeds (a wrapped or jumping count, an empty ring, no
// sample rate, a block of NaN) leave finite columns; a poll allocates nothing.
#include "editor/SpectrumColumns.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace vantle;

namespace {

constexpr double kRate = 48000.0;
constexpr int kPerPoll = 1600; // samples of a 33 ms frame at 48 kHz

// The audio thread's side of a 2048-sample scope ring.
struct FakeScope
{
    std::array<std::atomic<float>, 2048> ring {};
    std::atomic<std::int32_t> writeIndex { 0 };
    std::atomic<std::uint32_t> written { 0 };
    double phase = 0.0;

    ScopeRingView view() const { return { ring.data(), static_cast<std::int32_t>(ring.size()), &written }; }

    // The ring follows the count, as the processor's does.
    void startAt(std::uint32_t count)
    {
        written = count;
        writeIndex = static_cast<std::int32_t>(count % ring.size());
    }

    void push(float v)
    {
        const std::int32_t i = writeIndex.load();
        ring[static_cast<std::size_t>(i)] = v;
        writeIndex = (i + 1) % static_cast<std::int32_t>(ring.size());
        written.fetch_add(1u);
    }

    void sine(double hz, double amplitude, int n)
    {
        for (int i = 0; i < n; ++i, phase += 2.0 * M_PI * hz / kRate)
            push(static_cast<float>(amplitude * std::sin(phase)));
    }
};

// Polls with a 100 Hz tone until the history is full of it and the columns have settled (the
// tone's onset lit every column, which then take some 45 frames to fall).
void settleOnTone(FakeScope& scope, ScopeSpectrum& s)
{
    s.poll(scope.view(), kRate, false);
    for (int i = 0; i < 60; ++i)
    {
        scope.sine(100.0, 0.5, kPerPoll);
        s.poll(scope.view(), kRate, false);
    }
}

bool allFiniteInRange(const std::array<float, kSpectrumColumnCount>& c)
{
    for (const float v : c)
        if (!std::isfinite(v) || v < 0.0f || v > 1.0f)
            return false;
    return true;
}

} // namespace

TEST(SpectrumColumns, ToneAt100HzTopsColumn3AndLeavesFarColumnsDark)
{
    FakeScope scope;
    ScopeSpectrum s;
    settleOnTone(scope, s);
    EXPECT_FLOAT_EQ(s.columnLevels[3], 1.0f) << "102.7 Hz, from the long transform";
    const auto levels = spectrumColumnLevels(s.longTransform, s.shortTransform, kRate);
    const double top = *std::max_element(levels.begin(), levels.end());
    EXPECT_DOUBLE_EQ(top, levels[3]);
    int dark = 0;
    for (int j = 0; j < kSpectrumColumnCount; ++j)
        if (levels[static_cast<std::size_t>(j)] <= top - 30.0)
        {
            EXPECT_EQ(s.columnLevels[static_cast<std::size_t>(j)], 0.0f) << "column " << j;
            ++dark;
        }
    EXPECT_GE(dark, 9) << "every column from 500 Hz up lies far below the tone";
    for (int j = 7; j < kSpectrumColumnCount; ++j)
        EXPECT_EQ(s.columnLevels[static_cast<std::size_t>(j)], 0.0f) << "column " << j;
    // The magnitudes are peak amplitudes: the hann window's coherent gain halves the 0.5 tone.
    const double bin = 100.0 / (kRate / kLongTransform);
    EXPECT_NEAR(s.longTransform.magnitudes[static_cast<std::size_t>(std::lround(bin))], 0.25, 0.06);
}

TEST(SpectrumColumns, LongTransformServesColumns0To5AndShortOneTheRest)
{
    WindowedTransform longT(kLongTransform), shortT(kShortTransform);
    std::fill(longT.magnitudes.begin(), longT.magnitudes.end(), 0.0);
    std::fill(shortT.magnitudes.begin(), shortT.magnitudes.end(), 1e-3);
    auto levels = spectrumColumnLevels(longT, shortT, kRate);
    for (int j = 0; j < kSpectrumColumnCount; ++j)
        EXPECT_EQ(levels[static_cast<std::size_t>(j)] > -100.0, j >= 6) << "column " << j;

    // Column 14's band reaches beyond the short transform's last bin: it reads up to bin 1024.
    std::fill(shortT.magnitudes.begin(), shortT.magnitudes.end(), 0.0);
    shortT.magnitudes[1024] = 1.0;
    levels = spectrumColumnLevels(longT, shortT, kRate);
    EXPECT_GT(levels[14], -1.0);
    EXPECT_LT(levels[13], -100.0);
}

TEST(SpectrumColumns, SilenceStopsTheTransformsAfterTenPollsAndTheColumnsFallIn44Frames)
{
    FakeScope scope;
    ScopeSpectrum s;
    settleOnTone(scope, s);
    ASSERT_FLOAT_EQ(s.columnLevels[3], 1.0f);
    // No audio runs: no new samples, the history keeps the tone.
    for (int i = 1; i <= 9; ++i)
    {
        s.poll(scope.view(), kRate, false);
        EXPECT_FLOAT_EQ(s.columnLevels[3], 1.0f) << "silent poll " << i << " still transforms";
    }
    EXPECT_EQ(s.silentPolls, 9);
    int frames = 0;
    while (s.columnLevels[3] > 0.0f && frames < 100)
    {
        s.poll(scope.view(), kRate, false);
        ++frames;
    }
    EXPECT_EQ(frames, 44);
    for (const float c : s.columnLevels)
        EXPECT_EQ(c, 0.0f);

    // Sound again starts at once.
    scope.sine(100.0, 0.5, kPerPoll);
    s.poll(scope.view(), kRate, false);
    EXPECT_EQ(s.silentPolls, 0);
    EXPECT_GT(s.columnLevels[3], 0.5f);
}

TEST(SpectrumColumns, BypassLetsTheColumnsFallAt012PerFrame)
{
    FakeScope scope;
    ScopeSpectrum s;
    settleOnTone(scope, s);
    for (int i = 0; i < 5; ++i)
    {
        const float before = s.columnLevels[3];
        scope.sine(100.0, 0.5, kPerPoll);
        s.poll(scope.view(), kRate, true);
        EXPECT_NEAR(s.columnLevels[3], before * 0.88f, 1e-6f);
    }
}

TEST(SpectrumColumns, BrokenFeedsLeaveFiniteColumns)
{
    struct Case
    {
        const char* name;
        std::uint32_t start;  // the count before the tone
        std::uint32_t jump;   // added to the count before the poll under test
        std::int32_t size;    // the ring's length as the view gives it
        double rate;
        bool nanBlock;
        int takes;            // new samples the poll under test takes
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] {
        { "count crossing 2^32", 0xFFFFFFFFu - 96800u, 0, 2048, kRate, false, kPerPoll },
        { "jump beyond the ring", 0, 100000, 2048, kRate, false, 2048 },
        { "ring of size 0", 0, 0, 0, kRate, false, 0 },
        { "negative ring size", 0, 0, -5, kRate, false, 0 },
        { "sample rate 0", 0, 0, 2048, 0.0, false, kPerPoll },
        { "sample rate NaN", 0, 0, 2048, nan, false, kPerPoll },
        { "negative sample rate", 0, 0, 2048, -48000.0, false, kPerPoll },
        { "NaN block", 0, 0, 2048, kRate, true, kPerPoll },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeScope scope;
        scope.startAt(c.start);
        ScopeSpectrum s;
        settleOnTone(scope, s);
        if (c.jump != 0)
            scope.startAt(scope.written.load() + c.jump);
        if (c.nanBlock)
            for (int i = 0; i < kPerPoll; ++i)
                scope.push(std::numeric_limits<float>::quiet_NaN());
        else
            scope.sine(100.0, 0.5, kPerPoll);
        ScopeRingView view = scope.view();
        view.size = c.size;
        // Long enough for columns that stop being computed to fall all the way.
        for (int frame = 0; frame < 60; ++frame)
        {
            s.poll(view, c.rate, false);
            if (frame == 0)
            {
                EXPECT_EQ(s.scopeSamples, c.takes);
            }
            ASSERT_TRUE(allFiniteInRange(s.columnLevels)) << "frame " << frame;
            scope.sine(100.0, 0.5, kPerPoll);
        }
        for (const float v : s.scopeHistory)
            ASSERT_TRUE(std::isfinite(v));
        if (c.size > 0 && std::isfinite(c.rate) && c.rate > 0.0)
            EXPECT_FLOAT_EQ(s.columnLevels[3], 1.0f) << "the tone shows again";
        else
            EXPECT_EQ(s.columnLevels[3], 0.0f) << "no spectrum: the columns fell away";
    }
}

TEST(SpectrumColumns, APollAllocatesNothing)
{
    FakeScope scope;
    ScopeSpectrum s;
    settleOnTone(scope, s);
    scope.sine(100.0, 0.5, kPerPoll);
    const testsupport::AllocationScope allocations;
    s.poll(scope.view(), kRate, false);
    EXPECT_EQ(allocations.count(), 0);
}
