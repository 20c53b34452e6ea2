// The drive chain's processing measured on its output: latency, the final soft clip, defended
// bands, the zone route, the dynamic drive, non-finite input, piece-size independence, allocation.
#include "support/AllocationCounter.h"
#include "ChainRig.h"

#include "engine/DriveChain.h"
#include "engine/EngineConfig.h"
#include "engine/LaneBank.h"
#include "stages/TypeMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace chainrig;

TEST(DriveChainProcess, AnImpulseLeavesEighteenSamplesLateWithOversamplingOnAndOff)
{
    Rig rig;
    // Plain stages (library and product), a voice lane, an amp lane, a wire lane; a mangle lane's
    // filters move its peak by a sample, but it starts at the same place.
    for (int stageType : { 0, 12, 40, 77, 80, 90, kWire })
        for (bool off : { false, true })
        {
            // Some curves are biased (their output at 0 is not 0): take the silent output away.
            DriveChain& chain = rig.configure(stageType, 1, off);
            // The reset after this run gives the impulse run the same starting state, so
            // subtracting the two leaves just the response to the impulse. At 0.01 the impulse is
            // small enough to stay near the linear part of the curves.
            const std::vector<float> silent = run(chain, std::vector<float>(256, 0.0f));
            chain.reset();
            std::vector<float> y = run(chain, impulse(256, 0.01f));
            for (std::size_t i = 0; i < y.size(); ++i)
                y[i] -= silent[i];
            if (stageType != 90)
            {
                EXPECT_EQ(peakIndex(y), 18) << "stage type " << stageType << (off ? " off" : " on");
            }
            // With oversampling off nothing may arrive before sample 18, which also covers type
            // 90. With it on, the filters spread the impulse around its peak, so early samples
            // need not be zero.
            if (off)
            {
                for (int i = 0; i < 18; ++i)
                    EXPECT_LT(std::fabs(y[static_cast<std::size_t>(i)]), 1e-9f) << stageType << " at " << i;
                EXPECT_GT(std::fabs(y[18]), 1e-4f) << stageType;
            }
        }
}

TEST(DriveChainProcess, TheSoftClipBoundsTheOutputAtTwo)
{
    Rig rig;
    DriveChain& chain = rig.configure(kWire, 1, true);
    // The wire path is linear: measure its gain at the impulse's output sample first.
    const double g = run(chain, impulse(32, 0.01f))[18] / 0.01;
    ASSERT_GT(g, 0.9);
    struct Case { double before, after, tolerance; };
    // Up to 1 the clip changes nothing; above it the curve is 1 + tanh(x - 1), so 1.5 gives 1 +
    // tanh(0.5) = 1.4621. At 6.5 the formula alone would give 1.99997, and the zero tolerance
    // demands that the limit of 2 is reached outright.
    const Case cases[] { { 1.0, 1.0, 1e-6 }, { 0.5, 0.5, 1e-6 }, { 1.5, 1.4621, 1e-4 }, { 3.0, 1.0 + std::tanh(2.0), 1e-4 },
                         { 6.5, 2.0, 0.0 }, { 1e6, 2.0, 0.0 } };
    for (const Case& c : cases)
        for (double sign : { 1.0, -1.0 })
        {
            // Every level starts from a fresh reset, so filter tails from a huge impulse such as
            // 1e6 cannot leak into the next case.
            chain.reset();
            const std::vector<float> y = run(chain, impulse(32, static_cast<float>(sign * c.before / g)));
            EXPECT_NEAR(y[18], sign * c.after, c.tolerance) << c.before;
            for (float v : y)
                EXPECT_LE(std::fabs(v), 2.0f);
        }
}

TEST(DriveChainProcess, NonFiniteInputGivesZeroAndTheChainRecovers)
{
    Rig rig;
    // Type 0 runs as a stage and type 80 through an amp lane, so both main routes have to recover.
    for (int stageType : { 0, 80 })
        for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            DriveChain& chain = rig.configure(stageType, 2);
            chain.driveTargetDb = 24.0;
            chain.targets[0] = { 500.0, 1.0, -12.0 };
            chain.targets[1] = { 3000.0, 1.0, 9.0 };
            chain.reset();
            std::vector<float> first = sine(512, 440.0, 0.3);
            // With the delay of 18 samples the bad input would come out at sample 118. From there
            // the rest of the piece is silent, which samples 140 and 511 stand for.
            first[100] = bad;
            const std::vector<float> y = run(chain, first, 512);
            for (float v : y)
                ASSERT_TRUE(std::isfinite(v));
            EXPECT_FALSE(chain.resetPending);
            EXPECT_EQ(chain.sampleCounter, 0); // the chain was reset at the end of the piece
            EXPECT_EQ(y[140], 0.0f);
            EXPECT_EQ(y[511], 0.0f);

            // Recovered: the next piece sounds exactly as from a fresh reset.
            const std::vector<float> next = sine(1024, 440.0, 0.3);
            // The second run follows a reset and must give identical samples, so no filter,
            // envelope or glide may remember anything of the bad piece.
            const std::vector<float> afterNan = run(chain, next, 1024);
            chain.reset();
            EXPECT_EQ(afterNan, run(chain, next, 1024)) << stageType;
            // Guards against two silent runs comparing equal. Two samples are added because one
            // alone could fall on a zero crossing; a period of 440 Hz is about 109 samples, so 10
            // apart they cannot both be near zero.
            EXPECT_GT(std::fabs(afterNan[500]) + std::fabs(afterNan[510]), 0.01f);
        }
}

TEST(DriveChainProcess, TheOutputDoesNotDependOnThePieceSizes)
{
    Rig rig;
    for (bool off : { false, true })
    {
        // BRUTAL, a zone type on target 1, a defending target and the EQ boost are all active
        // together, so each of them has to carry its state across calls.
        DriveChain& chain = rig.configure(1, 2, off, { -1, 5, -1, -1 });
        chain.driveTargetDb = 30.0;
        chain.targets[0] = { 400.0, 1.0, -9.0 };
        chain.targets[1] = { 2000.0, 1.0, 9.0 };
        chain.eqBoostAmount = 1.0;
        chain.reset();
        const std::vector<float> x = sine(2000, 220.0, 0.5);
        const std::vector<float> whole = run(chain, x, 2000);
        chain.reset();
        std::vector<float> l = x, r = x;
        std::size_t at = 0;
        // The sizes include empty pieces, one exact control step of 16 samples, and others that
        // stop in the middle of a step, so the step has to be counted across calls. They add up to
        // 1312; the call after the loop processes the remaining 688.
        for (int piece : { 0, 1, 7, 16, 33, 0, 250, 5, 1000 })
        {
            chain.process(l.data() + at, r.data() + at, piece);
            at += static_cast<std::size_t>(piece);
        }
        chain.process(l.data() + at, r.data() + at, static_cast<int>(x.size() - at));
        // Exact equality is intended: the same operations in the same order must give the same
        // bits, however the signal was cut.
        EXPECT_EQ(whole, l) << (off ? "off" : "on");
    }
}

TEST(DriveChainProcess, ProcessingAllocatesNothing)
{
    Rig rig;
    struct Case { int stageType, character; bool off; std::array<int, 4> zones; };
    const Case cases[] { { 0, 1, false, { -1, -1, -1, -1 } }, { 0, 2, true, { -1, -1, -1, -1 } },
                         { 80, 2, false, { -1, -1, -1, -1 } }, { 40, 0, false, { -1, 86, -1, -1 } },
                         { 90, 2, true, { 80, -1, -1, -1 } } };
    auto feed = std::make_unique<ScopeFeed>();
    // With a scope connected, its feed is part of what must not allocate.
    rig.chain->scope = feed.get();
    for (const Case& c : cases)
    {
        DriveChain& chain = rig.configure(c.stageType, c.character, c.off, c.zones);
        chain.driveTargetDb = 24.0;
        chain.targets[0] = { 300.0, 1.0, -9.0 };
        chain.targets[1] = { 1500.0, 1.0, 9.0 };
        chain.eqBoostAmount = 1.0;
        chain.reset();
        std::vector<float> l = sine(512, 330.0, 0.5), r = l;
        // Sample 300 lies in the third piece of 128, so the four calls cover two ordinary pieces,
        // one that ends in a reset and one after it.
        l[300] = std::numeric_limits<float>::quiet_NaN(); // the reset after a non-finite piece too
        feed->request(1 << 20);
        // Everything that may allocate, such as the configuration, the reset and the test's own
        // buffers, is finished before the count is read.
        const long before = testsupport::allocationCount();
        for (int p = 0; p < 4; ++p)
            chain.process(l.data() + 128 * p, r.data() + 128 * p, 128);
        EXPECT_EQ(testsupport::allocationCount(), before) << c.stageType;
    }
    // The chain keeps a plain pointer, and the feed is destroyed before the rig because it was
    // created after it, so the pointer is cleared first.
    rig.chain->scope = nullptr;
}

TEST(DriveChainProcess, ADefendedBandPassesCleanWhileTheRestDistorts)
{
    Rig rig;
    const int hot = kerv::ravelstrike::characterStageType(1);
    // Whole periods of both tones in the analysed stretch.
    constexpr std::size_t from = 2048, n = 12288;
    for (int character : { 1, 2 })
        for (bool off : { false, true })
        {
            // Measures everything except the tone itself. A gain of 0 dB leaves the target neutral
            // and serves as the undefended reference.
            auto restDb = [&](double hz, double defendDb) {
                DriveChain& chain = rig.configure(hot, character, off);
                chain.driveTargetDb = 30.0;
                chain.targets[2] = { 3000.0, 1.0, defendDb };
                chain.reset();
                return split(run(chain, sine(static_cast<int>(from + n), hz, 0.3)), from, n, hz).restDb();
            };
            const double inBandDistorted = restDb(3000.0, 0.0), inBandDefended = restDb(3000.0, -18.0);
            // 187.5 Hz lies four octaves below the target's centre, well outside its width of one
            // octave, so defending must leave the distortion there within 3 dB.
            const double outsideDistorted = restDb(187.5, 0.0), outsideDefended = restDb(187.5, -18.0);
            SCOPED_TRACE(testing::Message() << "character " << character << (off ? " off" : " on"));
            EXPECT_GT(inBandDistorted, -25.0);
            EXPECT_LT(inBandDefended, inBandDistorted - 10.0);
            EXPECT_GT(outsideDefended, -15.0);
            EXPECT_NEAR(outsideDefended, outsideDistorted, 3.0);
        }
}

TEST(DriveChainProcess, TheZoneRouteShapesThroughTheTargetsOwnTypeAndKeepsTheDelay)
{
    Rig rig;
    const int hot = kerv::ravelstrike::characterStageType(1);
    // 1 kHz has a period of 48 samples at 48 kHz, so 9600 samples are 200 whole periods.
    constexpr std::size_t from = 2048, n = 9600;
    // The wire main path is linear, so what distorts is the zone lane: a stage of its own (no
    // lane registered for it) or a target type's zone lane.
    for (int zone : { hot, 85 })
        for (bool off : { false, true })
        {
            SCOPED_TRACE(testing::Message() << "zone type " << zone << (off ? " off" : " on"));
            auto restDb = [&](bool withZone) {
                DriveChain& chain = rig.configure(kWire, 1, off, { withZone ? zone : -1, -1, -1, -1 });
                chain.driveTargetDb = 36.0;
                chain.targets[0] = { 1000.0, 1.0, 9.0 };
                chain.reset();
                return split(run(chain, sine(static_cast<int>(from + n), 1000.0, 0.3)), from, n, 1000.0).restDb();
            };
            // This is the control measurement: without a zone type the same drive and target gain
            // stay linear, so the distortion in the next check can only come from the zone lane.
            EXPECT_LT(restDb(false), -60.0);
            EXPECT_GT(restDb(true), -30.0);

            DriveChain& chain = rig.configure(kWire, 1, off, { zone, -1, -1, -1 });
            chain.targets[0] = { 1000.0, 1.0, 9.0 };
            chain.reset();
            const std::vector<float> silent = run(chain, std::vector<float>(128, 0.0f));
            chain.reset();
            std::vector<float> y = run(chain, impulse(128, 1e-4f));
            for (std::size_t i = 0; i < y.size(); ++i)
                y[i] -= silent[i];
            // The zone path is added to the main path, so both need the same delay. A difference
            // would show as a shifted peak here and as comb filtering in the sound.
            EXPECT_EQ(peakIndex(y), 18);
        }
}

TEST(DriveChainProcess, ADefendingZoneTargetLeavesItsLaneOutAndFadesItOverTwentyMs)
{
    Rig rig;
    const std::vector<float> x = sine(3000, 700.0, 0.4);
    auto output = [&](std::array<int, 4> zones) {
        DriveChain& chain = rig.configure(1, 1, false, zones);
        chain.driveTargetDb = 24.0;
        chain.targets[1] = { 700.0, 1.0, -9.0 };
        chain.reset();
        return run(chain, x);
    };
    // The outputs must match exactly: a defending target with a type of its own behaves as if it
    // had none, because its lane starts off and is not mixed in.
    EXPECT_EQ(output({ -1, 85, -1, -1 }), output({ -1, -1, -1, -1 }));

    // An attacking zone target turned into a defending one fades out, then stops running.
    DriveChain& chain = rig.configure(kWire, 1, false, { -1, 85, -1, -1 });
    chain.targets[1] = { 700.0, 1.0, 9.0 };
    chain.reset();
    run(chain, x);
    ASSERT_TRUE(chain.zoneActive[1]);
    // The gain is changed without a reset, since reset would set the fade to its end at once and
    // there would be nothing to measure.
    chain.targets[1].gainDb = -9.0;
    std::vector<float> l(480, 0.1f), r = l;
    chain.process(l.data(), r.data(), 480);
    EXPECT_TRUE(chain.zoneActive[1]);
    // 480 of the 960 fade steps are done, so the fade stands at 0.5 and the lane still runs. The
    // second 480 bring it to 0, and only then may the lane stop.
    EXPECT_NEAR(chain.zoneFade[1], 0.5, 1e-9);
    // The buffers now hold the previous output, which does no harm here: the fade counts samples
    // and does not depend on the signal.
    chain.process(l.data(), r.data(), 480);
    EXPECT_FALSE(chain.zoneActive[1]);
}

TEST(DriveChainProcess, TheCharacterShapingColoursALinearLane)
{
    Rig rig;
    constexpr std::size_t from = 24000, n = 4800; // the dynamic drive has settled
    // Splitting the signal at h times the frequency treats that harmonic as the fundamental. The
    // two results are powers, hence 10 and not 20 in front of the logarithm.
    auto harmonicDb = [](const std::vector<float>& y, double hz, int h) {
        const Split f = split(y, from, n, hz), k = split(y, from, n, hz * h);
        return 10.0 * std::log10(k.fundamental / f.fundamental);
    };
    for (bool off : { false, true })
    {
        SCOPED_TRACE(off ? "off" : "on");
        const double a = 0.4;
        const std::vector<float> x = sine(static_cast<int>(from + n), 500.0, a);
        // GENTLE: s + s²/4 gives a second harmonic of a²/8 and no third (beyond what the dynamic
        // gains' ripple at twice the frequency makes of the tone).
        const std::vector<float> gentle = run(rig.configure(kWire, 0, off), x);
        // The second harmonic of a²/8 relative to the tone a is a/8: with a = 0.4 that is 0.05, or
        // about -26 dB.
        EXPECT_NEAR(harmonicDb(gentle, 500.0, 2), 20.0 * std::log10(a / 8.0), 1.0);
        EXPECT_LT(harmonicDb(gentle, 500.0, 3), -50.0);
        // NORMAL: the wire stays linear.
        EXPECT_LT(harmonicDb(run(rig.configure(kWire, 1, off), x), 500.0, 2), -80.0);
        // BRUTAL on a steady signal: driven 6 dB harder into the 0.6 ceiling, 6 dB back after it.
        const std::vector<float> brutal = run(rig.configure(kWire, 2, off), x);
        float peak = 0.0f;
        for (std::size_t i = from; i < from + n; ++i)
            peak = std::max(peak, std::fabs(brutal[i]));
        // The tone of 0.4 is doubled to 0.8, held near the ceiling of 0.6 and halved again, which
        // gives the peak of about 0.3.
        EXPECT_NEAR(peak, 0.3f, 0.03f);
        // A quiet one stays below the knee and passes unchanged.
        const std::vector<float> quiet = run(rig.configure(kWire, 2, off), sine(static_cast<int>(from + n), 500.0, 0.1));
        EXPECT_LT(harmonicDb(quiet, 500.0, 3), -50.0);
        EXPECT_LT(harmonicDb(brutal, 500.0, 3), -20.0);
    }
}

TEST(DriveChainProcess, TheDynamicDriveFollowsTransients)
{
    Rig rig;
    struct Case { int stageType, character; double steadyDb, transientDb; };
    // Steady: +6 dB at BRUTAL, 0 at GENTLE; a transient takes up to 12 dB off; a lane with a
    // dynamics weight of 0 (the voice lanes) and NORMAL keep 1.
    const Case cases[] { { 12, 2, 6.0, -6.0 }, { 12, 0, 0.0, -12.0 }, { 12, 1, 0.0, 0.0 },
                         { kerv::ravelstrike::characterStageType(0), 2, 0.0, 0.0 } };
    for (const Case& c : cases)
    {
        DriveChain& chain = rig.configure(c.stageType, c.character, true);
        // A steady tone, then a step 20 dB louder.
        std::vector<float> l = sine(24000, 440.0, 0.02), r = l;
        chain.process(l.data(), r.data(), 24000);
        EXPECT_NEAR(20.0 * std::log10(chain.dynGain), c.steadyDb, 0.6) << c.stageType << " " << c.character;
        double lowest = chain.dynGain;
        l = sine(2400, 440.0, 0.2);
        r = l;
        // The gain can only be read between calls, so the loud part is fed in pieces of 16
        // samples; one long call would hide the dip and show just the final value.
        for (int i = 0; i < 2400; i += 16)
        {
            chain.process(l.data() + i, r.data() + i, 16);
            lowest = std::min(lowest, chain.dynGain);
        }
        EXPECT_NEAR(20.0 * std::log10(lowest), c.transientDb, 1.0) << c.stageType << " " << c.character;
    }
}

TEST(DriveChainProcess, TheLevelCorrectionGlidesOverTwentyMilliseconds)
{
    Rig rig;
    DriveChain& chain = rig.configure(kWire, 1, true);
    std::vector<float> quiet = sine(4800, 1000.0, 0.1);
    const std::vector<float> before = run(chain, quiet);
    // Both fields are set by hand because this test bypasses applyTargetSettings, which keeps them
    // in step: 10^(6/20) = 10^0.3, about 1.995.
    chain.levelCorrectionDb = 6.0;
    chain.levelCorrectionTargetGain = std::pow(10.0, 0.3);
    auto gainOver = [&](int samples) {
        std::vector<float> x = sine(samples, 1000.0, 0.1);
        const std::vector<float> y = run(chain, x);
        float peak = 0.0f;
        // The last 48 samples are one full period of 1 kHz, so their peak gives the gain reached
        // at the end of the stretch, whatever the phase.
        for (std::size_t i = y.size() - 48; i < y.size(); ++i)
            peak = std::max(peak, std::fabs(y[i]));
        return 20.0 * std::log10(peak / 0.1);
    };
    const double early = gainOver(960);   // 20 ms: about 63 % of the way
    // After one time constant the expected value is 6 × 0.632 = 3.8 dB.
    EXPECT_NEAR(early, 6.0 * (1.0 - std::exp(-1.0)), 0.5);
    // The chain is not reset in between, so these 14400 samples continue the glide for another 15
    // time constants, after which it has arrived.
    EXPECT_NEAR(gainOver(14400), 6.0, 0.1);
}

TEST(DriveChainProcess, EveryTypeRunsWithAttackAndDefendTargetsAtEveryCharacter)
{
    Rig rig;
    for (int character = 0; character < 3; ++character)
        for (int type = 0; type < 19; ++type)
        {
            EngineSettings s;
            s.type = type;
            s.character = character;
            s.drive = 30.0f;
            s.targets[0] = { 200.0f, 1.0f, 9.0f };
            s.targets[1] = { 800.0f, 1.5f, -9.0f };
            // Types 3, 10 and 17 get zone code 86, which stands for stage type 85. Together with
            // the EQ boost on even types this mixes the optional paths into the 57 combinations
            // without running every product of them.
            s.targets[2] = { 2500.0f, 1.0f, 9.0f, type % 7 == 3 ? 86 : 0 }; // some with a zone type
            s.targets[3] = { 6000.0f, 2.0f, -9.0f };
            s.eqBoost = type % 2 == 0 ? 1.0f : 0.0f;
            DriveChain& chain = *rig.chain;
            chain.applyConfig(EngineConfig::fromSettings(s));
            chain.applyTargetSettings(s, type, true, character);
            // Reset comes last so that the run begins on the new gains and does not glide over
            // from the previous combination.
            chain.reset();
            std::vector<float> x = sine(4800, 330.0, 0.3);
            // The second tone sits on the centre of target 2, so that this attacking target has a
            // signal to work on; 330 Hz alone would hardly reach it.
            for (std::size_t i = 0; i < x.size(); ++i)
                x[i] += static_cast<float>(0.2 * std::sin(2.0 * kPi * 2500.0 * static_cast<double>(i) / kRate));
            const std::vector<float> y = run(chain, x);
            double energy = 0.0;
            for (float v : y)
            {
                ASSERT_TRUE(std::isfinite(v)) << type << " " << character;
                ASSERT_LE(std::fabs(v), 2.0f) << type << " " << character;
                energy += static_cast<double>(v) * v;
            }
            // A mean square above 1e-4 is an RMS level above 0.01, so a combination that falls
            // silent fails even though its output is finite and within bounds.
            EXPECT_GT(energy / static_cast<double>(y.size()), 1e-4) << type << " " << character;
            EXPECT_FALSE(chain.resetPending);
        }
}

TEST(DriveChainProcess, TargetsGlideWithTenMsOrOneMsWhenTheMotionMovesThem)
{
    Rig rig;
    for (bool fast : { false, true })
    {
        DriveChain& chain = rig.configure(0);
        // The flag is set before the reset so that the glide coefficient already starts at the
        // matching value; changed later, it would itself take about 15 ms to move.
        chain.fastGlide[0] = fast;
        chain.reset();
        chain.targets[0] = { 2000.0, 3.0, 12.0 };
        // One time constant: 10 ms is 30 control steps, 1 ms is 3.
        std::vector<float> l(fast ? 48 : 480, 0.0f), r = l;
        chain.process(l.data(), r.data(), static_cast<int>(l.size()));
        const double reached = 1.0 - std::exp(-1.0);
        EXPECT_NEAR(chain.glided[0].glideGainDb / 12.0, reached, 0.01) << fast;
        EXPECT_NEAR((chain.glided[0].glideWidth - 1.0) / 2.0, reached, 0.01);
        // The focus is measured as a logarithm: 63 % of the octave from 1000 to 2000 Hz is about
        // 1550 Hz, not the 1632 Hz of a linear glide.
        EXPECT_NEAR((chain.glided[0].glideLogFocus - std::log(1000.0)) / std::log(2.0), reached, 0.01);
        EXPECT_EQ(chain.glided[1].glideGainDb, 0.0);
    }
    // Switching to the fast glide moves the coefficient over about 15 ms.
    rig.chain->fastGlide[0] = false;
    // The loop left the fast glide on, so it was switched off before configuring and is switched
    // on again afterwards without a reset. The coefficient therefore has to travel from the slow
    // to the fast value.
    DriveChain& chain = rig.configure(0);
    chain.fastGlide[0] = true;
    std::vector<float> l(720, 0.0f), r = l;
    chain.process(l.data(), r.data(), 720);
    const double slow = chain.targetGlide, quick = chain.fastTargetGlide;
    // 720 samples are 15 ms or 45 control steps, one time constant, so the coefficient should have
    // covered 63 % of the distance.
    EXPECT_NEAR((chain.targetGlideCoef[0] - slow) / (quick - slow), 1.0 - std::exp(-1.0), 0.01);
}
