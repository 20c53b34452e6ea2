// The product stages: their curves, filter designs, Punch's transient detector, the Lo-Fi hold
// and the Hot Tape gain reducer, and reset and re-prepare behaviour.
#include "stages/ProductStages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace kerv::ravelstrike;
using kerv::vesk::Stage;
using kerv::vesk::StereoBiquad;
using kerv::vesk::tanhPade;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Runs a stereo signal through pre → shape → post, channel 0 then 1 in each frame.
std::vector<double> run(Stage& s, const std::function<double(int, int)>& input, int frames)
{
    // Output is interleaved: channel ch of frame i is at 2·i + ch. The channel order matters to
    // Punch, whose detector runs on the even call with what the odd channel left before it. State
    // carries over between calls.
    std::vector<double> out;
    out.reserve(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < 2; ++ch)
            out.push_back(s.post(ch, s.shape(s.pre(ch, input(i, ch)))));
    return out;
}

// A pure function of its indices, so a test can recompute any single sample. The Lo-Fi test uses
// this to name the sample being held.
double noise(int i, int ch)
{
    unsigned v = static_cast<unsigned>(i) * 2654435761u + static_cast<unsigned>(ch) * 40503u + 12345u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    v ^= v >> 15;
    // The remainder is 0 to 20000, which maps to -1 to 1 and then to ±0.8.
    return (static_cast<double>(v % 20001u) / 10000.0 - 1.0) * 0.8;
}

// Steady-state gain in dB of a cascade of filters at f, measured with a sine on channel 0.
double gainDbAt(const std::function<double(double)>& filter, double f, double rate)
{
    // At 48 kHz the window is 0.2 s, which holds a whole number of periods for any multiple of 5
    // Hz, for example 4 at 20 Hz. The settling time also lets state from an earlier measurement on
    // the same filter die away.
    const int settle = static_cast<int>(rate * 0.3), measure = static_cast<int>(rate * 0.2);
    double in = 0.0, out = 0.0;
    for (int i = 0; i < settle + measure; ++i)
    {
        const double x = std::sin(2.0 * kPi * f * i / rate);
        const double y = filter(x);
        if (i >= settle)
        {
            in += x * x;
            out += y * y;
        }
    }
    // A ratio of energies, so the factor is 10 and not 20.
    return 10.0 * std::log10(out / in);
}

using Factory = std::function<std::unique_ptr<Stage>()>;
// Holds a factory and not a stage, so each test starts from a new, unprepared object.
struct Named { const char* name; Factory make; };
const std::vector<Named>& allFive()
{
    static const std::vector<Named> list {
        { "Hot Tape", [] { return std::make_unique<HotTapeStage>(); } },
        { "Punch Pre", [] { return std::make_unique<PunchStage>(); } },
        { "Lo-Fi Crush", [] { return std::make_unique<LoFiCrushStage>(); } },
        { "Blown", [] { return std::make_unique<BlownStage>(); } },
        { "Octave", [] { return std::make_unique<OctaveStage>(); } },
    };
    return list;
}

} // namespace

TEST(ProductStages, NamesAndUncharacterisedBase)
{
    for (const auto& n : allFive())
    {
        auto s = n.make();
        EXPECT_STREQ(s->name(), n.name);
        // These are the values a stage has before prepare and characteriseStage: unit gain and no
        // level compensation.
        EXPECT_EQ(s->sampleRate, 48000.0);
        EXPECT_EQ(s->smallSignalGain, 1.0);
        EXPECT_EQ(s->levelCompensation[40], 0.0);
    }
}

TEST(ProductStages, CurvesHitTheirDesignValues)
{
    HotTapeStage hot;
    PunchStage punch;
    LoFiCrushStage crush;
    BlownStage blown;
    // Blown comes to rest at 0 only after prepare; the other four are used here as constructed.
    blown.prepare(48000.0);
    OctaveStage octave;
    // The stages are held by reference, so they are declared before the list and must outlive it.
    struct Case { const char* what; Stage& stage; double x; double expect; double tol; };
    // The asymmetric limits come from the resting value being subtracted. Punch takes off f(0.4),
    // about 0.4, so limits of ±1 become 0.6 and -1.4. Lo-Fi at 0.5 gives 0.5 / 1.5 = 1/3, the
    // middle of a step. Octave turns -0.1 into (0.085 - 0.015) · 3 = 0.21 before tanhPade, but 0.1
    // into 0.3.
    const std::vector<Case> cases {
        { "hot tape knee at 1", hot, 1.0, std::pow(2.0, -1.0 / 2.8), 1e-15 },
        { "hot tape rests at 0", hot, 0.0, 0.0, 0.0 },
        { "hot tape limit", hot, 1e3, 1.0, 1e-8 },
        { "punch rests at 0", punch, 0.0, 0.0, 0.0 },
        { "punch top: 1 - f(0.4)", punch, 10.0, 0.6, 2e-3 },
        { "punch bottom: -1 - f(0.4)", punch, -10.0, -1.4, 2e-3 },
        { "lo-fi step centre", crush, 0.5, 1.0 / 3.0, 0.0 },
        { "lo-fi rests at 0", crush, 0.0, 0.0, 0.0 },
        { "blown rests at 0 once prepared", blown, 0.0, 0.0, 1e-15 },
        { "blown clips", blown, 10.0, 1.0 - tanhPade(1.8), 1e-6 },
        { "octave rectifies negative input", octave, -0.1, tanhPade((0.085 - 0.015) * 3.0), 1e-15 },
        { "octave positive input", octave, 0.1, tanhPade(0.3), 1e-15 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.stage.shape(c.x), c.expect, c.tol) << c.what;
}

TEST(ProductStages, OddCurvesAreOddAndLoFiIsAStaircase)
{
    HotTapeStage hot;
    LoFiCrushStage crush;
    for (double x = -5.0; x <= 5.0; x += 0.0173)
    {
        EXPECT_NEAR(hot.shape(-x), -hot.shape(x), 1e-15);
        EXPECT_NEAR(crush.shape(-x), -crush.shape(x), 1e-15);
    }
    // Flat on each step centre: y = k/3 on the x/(|x|+1) curve, x = y/(1 − y).
    for (int k = 1; k <= 2; ++k)
    {
        // Inverting the curve gives x = 0.5 for the step at 1/3 and x = 2 for the step at 2/3.
        const double y = k / 3.0, x = y / (1.0 - y);
        const double dx = 1e-4;
        // A central difference around the step centre. The plain curve has slope 1 / (1 + x)²,
        // 0.444 and 0.111 at the two centres, so the staircase must stay below about 0.311 and
        // 0.078.
        const double slope = (crush.shape(x + dx) - crush.shape(x - dx)) / (2.0 * dx);
        EXPECT_LT(slope, 0.7 * (1.0 / ((1.0 + x) * (1.0 + x)))) << k; // smoothed: flatter than the curve
    }
    crush.curveSelect = 0.0; // tanhPade curve
    // atanh(1/3) is about 0.3466, which the tanh curve takes back to the centre of the first step.
    EXPECT_NEAR(crush.shape(std::atanh(1.0 / 3.0)), 1.0 / 3.0, 1e-6);
}

TEST(ProductStages, PunchBlockLengthIsOneMillisecondNeverZero)
{
    // The length is rounded, not cut off: 2500 Hz gives 2.5 and then 3. At 400 Hz and 100 Hz
    // rounding alone would give 0, so the minimum of 1 applies.
    const struct { double rate; int length; } cases[] { { 48000.0, 48 }, { 44100.0, 44 }, { 96000.0, 96 },
                                                       { 400.0, 1 }, { 100.0, 1 }, { 2500.0, 3 } };
    for (const auto& c : cases)
    {
        PunchStage p;
        p.prepare(c.rate);
        EXPECT_EQ(p.blockLength, c.length) << c.rate;
    }
}

TEST(ProductStages, PunchSteadySineSettlesAtNoBoostAndAStepBoostsThenReleases)
{
    const double rate = 48000.0;
    PunchStage p;
    p.prepare(rate);
    auto sine = [rate](int i, int) { return 0.3 * std::sin(2.0 * kPi * 220.0 * i / rate); };
    // Three seconds let the detector's averages settle; a steady tone then counts as no transient,
    // and the boost returns to 0 dB.
    run(p, sine, static_cast<int>(rate * 3.0));
    EXPECT_NEAR(p.gainDb, 0.0, 0.05);
    EXPECT_NEAR(p.gainFactor, 1.0, 0.01);

    p.reset();
    EXPECT_EQ(p.gainFactor, 1.0);
    // A second at 0.001 sets a low background level, so the step to 0.5 is a jump of about 54 dB.
    run(p, [](int, int) { return 0.001; }, static_cast<int>(rate * 1.0));
    double peakGain = 0.0;
    for (int i = 0; i < static_cast<int>(rate * 0.05); ++i)
    {
        // One frame at a time, because the gain peaks inside the attack and would be missed if
        // read only at the end. The stage keeps its state between these calls.
        run(p, [](int, int) { return 0.5; }, 1);
        peakGain = std::max(peakGain, p.gainDb);
    }
    EXPECT_GT(peakGain, 7.5);
    // The boost is bounded: even this large jump may not exceed 9 dB.
    EXPECT_LE(peakGain, 9.0);
    run(p, [](int, int) { return 0.5; }, static_cast<int>(rate * 2.0));
    EXPECT_LT(p.gainDb, 0.3);
}

TEST(ProductStages, PunchDetectorRunsOnEvenChannelsLinkedToOdd)
{
    PunchStage p;
    p.prepare(48000.0);
    // 4800 even calls are 100 detector blocks of silence, so the transient below starts from a
    // quiet background.
    for (int i = 0; i < 4800; ++i)
        p.pre(0, 0.0);
    // A transient only on the odd channel drives the shared gain; odd calls never update it.
    for (int i = 0; i < 480; ++i)
    {
        p.pre(1, 0.5);
        // Read between two odd calls, so any change would have to come from the second one. The
        // even call that follows is what moves the gain on.
        const double before = p.gainDb;
        p.pre(1, 0.5);
        EXPECT_EQ(p.gainDb, before);
        p.pre(0, 0.0);
    }
    EXPECT_GT(p.gainDb, 5.0);
    // The odd channel applies the gain the even one last set, without changing it.
    PunchStage boosted, plain;
    boosted.prepare(48000.0);
    plain.prepare(48000.0);
    // Written directly, so that the test does not depend on how the detector reaches a gain.
    boosted.gainFactor = 2.0;
    // Channel 3 is odd, so the detector does not run and the factor stays at 2. Doubling a double
    // changes only its exponent, which is why the two outputs can be compared exactly.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(boosted.pre(3, noise(i, 1)), plain.pre(3, 2.0 * noise(i, 1))) << i;
    EXPECT_EQ(boosted.gainFactor, 2.0);
}

TEST(ProductStages, PunchRingKeepsItsPositionAcrossReset)
{
    PunchStage p;
    p.prepare(48000.0);
    // 48 samples make a block at this rate, so 240 calls complete five blocks and move the ring on
    // by five places.
    for (int i = 0; i < 48 * 5; ++i)
        p.pre(0, 0.1);
    EXPECT_EQ(p.ringIndex, 5);
    p.reset();
    EXPECT_EQ(p.ringIndex, 5);
    // Reset drops a partly counted block and clears the stored peaks, but leaves the write
    // position alone.
    EXPECT_EQ(p.blockCount, 0);
    for (double v : p.peakRing)
        EXPECT_EQ(v, 0.0);
}

TEST(ProductStages, FilterDesignsGiveTheirDesignNetGains)
{
    const double rate = 48000.0;
    HotTapeStage hot;
    hot.prepare(rate);
    PunchStage punch;
    punch.prepare(rate);
    // Emphasis and de-emphasis cancel (de-emphasis −1 reads the emphasis settings).
    for (double f : { 100.0, 2500.0, 10000.0 })
        EXPECT_NEAR(gainDbAt([&](double x) { return hot.deemphasis.process(0, hot.emphasis.process(0, x)); }, f, rate), 0.0, 0.05) << f;
    EXPECT_NEAR(gainDbAt([&](double x) { return hot.emphasis.process(0, x); }, 20000.0, rate), 14.0, 1.0);
    EXPECT_NEAR(gainDbAt([&](double x) { return hot.bump.process(0, x); }, 85.0, rate), 5.0, 0.05);
    EXPECT_NEAR(gainDbAt([&](double x) { return hot.preBump.process(0, x); }, 85.0, rate), 0.0, 1e-6);
    // Punch: net presence +4 dB at 2200 Hz, net lows −3.5 dB well below 150 Hz.
    auto both = [&](double x) {
        // The filters are linear, so their gains in dB add. The first peak alone gives +10 dB at
        // 2200 Hz, and the chain must net +4, so the others take back about 6 dB there.
        return punch.postShelf.process(0, punch.postPeak.process(0, punch.preShelf.process(0, punch.prePeak.process(0, x))));
    };
    EXPECT_NEAR(gainDbAt(both, 2200.0, rate), 4.0, 0.1);
    EXPECT_NEAR(gainDbAt(both, 20.0, rate), -3.5, 0.2);
    EXPECT_NEAR(gainDbAt([&](double x) { return punch.prePeak.process(0, x); }, 2200.0, rate), 10.0, 0.05);
    // Blown: a 110 Hz high-pass and a 6 dB peak at 1100 Hz; Octave: a 30 Hz high-pass.
    BlownStage blown;
    blown.prepare(rate);
    EXPECT_NEAR(gainDbAt([&](double x) { return blown.post(0, x); }, 1100.0, rate), 6.0, 0.2);
    // A second-order 110 Hz high-pass is down by about 40·log10(110 / 20) = 29.6 dB at 20 Hz; a
    // first-order one would reach only about 15 dB and fail.
    EXPECT_LT(gainDbAt([&](double x) { return blown.post(0, x); }, 20.0, rate), -25.0);
    OctaveStage octave;
    octave.prepare(rate);
    EXPECT_NEAR(gainDbAt([&](double x) { return octave.post(0, x); }, 30.0, rate), -3.0, 0.1);
    EXPECT_NEAR(gainDbAt([&](double x) { return octave.post(0, x); }, 1000.0, rate), 0.0, 0.01);
}

TEST(ProductStages, HotTapeReducesGainOnlyAboveItsThreshold)
{
    // DC passes the post filters at unity, so the envelope settles on the input level.
    const struct { double level; double gain; } cases[] { { 0.05, 1.0 }, { 0.08, 1.0 }, { 0.32, std::pow(4.0, -2.0 / 3.0) } };
    for (const auto& c : cases)
    {
        HotTapeStage hot;
        hot.prepare(48000.0);
        double y = 0.0;
        for (int i = 0; i < 48000; ++i)
            y = hot.post(0, c.level);
        EXPECT_NEAR(y / c.level, c.gain, 1e-3) << c.level;
    }
}

TEST(ProductStages, LoFiHoldsAtItsRateAndNotAtOrBelowIt)
{
    // The hold runs at 12 kHz. The first two rates are above it and repeat samples; at 12 kHz and
    // 8 kHz the step is 1 or more and each sample passes.
    for (double rate : { 48000.0, 44100.0, 12000.0, 8000.0 })
    {
        LoFiCrushStage crush;
        crush.prepare(rate);
        StereoBiquad reference;
        // Designed by the same call with the same rate, so only the hold can make the two outputs
        // differ.
        reference.setLowPass(8000.0, 0.6, rate);
        // Starting at 1 makes the very first sample overflow the phase, so no zeros are output
        // before the first capture.
        double phase = 1.0, held = 0.0;
        const double step = 12000.0 / rate;
        for (int i = 0; i < 500; ++i)
        {
            const double x = noise(i, 0);
            double h = x;
            if (step < 1.0)
            {
                phase += step;
                if (phase >= 1.0)
                {
                    // Subtracting 1 keeps the fraction. At 44.1 kHz the step is 0.272, so captures
                    // fall 3 or 4 samples apart and average 3.675; setting the phase to 0 would
                    // lower the hold rate.
                    phase -= 1.0;
                    held = x;
                }
                h = held;
            }
            ASSERT_DOUBLE_EQ(crush.post(0, x), reference.process(0, h)) << rate << " " << i;
        }
    }
    // At 48 kHz (filter removed): the first sample after reset is taken at once, then every
    // fourth one once the phase has come round from 1.25.
    LoFiCrushStage crush;
    crush.prepare(48000.0);
    // A default biquad passes its input unchanged, so the held samples can be compared exactly.
    crush.lowPass = StereoBiquad {};
    // The phase is 0.25 after sample 0, then 0.5, 0.75 and 1.0, so sample 3 is the next one taken.
    // After that it is 7, 11 and so on: outputs 3 to 6 repeat sample 3.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(crush.post(1, noise(i, 1)), noise(i < 3 ? 0 : 3 + (i - 3) / 4 * 4, 1)) << i;
}

TEST(ProductStages, ResetMatchesAFreshStageAndRePrepareIsRepeatable)
{
    for (double rate : { 44100.0, 96000.0 })
        for (const auto& n : allFive())
        {
            auto fresh = n.make();
            fresh->prepare(rate);
            const auto expected = run(*fresh, noise, 3000);

            auto used = n.make();
            used->prepare(rate);
            // Louder and shifted noise leaves the filters, envelopes and phases in a state that
            // the reference run did not have.
            run(*used, [](int i, int ch) { return 1.5 * noise(i + 77, ch); }, 2000);
            used->reset();
            // Punch keeps its ring position, which a fresh ring of zeros does not notice.
            EXPECT_EQ(run(*used, noise, 3000), expected) << n.name << " " << rate;

            // No reset comes between the run above and this call, so prepare itself has to clear
            // the state for the outputs to match.
            used->prepare(rate);
            EXPECT_EQ(run(*used, noise, 3000), expected) << n.name << " re-prepared " << rate;
        }
}

TEST(ProductStages, CharacteriseToFiniteTablesAndShapeNoise)
{
    for (const auto& n : allFive())
    {
        auto s = n.make();
        s->prepare(48000.0);
        s->characteriseStage();
        s->setSmallSignalMode(true);
        for (double v : s->levelCompensation)
            EXPECT_TRUE(std::isfinite(v)) << n.name;
        // Blown removes its small-signal core, so its slope at 0 is the floor.
        EXPECT_GE(s->smallSignalGain, 0.001) << n.name;
        // The floor is assigned as the constant 0.001, so exact equality tells a floored gain from
        // a small measured one.
        EXPECT_EQ(s->smallSignalGain == 0.001, n.name == std::string("Blown")) << n.name;
        // Peaks reach 8 · 0.8 = 6.4, well into saturation.
        for (double y : run(*s, [](int i, int ch) { return 8.0 * noise(i, ch); }, 4800))
            ASSERT_TRUE(std::isfinite(y)) << n.name;
    }
}
