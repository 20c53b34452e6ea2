// Frame sizes and schedule, band grid, scaled spectra, band values and the running peak of the
// follow analysis; block-size invariance, reset and bad input.
#include "motion/SpectrumAnalysis.h"
#include "motion/FollowTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using ravelstrike::FollowReport;
using ravelstrike::SpectrumAnalysis;
using namespace followtest;

namespace {

// One row of the rate table: the sample rate in Hz and the frame and hop lengths it must give, in
// samples.
struct SizeCase { double rate; int shortSize, shortHop, longSize, longHop; };

// Compares with exact equality, floats included, since both analyses must have done the same
// arithmetic in the same order. The frame counter is left out; the block-size test compares it
// separately.
void expectSameReport(const FollowReport& a, const FollowReport& b)
{
    EXPECT_EQ(a.trackCount, b.trackCount);
    EXPECT_EQ(a.trackId, b.trackId);
    EXPECT_EQ(a.trackHz, b.trackHz);
    EXPECT_EQ(a.trackWidth, b.trackWidth);
    EXPECT_EQ(a.trackLevel, b.trackLevel);
    EXPECT_EQ(a.trackPresence, b.trackPresence);
    EXPECT_EQ(a.trackAttack, b.trackAttack);
    EXPECT_EQ(a.trackOnsetCount, b.trackOnsetCount);
    EXPECT_EQ(a.trackOnsetStrength, b.trackOnsetStrength);
    EXPECT_EQ(a.targetOnsetCount, b.targetOnsetCount);
    EXPECT_EQ(a.targetOnsetStrength, b.targetOnsetStrength);
    EXPECT_EQ(a.boundTrackId, b.boundTrackId);
    EXPECT_EQ(a.manualFollow, b.manualFollow);
    EXPECT_EQ(a.shiftOctaves, b.shiftOctaves);
    EXPECT_EQ(a.trackSeen, b.trackSeen);
}

// A voice at 220 Hz with harmonics and a bound, following target, plus a high partial.
double busySignal(int64_t n)
{
    // At 48 kHz the gate holds full level for 18000 samples (0.375 s), then a tenth of it, 20 dB
    // lower, for 6000 samples (0.125 s). The sound therefore rises again every half second and
    // gives the onset detectors something to fire on.
    return tones({ { 220.0, 0.3 }, { 440.0, 0.15 }, { 660.0, 0.1 }, { 3100.0, 0.2 } }, n, 48000.0)
         * (n % 24000 < 18000 ? 1.0 : 0.1);
}

// Targets 0 and 1 sit on partials of busySignal, at 220 and 3100 Hz, while 1000 and 500 Hz fall
// between its partials. Target 3 has 0 dB, so the set also holds a target that is off.
Targets busyTargets()
{
    Targets t;
    t.focus = { 220.0f, 3100.0f, 1000.0f, 500.0f };
    t.width = { 1.0f, 1.0f, 0.5f, 2.0f };
    t.db = { 6.0f, -6.0f, 3.0f, 0.0f };
    return t;
}

} // namespace

TEST(SpectrumAnalysis, FrameSizesFollowTheRate)
{
    SpectrumAnalysis fresh;
    EXPECT_EQ(fresh.shortSize(), 1024);
    EXPECT_EQ(fresh.shortHop(), 256);
    EXPECT_EQ(fresh.longSize(), 4096);
    EXPECT_EQ(fresh.longHop(), 1024); // until prepared

    // Sizes double with the rate so that a frame covers about the same time: 4096 samples at 48
    // kHz and 16384 at 192 kHz are both about 85 ms. 50 kHz still uses the smaller set. The long
    // hop is an eighth of the long frame, the short hop a quarter of the short one.
    const SizeCase cases[] = {
        { 44100.0, 1024, 256, 4096, 512 },   { 48000.0, 1024, 256, 4096, 512 },
        { 50000.0, 1024, 256, 4096, 512 },   { 88200.0, 2048, 512, 8192, 1024 },
        { 96000.0, 2048, 512, 8192, 1024 },  { 192000.0, 4096, 1024, 16384, 2048 },
    };
    for (const SizeCase& c : cases)
    {
        SpectrumAnalysis a;
        EXPECT_TRUE(a.prepare(c.rate));
        EXPECT_EQ(a.shortSize(), c.shortSize) << c.rate;
        EXPECT_EQ(a.shortHop(), c.shortHop) << c.rate;
        EXPECT_EQ(a.longSize(), c.longSize) << c.rate;
        EXPECT_EQ(a.longHop(), c.longHop) << c.rate;
        EXPECT_EQ(a.ringSize(), c.longSize) << c.rate;
        // Both countdowns start at a full hop, so the first frame comes after one whole hop and
        // not on the first sample.
        EXPECT_EQ(a.samplesToShortFrame(), c.shortHop);
        EXPECT_EQ(a.samplesToLongFrame(), c.longHop);
    }
}

TEST(SpectrumAnalysis, RefusesRatesThatAreNotPositive)
{
    for (double rate : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity() })
    {
        SpectrumAnalysis a;
        EXPECT_FALSE(a.prepare(rate));
        // A refused rate still leaves a usable 48 kHz set-up: the long hop is 512 here, not the
        // 1024 of an analysis on which prepare was not called.
        EXPECT_EQ(a.sampleRate(), 48000.0);
        EXPECT_EQ(a.longHop(), 512);
    }
}

TEST(SpectrumAnalysis, FramesFallOnAFixedSampleGrid)
{
    SpectrumAnalysis a;
    a.prepare(48000.0);
    std::vector<float> silence(1000, 0.0f);
    a.process(silence.data(), nullptr, 1000);
    // 1000 samples hold one long hop of 512 with 488 left over, and three short hops of 256 with
    // 232 left over. The countdowns are what remains to the next frame, 24 in both cases.
    EXPECT_EQ(a.longFramesSinceReset(), 1);
    EXPECT_EQ(a.samplesToShortFrame(), 256 - 232);
    EXPECT_EQ(a.samplesToLongFrame(), 512 - 488);

    // Sample by sample: short frames after 256, 512 and 768 samples, the long one after 512.
    a.reset();
    std::vector<int> shortFrames, longFrames;
    for (int i = 1; i <= 1000; ++i)
    {
        const int64_t before = a.longFramesSinceReset();
        a.process(silence.data(), nullptr, 1);
        // The countdown is reloaded to a full hop when a frame is taken. With one-sample blocks,
        // seeing the full value after a call therefore means that this very sample completed a
        // frame.
        if (a.samplesToShortFrame() == a.shortHop())
            shortFrames.push_back(i);
        if (a.longFramesSinceReset() != before)
            longFrames.push_back(i);
    }
    EXPECT_EQ(shortFrames, (std::vector<int> { 256, 512, 768 }));
    EXPECT_EQ(longFrames, (std::vector<int> { 512 }));
    EXPECT_EQ(a.samplesToShortFrame(), 24);
    EXPECT_EQ(a.samplesToLongFrame(), 24);

    a.process(silence.data(), nullptr, 0); // nothing happens for n < 1
    a.process(silence.data(), nullptr, -5);
    EXPECT_EQ(a.samplesToShortFrame(), 24);
}

TEST(SpectrumAnalysis, BandGridCoversTheFieldWithAtLeastOneBinPerBand)
{
    SpectrumAnalysis a;
    // The centres fit 20·10^(3(b + 0.5)/228) Hz: three decades from 20 Hz cut into 228 equal
    // steps, with the centre half a step in. Band 0 gives 20.30 Hz and band 227 about 19.7 kHz.
    EXPECT_NEAR(a.bandCentreHz(0), 20.30, 0.01);
    EXPECT_NEAR(a.bandCentreHz(227), 19700.0, 5.0);
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        a.prepare(rate);
        for (int b = 0; b < SpectrumAnalysis::kBands; ++b)
        {
            // Low bands are far narrower than a bin: at 48 kHz bins lie 11.7 Hz apart, while band
            // 0 is about 0.6 Hz wide. Their ranges must be widened to hold a bin, and may not
            // reach down to the DC bin 0.
            EXPECT_GE(a.bandLowBin(b), 1) << rate << " band " << b;
            EXPECT_GT(a.bandHighBin(b), a.bandLowBin(b)) << rate << " band " << b;
            EXPECT_LE(a.bandHighBin(b), a.longSize() / 2);
        }
    }
}

TEST(SpectrumAnalysis, BandsAboveNyquistAreEmptyAndMeasureNothing)
{
    SpectrumAnalysis a;
    a.prepare(22050.0);
    Driver d { a };
    d.run([](int64_t n) { return tones({ { 1000.0, 0.5 } }, n, 22050.0); }, 0.5);
    // Band 227 (19.7 kHz) lies above the 11 kHz Nyquist: an empty range, and no level there.
    EXPECT_GT(a.bandLowBin(227), a.bandHighBin(227));
    EXPECT_EQ(a.bandValue(227), 0.0);
    // Above Nyquist a measurement reports zero flux and the −240 dB floor, so an onset detector
    // fed with it sees neither a rise nor a level.
    const SpectrumAnalysis::BandMeasure above = a.measureBand(15000.0, 1.0);
    EXPECT_EQ(above.fluxDb, 0.0);
    EXPECT_EQ(above.levelDb, -240.0);
    // A centre this large does not fit an integer bin index, so it has to be limited before it is
    // converted.
    const SpectrumAnalysis::BandMeasure huge = a.measureBand(1e300, 1.0);
    EXPECT_EQ(huge.levelDb, -240.0);
    // The same call on the tone itself shows that the floor values above come from the frequency
    // and not from an analysis that measured nothing.
    const SpectrumAnalysis::BandMeasure tone = a.measureBand(1000.0, 1.0);
    EXPECT_GT(tone.levelDb, -30.0);
}

TEST(SpectrumAnalysis, UnitSineHasUnitPowerOnItsBin)
{
    SpectrumAnalysis a;
    a.prepare(48000.0);
    Driver d { a };
    // Bin 40 of 4096 and bin 10 of 1024 are both 468.75 Hz. Placing the tone exactly on a bin in
    // both frames avoids the level loss between bins, so unit amplitude must read as unit power.
    const double hz = 40.0 * 48000.0 / 4096.0; // bin 40 of the long frame, bin 10 of the short one
    // 0.2 s is 9600 samples, more than twice the long frame, so no part of the frame still holds
    // the zeros from before the start.
    d.run([hz](int64_t n) { return tones({ { hz, 1.0 } }, n, 48000.0); }, 0.2);
    EXPECT_NEAR(a.longSpectrum()[40], 1.0, 1e-6);
    EXPECT_NEAR(a.shortSpectrum()[10], 1.0, 1e-6);
    // With the tone centred on a bin, the window spreads it over close neighbours only; five bins
    // away next to nothing may remain.
    EXPECT_LT(a.longSpectrum()[45], 1e-12);
}

TEST(SpectrumAnalysis, MonoInputIsAnalysedAtFullLevel)
{
    SpectrumAnalysis mono, stereo;
    mono.prepare(48000.0);
    stereo.prepare(48000.0);
    std::vector<float> x(4096);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(0.5 * std::sin(0.05 * static_cast<double>(i)));
    // A null right channel must count as a copy of the left one. Treating it as silence would
    // lower the level and break the exact match with the stereo run. 4096 samples fill one long
    // frame completely.
    mono.process(x.data(), nullptr, 4096);
    stereo.process(x.data(), x.data(), 4096);
    EXPECT_EQ(mono.longSpectrum(), stereo.longSpectrum());
    EXPECT_EQ(mono.shortSpectrum(), stereo.shortSpectrum());
}

TEST(SpectrumAnalysis, SilenceLetsTheRunningPeakFallAndGivesNoBandValues)
{
    SpectrumAnalysis a;
    a.prepare(48000.0);
    EXPECT_EQ(a.runningPeakDb(), -200.0);
    Driver d { a };
    d.run([](int64_t) { return 0.0; }, 1.0);
    const double dt = 512.0 / 48000.0;
    EXPECT_EQ(a.runningPeakDb(), -200.0); // every frame's maximum starts from −200 dB
    for (int b = 0; b < SpectrumAnalysis::kBands; ++b)
        ASSERT_EQ(a.bandValue(b), 0.0);

    // A quiet tone sets the peak; silence then lowers it by 8 dB per second.
    d.run([](int64_t n) { return tones({ { 1000.0, 1e-4 } }, n, 48000.0); }, 0.5);
    // Amplitude 1e-4 is about −80 dB, well above the −95 dB checked here. At 8 dB per second, two
    // seconds of silence take the peak down to about −96 dB, just past that mark.
    const double peak = a.runningPeakDb();
    EXPECT_GT(peak, -95.0);
    EXPECT_GT(a.bandValue(128), 0.0); // the tone's band
    d.run([](int64_t) { return 0.0; }, 2.0);
    // The fall happens in steps, one per long frame, so the tolerance is one step: 8 · 512 /
    // 48000, about 0.085 dB.
    EXPECT_NEAR(a.runningPeakDb(), peak - 8.0 * 2.0, 8.0 * dt);
    EXPECT_LE(a.runningPeakDb(), -95.0);
    for (int b = 0; b < SpectrumAnalysis::kBands; ++b)
        ASSERT_EQ(a.bandValue(b), 0.0);
}

TEST(SpectrumAnalysis, NonFiniteInputCountsAsSilence)
{
    SpectrumAnalysis a;
    a.prepare(48000.0);
    Driver d { a };
    d.targets = busyTargets();
    // Smoothed values feed back into themselves, so a single NaN that got in would stay. The test
    // mixes bad samples in throughout and then looks at the spectrum, the bands, the running peak
    // and the follow shifts.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    d.run([nan](int64_t n) {
        if (n % 7 == 0)
            return nan;
        // Samples divisible by both 7 and 11 have already returned NaN above. Together 17 of 77
        // samples, about 22 %, are not finite.
        if (n % 11 == 0)
            return static_cast<double>(std::numeric_limits<float>::infinity());
        return busySignal(n);
    }, 2.0);
    EXPECT_TRUE(std::isfinite(a.runningPeakDb()));
    for (int b = 0; b < SpectrumAnalysis::kBands; ++b)
    {
        ASSERT_TRUE(std::isfinite(a.bandValue(b)));
        ASSERT_TRUE(std::isfinite(a.bandSalience(b)));
    }
    for (double p : a.longSpectrum())
        ASSERT_TRUE(std::isfinite(p));
    for (int t = 0; t < 4; ++t)
        EXPECT_TRUE(std::isfinite(a.followShift(t)));
    // Counting bad samples as silence must leave enough of the voice for peaks to be found; finite
    // results alone would also come from an analysis that had gone quiet.
    EXPECT_GT(a.tracks().count(), 0);
}

TEST(SpectrumAnalysis, BlockSizeDoesNotChangeTheResult)
{
    // One analysis gets blocks of up to 512 samples, the other gets the same samples in random
    // pieces. Frames must depend on sample positions alone, so every result compared below has to
    // be identical and not merely close.
    SpectrumAnalysis whole, cut;
    whole.prepare(48000.0);
    cut.prepare(48000.0);
    const Targets targets = busyTargets();
    const int total = 48000 * 3;
    std::vector<float> x(static_cast<size_t>(total));
    for (int i = 0; i < total; ++i)
        x[static_cast<size_t>(i)] = static_cast<float>(busySignal(i));

    // A fixed seed keeps the cuts the same from run to run. A drawn size may exceed 512; it is
    // then cut to what is left of the chunk, which gives some undivided chunks too.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> sizes(1, 700);
    // Both see the same target inputs at the same samples: setTargets on a 512 grid.
    int pos = 0;
    while (pos < total)
    {
        const int n = std::min(512, total - pos);
        whole.setTargets(targets.focus, targets.width, targets.db, targets.noFollow, targets.held, true, 120.0);
        cut.setTargets(targets.focus, targets.width, targets.db, targets.noFollow, targets.held, true, 120.0);
        whole.process(x.data() + pos, nullptr, n);
        int done = 0;
        while (done < n)
        {
            const int m = std::min(sizes(rng), n - done);
            cut.process(x.data() + pos + done, nullptr, m);
            done += m;
        }
        pos += n;
    }
    expectSameReport(report(whole), report(cut));
    EXPECT_EQ(report(whole).frameCounter, report(cut).frameCounter);
    EXPECT_EQ(whole.longSpectrum(), cut.longSpectrum());
    EXPECT_EQ(whole.runningPeakDb(), cut.runningPeakDb());
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(whole.followShift(t), cut.followShift(t));
    // Two analyses that found nothing would also agree, so the run must have produced a track and
    // bound target 0 to one.
    EXPECT_GT(report(whole).trackCount, 0);
    EXPECT_NE(report(whole).boundTrackId[0], 0);
}

TEST(SpectrumAnalysis, ResetBehavesLikeAFreshAnalysis)
{
    SpectrumAnalysis used, fresh;
    used.prepare(48000.0);
    fresh.prepare(48000.0);
    Driver first { used };
    first.targets = busyTargets();
    // The first material differs from what follows, so anything reset leaves behind (spectra,
    // tracks, shifts, onset counts) would show as a difference from the fresh analysis.
    first.run([](int64_t n) { return tones({ { 700.0, 0.4 }, { 90.0, 0.4 } }, n, 48000.0); }, 2.0);
    ASSERT_GT(used.tracks().count(), 0);

    used.reset();
    EXPECT_EQ(report(used).trackCount, 0);
    EXPECT_EQ(report(used).targetOnsetCount, (std::array<int32_t, 4> {}));
    // Track ids start again at 1. Without that, the ids in the two reports would differ even if
    // the tracks were otherwise equal.
    EXPECT_EQ(used.tracks().nextTrackId(), 1);

    Driver again { used }, other { fresh };
    again.targets = other.targets = busyTargets();
    again.run(busySignal, 2.0);
    other.run(busySignal, 2.0);
    expectSameReport(report(used), report(fresh));
    EXPECT_EQ(used.longSpectrum(), fresh.longSpectrum());
    EXPECT_EQ(used.runningPeakDb(), fresh.runningPeakDb());
}

TEST(SpectrumAnalysis, OnsetSpacingIsAThirtySecondNote)
{
    SpectrumAnalysis a;
    const Targets t;
    // A thirty-second note is an eighth of a beat, 60 / bpm / 8 seconds: 0.125 s at 60 BPM and
    // 0.03125 s at 240. Tempos of 0 and 1 BPM are not used and give the spacing of 120 BPM.
    const std::pair<double, double> cases[] = { { 120.0, 0.0625 }, { 60.0, 0.125 }, { 1.0, 0.0625 },
                                                { 0.0, 0.0625 }, { 240.0, 0.03125 } };
    for (const auto& c : cases)
    {
        // The analysis has not been prepared here: the spacing follows from the tempo passed to
        // setTargets and needs neither a rate nor a frame.
        a.setTargets(t.focus, t.width, t.db, t.noFollow, t.held, true, c.first);
        EXPECT_DOUBLE_EQ(a.minOnsetSpacing(), c.second) << c.first << " bpm";
    }
}

TEST(SpectrumAnalysis, TargetOnsetsFireOnceAndReArm)
{
    SpectrumAnalysis a;
    a.prepare(48000.0);
    Driver d { a };
    d.targets.db = { 6.0f, 0.0f, 0.0f, 0.0f };
    d.targets.focus[0] = 1000.0f;
    // Without following, the measured band stays at 1000 Hz, so the counts depend on the gated
    // tone alone and not on where the target has moved.
    d.targets.follow = false;
    const auto burst = [](int64_t n) { return tones({ { 1000.0, 0.5 } }, n, 48000.0); };
    const auto silence = [](int64_t) { return 0.0; };

    // The silent lead-in gives the burst something to rise from, and shows that silence by itself
    // does not fire.
    d.run(silence, 0.3);
    EXPECT_EQ(report(a).targetOnsetCount[0], 0);
    d.run(burst, 0.6); // a steady tone: one onset, however long it lasts
    EXPECT_EQ(report(a).targetOnsetCount[0], 1);
    EXPECT_GE(report(a).targetOnsetStrength[0], 0.2f);
    EXPECT_LE(report(a).targetOnsetStrength[0], 1.0f);
    EXPECT_EQ(a.targetOnset(0).count, 1);
    // The end of a tone is a fall in level, which must not count as an onset.
    d.run(silence, 0.3);
    EXPECT_EQ(report(a).targetOnsetCount[0], 1);
    d.run(burst, 0.3); // re-armed during the steady part and the silence
    EXPECT_EQ(report(a).targetOnsetCount[0], 2);

    // A target that is off never fires and stays armed.
    EXPECT_EQ(a.targetOnset(1).count, 0);
    EXPECT_TRUE(a.targetOnset(1).armed);
}
