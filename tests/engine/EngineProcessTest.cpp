// Drive engine block processing: the dry paths and their 18-sample alignment, stereo modes, input
// trim, dry blend, auto level and its soft clip, glides, non-finite input, the scope feed, and every
// type at every character.
#include "EngineTestSupport.h"

#include "engine/LevelCorrection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

using namespace ravelstrike;
using enginetest::plainSettings;
using enginetest::Stereo;

namespace {

constexpr int kLatency = DriveEngine::kLatency;

// The input sample that belongs to output sample i. The first 18 outputs come before any input has
// passed through the delay, so they count as silence.
float delayed(const std::vector<float>& v, std::size_t i)
{
    return i >= static_cast<std::size_t>(kLatency) ? v[i - kLatency] : 0.0f;
}

// Level over [from, to), summed in double precision; to must be greater than from, as their
// difference is the divisor.
double rms(const std::vector<float>& v, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(v[i]) * v[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

} // namespace

TEST(EngineProcess, MixZeroGivesTheInputExactly18SamplesLateOrItsAllpassedForm)
{
    const double rate = 48000.0, pi = 3.14159265358979323846;
    struct Case
    {
        int type, character;
        int dryForm; // 0 plain, 2 second-order allpass, 1 first-order allpass
    };
    // The dry form depends on type and character together: type 1 takes the second-order allpass
    // at character 2 but stays plain at character 1.
    const Case cases[] = { { 0, 1, 0 }, { 9, 2, 0 }, { 1, 2, 2 }, { 1, 1, 0 }, { 14, 2, 1 }, { 15, 2, 1 } };
    const Stereo in = enginetest::testSignal(1200);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " character " << c.character);
        EngineSettings s = plainSettings(c.type, c.character);
        s.mix = 0.0f;
        DriveEngine& e = enginetest::engine(0, s);
        // Pieces of 37 samples do not line up with the 16-sample grid, so the delay and the
        // filters have to carry on correctly across calls.
        const Stereo out = enginetest::run(e, in, s, 37);

        // The expected dry signal, filtered here with the forms' own coefficients.
        std::vector<double> expectL(in.size()), expectR(in.size());
        if (c.dryForm == 2)
        {
            // With 12 kHz at 48 kHz, w is π/2 and alpha is 1 / 1.2 = 0.833, so b0 is about 0.091
            // and b1 practically 0.
            const double w = 2.0 * pi * 12000.0 / rate, alpha = std::sin(w) / 1.2;
            const double b0 = (1.0 - alpha) / (1.0 + alpha), b1 = -2.0 * std::cos(w) / (1.0 + alpha);
            for (auto [x, y] : { std::pair { &in.l, &expectL }, std::pair { &in.r, &expectR } })
            {
                double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
                for (std::size_t i = 0; i < in.size(); ++i)
                {
                    // An allpass has the same coefficients above and below in reverse order, so b0
                    // and b1 serve for both sides and x2 has the factor 1.
                    const double v = b0 * (*x)[i] + b1 * x1 + x2 - b1 * y1 - b0 * y2;
                    // The older values move first: x1 must reach x2 before the new input
                    // overwrites it.
                    x2 = x1, x1 = (*x)[i], y2 = y1, y1 = v;
                    (*y)[i] = v;
                }
            }
        }
        else if (c.dryForm == 1)
        {
            const DriveChain& chain = e.chains[static_cast<std::size_t>(e.activeChain)];
            ASSERT_NE(chain.mainLane, nullptr);
            // The break frequency follows the lane's tone cutoff at the drive the chain has
            // reached, so it is read from the engine after the run and not worked out from the
            // settings.
            const double f = chain.mainLane->toneCutoffHz(chain.driveDb);
            ASSERT_GT(f, 0.0);
            EXPECT_DOUBLE_EQ(e.allpass1.frequency, f);
            // At a quarter of the rate t is 1 and a is 0, which leaves a plain delay of one
            // sample; lower frequencies make a negative.
            const double t = std::tan(pi * f / rate), a = (t - 1.0) / (t + 1.0);
            for (auto [x, y] : { std::pair { &in.l, &expectL }, std::pair { &in.r, &expectR } })
            {
                double x1 = 0, y1 = 0;
                for (std::size_t i = 0; i < in.size(); ++i)
                {
                    const double v = a * (*x)[i] + x1 - a * y1;
                    x1 = (*x)[i], y1 = v;
                    (*y)[i] = v;
                }
            }
        }
        else
            for (std::size_t i = 0; i < in.size(); ++i)
                expectL[i] = in.l[i], expectR[i] = in.r[i];

        for (std::size_t i = 0; i < in.size(); ++i)
        {
            // Here the signal is filtered first and delayed afterwards. With fixed coefficients
            // the order makes no difference to the result, wherever the engine puts its delay.
            const float el = i >= kLatency ? static_cast<float>(expectL[i - kLatency]) : 0.0f;
            const float er = i >= kLatency ? static_cast<float>(expectR[i - kLatency]) : 0.0f;
            ASSERT_NEAR(out.l[i], el, 1e-7f) << i;
            ASSERT_NEAR(out.r[i], er, 1e-7f) << i;
        }
    }
}

TEST(EngineProcess, FullMixIsTheChainAfterCabinetAndAutoLevelWithNoDryPath)
{
    for (int type : { 0, 10 })
    {
        SCOPED_TRACE(type);
        EngineSettings s = plainSettings(type, 1);
        s.drive = 30.0f;
        DriveEngine& e = enginetest::engine(0, s);
        // The second engine is prepared alike but not run as a whole: its chain, cabinet and
        // output clip are called by hand, in the order the first engine has to follow.
        DriveEngine& parts = enginetest::engine(1, s);
        const Stereo in = enginetest::testSignal(1024);
        const Stereo out = enginetest::run(e, in, s, 16);
        Stereo expect = in;
        for (std::size_t pos = 0; pos < in.size(); pos += 16)
        {
            float* l = expect.l.data() + pos;
            float* r = expect.r.data() + pos;
            // Both sides work on 16 samples at a time, so whatever is updated per block moves in
            // the same steps and the outputs can agree bit for bit.
            parts.chains[0].process(l, r, 16);
            parts.cab.processBlock(l, r, 16);
            softClipOutput(l, r, 16, parts.autoLevelGain);
        }
        // Exact equality leaves no room for a dry part, not even a small one from a mix just short
        // of 1.
        EXPECT_EQ(out.l, expect.l);
        EXPECT_EQ(out.r, expect.r);
        if (type == 10)
        {
            // Makes sure that the cabinet really takes part in the comparison for this type.
            EXPECT_GT(e.cab.amount, 0.0);
        }
    }
}

TEST(EngineProcess, MidAndSideModesShapeOnlyTheirPartAndPassTheOtherDelayed)
{
    const Stereo in = enginetest::testSignal(1500, 0.4f);
    for (int mode : { 1, 2 })
    {
        SCOPED_TRACE(mode);
        EngineSettings s = plainSettings(2, 1);
        s.drive = 30.0f;
        s.stereo = mode;
        DriveEngine& e = enginetest::engine(0, s);
        const Stereo out = enginetest::run(e, in, s);

        // The shaped part is what a stereo engine makes of it on both channels.
        EngineSettings plain = s;
        plain.stereo = 0;
        DriveEngine& ref = enginetest::engine(1, plain);
        Stereo part(in.size());
        for (std::size_t i = 0; i < in.size(); ++i)
        {
            // Left 0.4 and right 0.2 give mid 0.3 and side 0.1; left is their sum and right their
            // difference. With the part on both channels, the stereo reference shapes that part
            // alone.
            const double v = mode == 1 ? (static_cast<double>(in.l[i]) + in.r[i]) * 0.5
                                       : (static_cast<double>(in.l[i]) - in.r[i]) * 0.5;
            part.l[i] = part.r[i] = static_cast<float>(v);
        }
        const Stereo shaped = enginetest::run(ref, part, plain);

        for (std::size_t i = 0; i < in.size(); ++i)
        {
            // The output is split again in the same way, so a leak from the shaped part into the
            // passed one would show up.
            const double mid = (static_cast<double>(out.l[i]) + out.r[i]) * 0.5;
            const double side = (static_cast<double>(out.l[i]) - out.r[i]) * 0.5;
            const double inMid = (static_cast<double>(delayed(in.l, i)) + delayed(in.r, i)) * 0.5;
            const double inSide = (static_cast<double>(delayed(in.l, i)) - delayed(in.r, i)) * 0.5;
            const double passed = mode == 1 ? side : mid, passedIn = mode == 1 ? inSide : inMid;
            const double shapedPart = mode == 1 ? mid : side;
            // The passed part has to be 18 samples late as well, or the two parts would no longer
            // line up when they are joined into left and right.
            ASSERT_NEAR(passed, passedIn, 1e-6) << i;
            ASSERT_NEAR(shapedPart, shaped.l[i], 1e-6) << i;
        }
        // Keeps the comparison above from being one of silence with silence.
        EXPECT_GT(rms(shaped.l, 500, 1500), 0.05);
    }
}

TEST(EngineProcess, NegativeDriveTrimsTheStageInputAndRestoresTheLevel18SamplesLater)
{
    // Auto level off, WARM at NORMAL: every correction is the same at −12 dB as at 0 dB, so the
    // trimmed engine must equal an engine at 0 dB fed the trimmed input, divided by the trim.
    EngineSettings trimmed = plainSettings(0, 1);
    trimmed.autoLevel = false;
    trimmed.drive = -12.0f;
    EngineSettings zero = trimmed;
    zero.drive = 0.0f;
    // The trim as a factor, about 0.251.
    const double g = std::pow(10.0, -12.0 / 20.0);
    const Stereo in = enginetest::testSignal(1500, 0.8f);
    Stereo low = in;
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        low.l[i] = static_cast<float>(in.l[i] * g);
        low.r[i] = static_cast<float>(in.r[i] * g);
    }
    DriveEngine& a = enginetest::engine(0, trimmed);
    const Stereo out = enginetest::run(a, in, trimmed);
    DriveEngine& b = enginetest::engine(1, zero);
    const Stereo ref = enginetest::run(b, low, zero);
    // The chain holds the trim in dB as well, and it must have arrived at about -12 there.
    EXPECT_LT(a.chains[0].trimDb, -11.99);
    for (std::size_t i = kLatency; i < in.size(); ++i) // from the first trimmed sample on
    {
        // Dividing by 0.251 makes rounding differences about four times larger, which the
        // tolerance has to allow for.
        ASSERT_NEAR(out.l[i], ref.l[i] / g, 1e-6) << i;
        ASSERT_NEAR(out.r[i], ref.r[i] / g, 1e-6) << i;
    }
}

TEST(EngineProcess, DryBlendTendsToTheDryInputAtMinus30dBForBlown)
{
    EngineSettings s = plainSettings(7, 1);
    s.drive = -30.0f;
    DriveEngine& e = enginetest::engine(0, s);
    ASSERT_EQ(e.dryBlend, 1.0);
    const Stereo in = enginetest::testSignal(800);
    const Stereo out = enginetest::run(e, in, s);
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        // The expected value contains no trim: at full blend the output is the untrimmed input,
        // delayed and raised by the auto level gain. The product is taken in double and rounded
        // once, which the exact comparison depends on.
        ASSERT_EQ(out.l[i], static_cast<float>(e.autoLevelGain * static_cast<double>(delayed(in.l, i)))) << i;
        ASSERT_EQ(out.r[i], static_cast<float>(e.autoLevelGain * static_cast<double>(delayed(in.r, i)))) << i;
    }
}

TEST(EngineProcess, AutoLevelAboveFourStaysBelowFiveThroughTheSoftClip)
{
    EngineSettings s = plainSettings(0, 0);
    s.autoLevel = false;
    s.drive = 48.0f;
    DriveEngine& e = enginetest::engine(0, s);
    // The clip starts at 4, so a full-scale signal needs a gain of at least 4 to reach it.
    ASSERT_GE(e.autoLevelGain, 4.0f);
    Stereo in(2000);
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        // A full-scale square wave on the left, turning over every 7 samples, and a full-scale
        // sine on the right.
        in.l[i] = (i / 7) % 2 ? 1.0f : -1.0f;
        in.r[i] = static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    }
    const Stereo out = enginetest::run(e, in, s);
    float peak = 0.0f;
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        // At most 5: in single precision the clip reaches 5 itself once gain·x passes about 13.
        ASSERT_LE(std::fabs(out.l[i]), 5.0f) << i;
        ASSERT_LE(std::fabs(out.r[i]), 5.0f) << i;
        peak = std::max(peak, std::fabs(out.l[i]));
    }
    // A silent output would also meet the bound of 5, so the signal has to be seen as well.
    EXPECT_GT(peak, 1.0f);

    // The clip itself: unchanged up to 4, bounded by 5 beyond (reached in single precision only far
    // above 12), odd.
    const float x[] = { 0.0f, 0.5f, -1.0f, 4.0f / 3.0f, -2.0f, 1e6f, -1e30f };
    float l[7], r[7];
    for (int i = 0; i < 7; ++i)
        l[i] = x[i], r[i] = -x[i];
    // At gain 3 the values fall on both sides of the threshold: 4/3 lands on 4 and stays, while -2
    // becomes -6 and is bent to -(4 + tanh(2)), about -4.964.
    softClipOutput(l, r, 7, 3.0f);
    for (int i = 0; i < 7; ++i)
    {
        const float y = 3.0f * x[i];
        if (std::fabs(y) <= 4.0f)
            EXPECT_EQ(l[i], y);
        else
        {
            EXPECT_GT(std::fabs(l[i]), 4.0f);
            EXPECT_LE(std::fabs(l[i]), 5.0f);
        }
        EXPECT_EQ(r[i], -l[i]);
    }
    // The buffers still hold the clipped values, so l[5] is about 5. At gain 1 it must be left
    // alone; a second clip would bring it down to 4 + tanh(1), about 4.76.
    softClipOutput(l, r, 7, 1.0f);
    EXPECT_EQ(l[5], 4.0f + std::tanh(3e6f - 4.0f));
}

TEST(EngineProcess, GainsGlideAndReturnExactlyToUnity)
{
    // Starts away from the later targets in each glide: at -20 dB the trim is 0.1, and type 7 has
    // a dry blend at negative drive.
    EngineSettings s = plainSettings(7, 1);
    s.drive = -20.0f;
    s.mix = 0.3f;
    s.output = -9.0f;
    DriveEngine& e = enginetest::engine(0, s);
    EngineSettings back = plainSettings(7, 1);
    back.drive = 6.0f;
    const Stereo in = enginetest::testSignal(32768);
    enginetest::run(e, in, back);
    // A glide that only came closer and closer would end near its target, not on it. These exact
    // comparisons require each one to land there in the end.
    EXPECT_EQ(e.trimGain, 1.0);
    EXPECT_EQ(e.outputGain, 1.0);
    EXPECT_EQ(e.mixSmoothed, 1.0);
    EXPECT_EQ(e.dryBlend, 0.0);
    EXPECT_EQ(e.trimUndoCountdown, 0);
    EXPECT_EQ(e.autoLevelDb, autoLevelGainDb(back));

    // From unity the glides start again, part of the way in 16 samples.
    EngineSettings loud = back;
    loud.output = 24.0f;
    loud.mix = 0.0f;
    float l[16] {}, r[16] {};
    e.processInGridPieces(l, r, 16, loud, nullptr);
    // The target of 24 dB is a factor of about 15.8, so after 16 samples the gain has moved but is
    // still far from it.
    EXPECT_GT(e.outputGain, 1.0);
    EXPECT_LT(e.outputGain, 1.3);
    EXPECT_LT(e.mixSmoothed, 1.0);
    EXPECT_GT(e.mixSmoothed, 0.95);
}

TEST(EngineProcess, NonFiniteInputCountsAsSilence)
{
    EngineSettings s = plainSettings(1, 2); // HOT at BRUTAL: the allpassed dry forms are mixed in
    s.mix = 0.5f;
    s.stereo = 1;
    Stereo in = enginetest::testSignal(1000);
    Stereo zeroed = in;
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    // The bad samples sit at 100, 137 and so on up to 396 on the left and one sample later on the
    // right, so each meets a good sample in the other channel. In mid mode a bad left sample must
    // count as zero without taking its right partner with it.
    for (std::size_t i = 100, k = 0; i < 400; i += 37, ++k)
    {
        in.l[i] = bad[k % 3];
        in.r[i + 1] = bad[(k + 1) % 3];
        zeroed.l[i] = 0.0f;
        zeroed.r[i + 1] = 0.0f;
    }
    DriveEngine& a = enginetest::engine(0, s);
    const Stereo out = enginetest::run(a, in, s);
    DriveEngine& b = enginetest::engine(1, s);
    const Stereo ref = enginetest::run(b, zeroed, s);
    // Equality up to the end also shows that nothing non-finite stayed behind in a filter after
    // the last bad sample.
    EXPECT_EQ(out.l, ref.l);
    EXPECT_EQ(out.r, ref.r);
    EXPECT_GT(rms(out.l, 500, 1000), 0.01);
}

TEST(EngineProcess, SettingsThatAreNotNumbersOrOutOfRangeFallBackToSafeValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int type : { 0, 7, 10, 99, -3 })
    {
        SCOPED_TRACE(type);
        // Type 99 comes with character 9, stereo mode 17 and zone code 500, type -3 with character
        // -4, stereo mode -1 and oversampling 5. The valid types test the settings that are not
        // numbers without these.
        EngineSettings s = plainSettings(type, type < 0 ? -4 : type > 18 ? 9 : 2);
        s.stereo = type > 18 ? 17 : type < 0 ? -1 : 0;
        s.oversample = type < 0 ? 5 : 0;
        s.targets[1].zoneCode = type > 18 ? 500 : 0;
        s.targets[1].amount = 6.0f;
        s.drive = nan;
        s.mix = nan;
        s.output = nan;
        s.cab = nan;
        s.cabAuto = false;
        s.eqBoost = nan;
        // The first three values are focus, width and amount, so this target offers no usable
        // number for a filter design.
        s.targets[0] = { nan, nan, nan, 0, 0, true, true, false };
        DriveEngine& e = enginetest::engine(0, s);
        const Stereo out = enginetest::run(e, enginetest::testSignal(1000), s);
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_TRUE(std::isfinite(out.l[i]) && std::isfinite(out.r[i])) << i;
        // Without a number, drive must not trim, mix counts as fully processed and output as 0 dB.
        // A NaN that got into a glide would stay there, since each step is computed from the last
        // value.
        EXPECT_EQ(e.trimGain, 1.0);
        EXPECT_EQ(e.mixSmoothed, 1.0);
        EXPECT_EQ(e.outputGain, 1.0);
        EXPECT_TRUE(std::isfinite(e.autoLevelDb));
        // Falling back must still let the signal through; a muted output would also be finite.
        EXPECT_GT(rms(out.l, 500, 1000), 0.001);
    }
}

TEST(EngineProcess, ScopeFeedReceivesTheSignalAfterTheStereoModeWhileActive)
{
    const Stereo in = enginetest::testSignal(300);
    for (int mode : { 0, 1, 2 })
    {
        SCOPED_TRACE(mode);
        EngineSettings s = plainSettings(0, 1);
        s.stereo = mode;
        DriveEngine& e = enginetest::engine(0, s);
        auto feed = std::make_unique<ScopeFeed>();
        // Handing over a feed is not enough: it stays empty until a request makes it active.
        enginetest::run(e, in, s, 64, feed.get()); // inactive: nothing written
        EXPECT_EQ(feed->written.load(), 0u);
        EXPECT_EQ(feed->writeIndex.load(), 0);

        feed->request(1 << 20);
        enginetest::run(e, in, s, 64, feed.get());
        EXPECT_EQ(feed->written.load(), 300u);
        EXPECT_EQ(feed->writeIndex.load(), 300);
        for (std::size_t i = 0; i < in.size(); ++i)
        {
            const double l = in.l[i], r = in.r[i];
            // The feed gets the input as the stages do, without the 18-sample delay: the mean of
            // the channels in stereo and mid mode, half their difference in side mode.
            const float m = static_cast<float>((l + r) * 0.5), sd = static_cast<float>((l - r) * 0.5);
            const float expect = mode == 0 ? static_cast<float>((l + r) * 0.5) : mode == 1 ? m : sd;
            ASSERT_FLOAT_EQ(feed->ring[i].load(), expect) << i;
        }
        // Only one chain may hold the feed. Both process the signal during a warm-up, and two
        // writers would enter each stretch twice.
        EXPECT_EQ(e.chains[static_cast<std::size_t>(e.activeChain)].scope, feed.get());
        EXPECT_EQ(e.chains[static_cast<std::size_t>(e.idleChain())].scope, nullptr);
    }
}

TEST(EngineProcess, EmptyCallsProcessNothingAndOversizedOnesAreRefused)
{
    EngineSettings s = plainSettings(14, 2);
    // Prepared for 32 samples, so 33 is the smallest size that has to be refused.
    DriveEngine& e = enginetest::engine(0, s, 48000.0, 32);
    const int ring = e.ringIndex;
    float l[64], r[64];
    for (int i = 0; i < 64; ++i)
        l[i] = r[i] = 0.25f;
    e.process(l, r, 0, s, nullptr, true);
    e.process(l, r, -5, s, nullptr, false);
    e.process(l, r, 33, s, nullptr, true); // beyond the prepared block size
    // A call that processes nothing must not move the ring position, or the dry signal would lose
    // its alignment in the next block.
    EXPECT_EQ(e.ringIndex, ring);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(l[i], 0.25f);
    // Type 14 at character 2 uses the first-order allpass, so its break frequency has to outlast
    // calls without samples.
    EXPECT_GT(e.allpass1.frequency, 0.0);
}

TEST(EngineProcess, EveryTypeAtEveryCharacterRunsThroughOneEngine)
{
    EngineSettings s = plainSettings(0, 1);
    s.limit = true;
    s.drive = 24.0f;
    s.targets[0] = { 300.0f, 1.5f, 9.0f, 0, 0, true, true, false };
    s.targets[1] = { 3000.0f, 1.0f, -9.0f, 0, 0, true, true, false };
    // The engine is prepared once, for the first combination; each later one is reached through a
    // switch and meets whatever state the earlier ones left.
    DriveEngine& e = enginetest::engine(0, s);
    const Stereo in = enginetest::testSignal(4096, 0.3f, 7);
    for (int type = 0; type < 19; ++type)
        for (int character = 0; character < 3; ++character)
        {
            SCOPED_TRACE(testing::Message() << "type " << type << " character " << character);
            s.type = type;
            s.character = character;
            // A switch takes about 1920 + 480 + 50 + 480 = 2930 of the 4096 samples, so the levels
            // measured from 3500 on come from the new chain at full gain.
            const Stereo out = enginetest::run(e, in, s, 128);
            ASSERT_EQ(e.current, EngineConfig::fromSettings(s));
            ASSERT_EQ(e.fadeState, 0);
            for (std::size_t i = 0; i < out.size(); ++i)
            {
                ASSERT_TRUE(std::isfinite(out.l[i]) && std::isfinite(out.r[i])) << i;
                // The limiter is on, and its bound has to hold during the fades as well as between
                // them.
                ASSERT_LE(std::fabs(out.l[i]), 1.0f) << i;
                ASSERT_LE(std::fabs(out.r[i]), 1.0f) << i;
            }
            EXPECT_GT(rms(out.l, 3500, 4096), 0.01);
            EXPECT_GT(rms(out.r, 3500, 4096), 0.01);
        }
}

namespace {

// Counts the subnormal values among a chain's recursive filter states, rings and envelopes.
int subnormalStates(const DriveChain& c)
{
    int count = 0;
    // Zero is a class of its own, so a state flushed to zero is not counted, only values too small
    // for a normal double.
    const auto check = [&count](double v) { count += std::fpclassify(v) == FP_SUBNORMAL ? 1 : 0; };
    const auto states = [&](const DriveChain::StatePair& pair) {
        for (const auto& channel : pair)
            for (const BiquadState& s : channel)
                for (double v : { s.x1, s.x2, s.y1, s.y2 })
                    check(v);
    };
    for (const auto* pair : { &c.zoneEmphasisState, &c.zoneDeemphasisState, &c.eqBoostBandState })
        states(*pair);
    // These filters keep both channels in one state object, with an array entry per channel, so
    // they need a loop of their own.
    for (const auto* pairs : { &c.emphasisState, &c.deemphasisState, &c.defendState })
        for (const BiquadStatePair& s : *pairs)
            for (std::size_t ch = 0; ch < 2; ++ch)
                for (double v : { s.x1[ch], s.x2[ch], s.y1[ch], s.y2[ch] })
                    check(v);
    // The rings keep past samples, so subnormal values there would go on to whatever reads them
    // later.
    for (const auto* ring : { &c.delayRing, &c.defendRing, &c.eqBoostRing })
        for (const auto& channel : *ring)
            for (double v : channel)
                check(v);
    for (const BiquadState& s : c.eqBoostHighPassState)
        for (double v : { s.x1, s.x2, s.y1, s.y2 })
            check(v);
    for (double v : { c.dcState[0], c.dcState[1], c.envFast, c.envSlow, c.dynGain, c.dynGainInv })
        check(v);
    return count;
}

} // namespace

TEST(EngineProcess, ProgrammeThenLongSilenceLeavesNoSubnormalStateWithoutAGuardFromTheCaller)
{
#if defined(__SSE__)
    const unsigned callerMode = _mm_getcsr() & 0x8040u; // flush-to-zero and denormals-are-zero
    // With these flags already set, the processor would flush such values by itself and the test
    // could pass without the engine doing anything.
    ASSERT_EQ(callerMode, 0u) << "the test runs without a denormal guard of its own";
#endif
    // Attacking and defending targets: their filters do not flush, so they decay towards
    // subnormals once the input stops.
    struct Case
    {
        int type, character;
    };
    // The cases differ in how the main stage runs: type 0 at character 1 uses no lane, while types
    // 9 and 17 do.
    for (const Case c : { Case { 0, 1 }, Case { 9, 0 }, Case { 17, 2 } })
    {
        EngineSettings s = plainSettings(c.type, c.character);
        s.drive = 18.0f;
        s.targets[0] = { 150.0f, 1.5f, 9.0f, 0, 0, true, true, false };
        s.targets[1] = { 2500.0f, 1.0f, 9.0f, 0, 0, true, true, false };
        s.targets[2] = { 600.0f, 1.0f, -9.0f, 0, 0, true, true, false };
        s.targets[3] = { 8000.0f, 2.0f, -9.0f, 0, 0, true, true, false };
        DriveEngine& e = enginetest::engine(0, s);
        // Half a second of signal fills the filters. The silence after it lasts 168000 samples, or
        // 3.5 s, a full second more than the decay needs.
        enginetest::run(e, enginetest::testSignal(24000, 0.5f), s, 512);
        // Undisturbed, the emphasis filters reach subnormal values after about 2.5 s.
        enginetest::run(e, Stereo(168000), s, 512);
        for (const DriveChain& chain : e.chains)
            EXPECT_EQ(subnormalStates(chain), 0) << "type " << c.type << " character " << c.character;
#if defined(__SSE__)
        // The flags belong to the calling thread, so other code running there would compute
        // differently if they were left changed.
        EXPECT_EQ(_mm_getcsr() & 0x8040u, callerMode) << "the engine restores the caller's mode";
#endif
    }
}
