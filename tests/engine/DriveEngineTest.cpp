// Drive engine construction, preparation, configuration and the click-free switch between its
// two chains, traced sample by sample at 48 kHz.
#include "support/AllocationCounter.h"
#include "EngineTestSupport.h"

#include "engine/LevelCorrection.h"
#include "stages/TypeMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>

using namespace ravelstrike;
using enginetest::plainSettings;
using enginetest::Stereo;

namespace {

// Output and switch state after every sample, the engine run one sample per call.
struct Trace
{
    Stereo out;
    std::vector<int> state;  // fadeState after the sample
    std::vector<bool> warm;  // warming after the sample
    std::vector<int> active; // activeChain after the sample
};

// Calls the engine with one sample at a time, so each recorded state belongs to exactly one output
// sample. The settings are asked for anew at each index, which lets a test place a change on any
// sample, on or off the 16-sample grid.
Trace trace(DriveEngine& e, const Stereo& in, const std::function<EngineSettings(std::size_t)>& settingsAt)
{
    // The output starts as a copy of the input because the engine works in place.
    Trace t { in, {}, {}, {} };
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        e.processInGridPieces(&t.out.l[i], &t.out.r[i], 1, settingsAt(i), nullptr);
        t.state.push_back(e.fadeState);
        t.warm.push_back(e.warming);
        t.active.push_back(e.activeChain);
    }
    return t;
}

// Index of the first sample at or after `from` whose state after it is `state`; npos when none.
std::size_t firstWith(const std::vector<int>& v, int state, std::size_t from)
{
    for (std::size_t i = from; i < v.size(); ++i)
        if (v[i] == state)
            return i;
    // The largest size_t, so it compares unequal to any index in a trace; tests use it to state
    // that a fade did not start.
    return std::string::npos;
}

// Gain of a fade at a given count: 0 at count 0, 0.5 halfway and 1 at the full length. It stays in
// single precision because the switch test compares products with this gain for exact equality.
float raisedCosine(int counter, int length)
{
    return 0.5f - 0.5f * std::cos(3.14159265358979323846f * static_cast<float>(counter) / static_cast<float>(length));
}

// Works on its own copy and returns it, so a base configuration can be reused for several cases. A
// zone code is 1 plus a stage type, and 0 leaves the target on the main type.
EngineSettings withZone(EngineSettings s, int target, int zoneCode, float amount)
{
    s.targets[static_cast<std::size_t>(target)].zoneCode = zoneCode;
    s.targets[static_cast<std::size_t>(target)].amount = amount;
    return s;
}

} // namespace

TEST(DriveEngineConstruction, StartsWithTheDefaultConfigurationAndLeavesAudioAloneUntilPrepared)
{
    auto e = std::make_unique<DriveEngine>();
    EngineConfig defaults;
    EXPECT_EQ(e->current, defaults);
    EXPECT_EQ(e->pending, defaults);
    EXPECT_TRUE(e->current.autoLevel && e->current.limit);
    EXPECT_EQ(e->current.character, 1);
    // A mask of 63 goes with a ring of 64 slots, the size the preparation test also expects for a
    // block size of 0.
    EXPECT_EQ(e->ringMask, 63);
    EXPECT_EQ(e->baseFadeLength, 132);
    EXPECT_EQ(e->fadeLength, 132);
    EXPECT_EQ(e->gapLength, 50);
    EXPECT_DOUBLE_EQ(e->sampleRate, 48000.0);
    EXPECT_EQ(e->allpass2.b0, 1.0);
    EXPECT_EQ(e->allpass2.a1, 0.0);
    // No break frequency is negative, so -1 marks a filter not yet designed; preparation has to
    // replace it with a positive value.
    EXPECT_EQ(e->allpass1.frequency, -1.0);
    EXPECT_EQ(e->outputGain, 1.0);
    EXPECT_EQ(e->trimGain, 1.0);
    EXPECT_EQ(e->autoLevelGain, 1.0f);
    EXPECT_FALSE(e->isPrepared());

    // The initialisers set only the first sample of each channel; the other 15 are zero.
    float l[16] = { 0.5f }, r[16] = { -0.5f };
    e->processInGridPieces(l, r, 16, plainSettings(), nullptr);
    EXPECT_EQ(l[0], 0.5f);
    EXPECT_EQ(r[0], -0.5f);
}

TEST(DriveEnginePrepare, SetsRingsFadesAndGlidesFromTheSettings)
{
    struct Case
    {
        double rate;
        int maxBlock;
        int type, character;
        float drive;
        int ringSize, fadeLength;
        double allpass2Blend, allpass1Blend, trimGain, dryBlend;
    };
    // The ring sizes are powers of two that hold a block, the 18 samples of latency and one more,
    // with 64 as the least. A block of 45 needs 45 + 18 + 1 = 64 and just fits; 46 needs 65 and so
    // takes 128. Fades last 10 ms, such as 441 samples at 44.1 kHz.
    const Case cases[] = {
        { 48000.0, 512, 0, 1, 12.0f, 1024, 480, 0.0, 0.0, 1.0, 0.0 },
        { 44100.0, 45, 1, 2, 6.0f, 64, 441, 1.0, 0.0, 1.0, 0.0 },
        { 96000.0, 46, 14, 2, -6.0f, 128, 960, 0.0, 1.0, std::pow(10.0, -6.0 / 20.0), 0.0 },
        { 48000.0, 0, 7, 0, -15.0f, 64, 480, 0.0, 0.0, std::pow(10.0, -15.0 / 20.0), 0.5 },
        { 48000.0, 4096, 6, 1, -45.0f, 8192, 480, 0.0, 0.0, std::pow(10.0, -30.0 / 20.0), 1.0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << " type " << c.type);
        EngineSettings s = plainSettings(c.type, c.character);
        // Only negative drive trims, and no further than -30 dB: the case at -45 dB expects the
        // gain of -30 dB. For types 6 and 7 the same range also sets the dry blend, so -15 dB
        // gives 15 / 30 = 0.5.
        s.drive = c.drive;
        s.mix = 0.25f;
        s.output = -6.0f;
        DriveEngine& e = enginetest::engine(0, s, c.rate, c.maxBlock);
        EXPECT_EQ(e.ringMask + 1, c.ringSize);
        EXPECT_EQ(static_cast<int>(e.dryL.size()), c.ringSize);
        EXPECT_EQ(static_cast<int>(e.trimRing.size()), c.ringSize);
        EXPECT_EQ(e.baseFadeLength, c.fadeLength);
        EXPECT_EQ(e.fadeLength, c.fadeLength);
        EXPECT_EQ(e.current, EngineConfig::fromSettings(s));
        EXPECT_EQ(e.activeChain, 0);
        EXPECT_EQ(e.fadeState, 0);
        EXPECT_FALSE(e.warming);
        // No audio has run yet, so these values show that preparation puts the glides straight on
        // their targets and the first block has no ramp.
        EXPECT_EQ(e.allpass2Blend, c.allpass2Blend);
        EXPECT_EQ(e.allpass1Blend, c.allpass1Blend);
        EXPECT_NEAR(e.trimGain, c.trimGain, 1e-12);
        EXPECT_NEAR(e.dryBlend, c.dryBlend, 1e-12);
        EXPECT_NEAR(e.mixSmoothed, 0.25, 1e-7);
        EXPECT_NEAR(e.outputGain, std::pow(10.0, -6.0 / 20.0), 1e-7);
        EXPECT_GT(e.allpass1.frequency, 0.0);
        EXPECT_DOUBLE_EQ(e.autoLevelDb, autoLevelGainDb(s));
        for (const DriveChain& chain : e.chains)
        {
            EXPECT_EQ(chain.stageType, kerv::ravelstrike::characterStageType(c.type));
            EXPECT_EQ(chain.character, c.character);
            EXPECT_DOUBLE_EQ(chain.sampleRate, c.rate);
            EXPECT_EQ(chain.targetGainLimitDb, 30.0);
            EXPECT_EQ(chain.eqBoostCapDb, 12.0);
        }
        // The dry allpass: unit gain at every frequency, the phase turning through −π at its
        // break frequency (min(12 kHz, 0.45·rate)).
        const double f = std::min(12000.0, 0.45 * c.rate);
        // For these cases 0.45 times the rate is at least 19845 Hz, so f is 12 kHz each time; z1
        // is one sample of delay at that frequency.
        const std::complex<double> z1 = std::polar(1.0, -2.0 * 3.14159265358979 * f / c.rate);
        const auto& a = e.allpass2;
        const auto h = (a.b0 + a.b1 * z1 + a.b2 * z1 * z1) / (1.0 + a.a1 * z1 + a.a2 * z1 * z1);
        EXPECT_NEAR(std::abs(h), 1.0, 1e-9);
        // The phase is compared by size because rounding can return π with either sign for the
        // same point on the unit circle.
        EXPECT_NEAR(std::abs(std::arg(h)), 3.14159265358979, 1e-6);
    }
}

TEST(DriveEnginePrepare, AgainGivesTheOutputOfAFreshEngine)
{
    const EngineSettings s = plainSettings(9, 2);
    const Stereo in = enginetest::testSignal(1500);
    auto fresh = std::make_unique<DriveEngine>();
    fresh->prepare(48000.0, 512, s);
    const Stereo a = enginetest::run(*fresh, in, s);

    // This engine is left in the middle of a switch, as 1500 samples are fewer than the 1920 of
    // the warm-up. Filter state, ring content or switch state that outlived the second preparation
    // would show in the exact comparison.
    DriveEngine& again = enginetest::engine(1, plainSettings(17, 0));
    enginetest::run(again, in, plainSettings(3, 2)); // leave a switch and signal state behind
    again.prepare(48000.0, 512, s);
    const Stereo b = enginetest::run(again, in, s);
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.r, b.r);
}

TEST(DriveEngineConfig, ApplyTargetSettingsGivesTheIdleChainThePendingTypeWhileWarming)
{
    EngineSettings s = plainSettings(0, 1);
    s.drive = 24.0f;
    DriveEngine& e = enginetest::engine(0, s);
    EngineSettings next = s;
    next.type = 3;
    next.character = 2;
    float l[16] {}, r[16] {};
    // One grid block of silence is enough for the engine to see the new type and start warming the
    // idle chain, but far too short for the chains to swap.
    e.processInGridPieces(l, r, 16, next, nullptr);
    ASSERT_TRUE(e.warming);
    EXPECT_EQ(e.pending, EngineConfig::fromSettings(next));

    EngineSettings own = next;
    // The expected correction is worked out with auto level on and with the type and character of
    // the chain being checked, here the pending pair.
    own.autoLevel = true;
    const DriveChain& idle = e.chains[static_cast<std::size_t>(e.idleChain())];
    const DriveChain& active = e.chains[static_cast<std::size_t>(e.activeChain)];
    EXPECT_DOUBLE_EQ(idle.levelCorrectionDb, laneLevelCorrection(own));
    EXPECT_EQ(idle.stageType, kerv::ravelstrike::characterStageType(3));
    EXPECT_EQ(idle.character, 2);
    // The old type and character go back in: the active chain keeps them until the swap, while a
    // setting such as drive reaches both chains at once.
    own.type = 0;
    own.character = 1;
    EXPECT_DOUBLE_EQ(active.levelCorrectionDb, laneLevelCorrection(own));
    EXPECT_EQ(active.stageType, kerv::ravelstrike::characterStageType(0));
    EXPECT_DOUBLE_EQ(active.driveTargetDb, 24.0);
    EXPECT_DOUBLE_EQ(idle.driveTargetDb, 24.0);
}

TEST(DriveEngineConfig, OnlyStructuralChangesFade)
{
    // A placed attacking target whose zone type is its own (target 0), and one on the main type.
    EngineSettings base = withZone(plainSettings(0, 1), 0, 1 + 84, 6.0f);
    base = withZone(base, 1, 0, 9.0f);
    struct Case
    {
        const char* what;
        std::function<void(EngineSettings&)> change;
        bool fades;
    };
    // For a target with its own type, the amount matters to the fade only as zero or not: 6 to -12
    // does not fade, but 6 to 0 fades just as switching the target off does.
    const Case cases[] = {
        { "drive", [](EngineSettings& s) { s.drive = 30.0f; }, false },
        { "negative drive", [](EngineSettings& s) { s.drive = -10.0f; }, false },
        { "focus", [](EngineSettings& s) { s.targets[0].focus = 300.0f; }, false },
        { "width", [](EngineSettings& s) { s.targets[1].width = 3.0f; }, false },
        { "mix", [](EngineSettings& s) { s.mix = 0.5f; }, false },
        { "output", [](EngineSettings& s) { s.output = -3.0f; }, false },
        { "cab", [](EngineSettings& s) { s.cab = 0.3f; s.cabAuto = false; }, false },
        { "eq", [](EngineSettings& s) { s.targets[0].eq = false; }, false },
        { "eqBoost", [](EngineSettings& s) { s.eqBoost = 1.0f; }, false },
        { "amount between non-zero values", [](EngineSettings& s) { s.targets[0].amount = -12.0f; }, false },
        { "variant", [](EngineSettings& s) { s.variant = 3; }, false },
        { "limit", [](EngineSettings& s) { s.limit = true; }, false },
        { "type", [](EngineSettings& s) { s.type = 5; }, true },
        { "character", [](EngineSettings& s) { s.character = 0; }, true },
        { "oversample", [](EngineSettings& s) { s.oversample = 1; }, true },
        { "autoLevel", [](EngineSettings& s) { s.autoLevel = false; }, true },
        { "stereo", [](EngineSettings& s) { s.stereo = 2; }, true },
        { "own-type target off", [](EngineSettings& s) { s.targets[0].on = false; }, true },
        { "own-type target to amount 0", [](EngineSettings& s) { s.targets[0].amount = 0.0f; }, true },
        { "own type placed", [](EngineSettings& s) { s.targets[2].zoneCode = 1 + 88; s.targets[2].amount = -6.0f; }, true },
        { "own type changed", [](EngineSettings& s) { s.targets[0].zoneCode = 1 + 86; }, true },
    };
    // Long enough for the slowest switch: the change at 256, 1920 samples of warm-up, 1440 out,
    // the gap of 50 and 1440 in end at about sample 5106.
    const Stereo in = enginetest::testSignal(6144);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DriveEngine& e = enginetest::engine(0, base);
        EngineSettings changed = base;
        c.change(changed);
        bool faded = false;
        Stereo out = in;
        for (std::size_t pos = 0; pos < in.size(); pos += 128)
        {
            e.processInGridPieces(out.l.data() + pos, out.r.data() + pos, 128, pos < 256 ? base : changed, nullptr);
            // The state is looked at once per 128 samples, which cannot miss a fade because each
            // direction lasts at least 480 samples.
            faded = faded || e.fadeState != 0;
        }
        EXPECT_EQ(faded, c.fades);
        EXPECT_EQ(e.fadeState, 0);
        EXPECT_FALSE(e.warming);
        // The new configuration must have been taken over in each case, with or without a fade.
        EXPECT_EQ(e.current, EngineConfig::fromSettings(changed));
    }
}

TEST(DriveEngineSwitch, ATypeChangeWarmsFadesOutWaitsForTheGridGapsAndFadesIn)
{
    struct Case
    {
        const char* what;
        EngineSettings before, after;
        int fade;
    };
    const EngineSettings warm = plainSettings(0, 1);
    EngineSettings fuzz = plainSettings(2, 1);
    // Both sides of this case give target 1 a type of its own, so only that type differs. Such a
    // change takes a fade three times as long, 1440 samples instead of 480.
    EngineSettings targetBefore = withZone(plainSettings(0, 1), 1, 1 + 84, 9.0f);
    EngineSettings targetAfter = withZone(plainSettings(0, 1), 1, 1 + 87, 9.0f);
    const Case cases[] = {
        { "type", warm, fuzz, 480 },
        { "target type", targetBefore, targetAfter, 1440 },
    };
    // The change arrives 7 samples into a grid block: it is seen at the next grid start.
    const std::size_t change = 16 * 10 + 7, seen = 16 * 11;
    // In the longer case the fade-in ends at sample 176 + 1920 + 1440 + 50 + 1440 - 1 = 5025,
    // within the 5176 samples made here.
    const Stereo in = enginetest::testSignal(seen + 1920 + 2 * 1440 + 200);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The reference engine gets the same input but no change, so its output is what the old
        // chain would have played, and the warm-up and fade-out can be compared with it exactly.
        DriveEngine& ref = enginetest::engine(1, c.before);
        const Trace r = trace(ref, in, [&](std::size_t) { return c.before; });
        DriveEngine& e = enginetest::engine(0, c.before);
        const Trace t = trace(e, in, [&](std::size_t i) { return i < change ? c.before : c.after; });

        EXPECT_FALSE(t.warm[seen - 1]);
        EXPECT_TRUE(t.warm[seen]);
        // The old chain plays on unchanged for the 40 ms warm-up.
        const std::size_t fadeStart = firstWith(t.state, 1, 0);
        // Stops the test on failure because the later positions are counted from this one.
        ASSERT_EQ(fadeStart, seen + 1920);
        for (std::size_t i = 0; i < fadeStart; ++i)
            ASSERT_EQ(t.out.l[i], r.out.l[i]) << i;
        // Raised-cosine fade-out of the old chain's output.
        for (int j = 0; j < c.fade; ++j)
        {
            const std::size_t i = fadeStart + static_cast<std::size_t>(j);
            // The count runs down: the first faded sample still has gain 1 (count 480 of 480) and
            // the last has count 1, so full silence begins only with the sample after the fade.
            const float g = raisedCosine(c.fade - j, c.fade);
            ASSERT_EQ(t.out.l[i], r.out.l[i] * g) << j;
            ASSERT_EQ(t.out.r[i], r.out.r[i] * g) << j;
        }
        const std::size_t silent = fadeStart + static_cast<std::size_t>(c.fade);
        // The recorded state is the one after the sample, so the last faded sample already shows
        // state 2.
        EXPECT_EQ(firstWith(t.state, 2, 0), silent - 1);
        // Silence up to the next grid start, where the chains swap and the gap begins.
        const std::size_t gap = firstWith(t.state, 3, 0);
        // Rounds up to a multiple of 16. With the 480-sample fade, silent is 176 + 1920 + 480 =
        // 2576, itself a grid start, so the gap follows without a wait.
        EXPECT_EQ(gap, (silent + 15) / 16 * 16);
        // The swap falls on the first sample of the gap, while the output is zero, so the change
        // from one chain to the other makes no step in the signal.
        EXPECT_EQ(t.active[gap - 1], 0);
        EXPECT_EQ(t.active[gap], 1);
        // The gap covers 50 samples, from gap to gap + 49, and the last of them moves the state
        // on.
        EXPECT_EQ(firstWith(t.state, 4, gap), gap + 49);
        const std::size_t fadeIn = gap + 50;
        for (std::size_t i = silent; i <= fadeIn; ++i) // the fade-in starts at gain 0
            ASSERT_EQ(t.out.l[i], 0.0f) << i;
        // Count 1 of 480 gives a gain of about 0.00001, tiny but no longer zero.
        EXPECT_NE(t.out.l[fadeIn + 1], 0.0f);
        EXPECT_EQ(firstWith(t.state, 0, fadeIn), fadeIn + static_cast<std::size_t>(c.fade) - 1);
        EXPECT_EQ(e.current, EngineConfig::fromSettings(c.after));
        EXPECT_EQ(e.fadeLength, c.fade);
    }
}

TEST(DriveEngineSwitch, AStereoModeChangeFadesAtOnceAndRestartsBothChainsWithoutASwap)
{
    const EngineSettings before = plainSettings(0, 1);
    EngineSettings after = before;
    after.stereo = 1;
    DriveEngine& e = enginetest::engine(0, before);
    const Stereo in = enginetest::testSignal(16 * 20 + 480 + 50 + 480 + 64);
    const Trace t = trace(e, in, [&](std::size_t i) { return i < 16 * 20 ? before : after; });
    // No warm-up comes first, because the stages of the chains stay the same: the fade starts on
    // the very sample that brings the change.
    EXPECT_EQ(firstWith(t.state, 1, 0), 16u * 20u);
    for (bool w : t.warm)
        EXPECT_FALSE(w);
    // The same chain plays before and after, so the new mode has to be taken on during the
    // silence.
    for (int a : t.active)
        EXPECT_EQ(a, 0);
    // Sample 800 is a multiple of 16, so the gap follows the fade-out directly.
    EXPECT_EQ(firstWith(t.state, 3, 0), 16u * 20u + 480u);
    EXPECT_EQ(e.fadeState, 0);
    EXPECT_EQ(e.current.stereo, 1);
}

TEST(DriveEngineSwitch, AThirdConfigurationDuringTheWarmUpRestartsItAndAChangeBackCancelsIt)
{
    const EngineSettings a = plainSettings(0, 1), b = plainSettings(2, 1), c = plainSettings(5, 0);
    // The input has 3200 samples. A fade to b, asked for at 160, would start at 2080; c arrives at
    // 1280 and restarts the warm-up, so its fade would start at 3200, just past the end.
    const Stereo in = enginetest::testSignal(16 * 80 + 1920);
    {
        SCOPED_TRACE("third configuration");
        DriveEngine& e = enginetest::engine(0, a);
        const Trace t = trace(e, in, [&](std::size_t i) { return i < 16 * 10 ? a : i < 16 * 80 ? b : c; });
        EXPECT_EQ(firstWith(t.state, 1, 0), std::string::npos); // the second warm-up is cut short
        EXPECT_TRUE(e.warming);
        EXPECT_EQ(e.pending, EngineConfig::fromSettings(c));
        // All 1920 samples since c arrived have been counted, so the warm-up did restart from zero
        // at that point.
        EXPECT_EQ(e.warmSamples, 1920);
        EXPECT_EQ(e.activeChain, 0);
    }
    {
        SCOPED_TRACE("change back");
        DriveEngine& e = enginetest::engine(0, a);
        const Trace t = trace(e, in, [&](std::size_t i) { return i >= 16 * 10 && i < 16 * 80 ? b : a; });
        // The input goes on well past 2080, where the fade to b would have started, so the warm-up
        // was dropped and not merely delayed.
        EXPECT_EQ(firstWith(t.state, 1, 0), std::string::npos);
        EXPECT_TRUE(t.warm[16 * 80 - 1]);
        EXPECT_FALSE(t.warm[16 * 80]);
        EXPECT_FALSE(e.warming);
        EXPECT_EQ(e.current, EngineConfig::fromSettings(a));
    }
}

TEST(DriveEngineSwitch, AChangeInTheGapRestartsAtSilenceAndOneInTheFadeInFadesOutFromItsLevel)
{
    // A stereo change is ready at once, so the second change meets the first one's gap or fade-in.
    const EngineSettings a = plainSettings(0, 1);
    EngineSettings mid = a, side = a;
    mid.stereo = 1;
    side.stereo = 2;
    struct Case
    {
        std::size_t second; // sample of the second change (grid aligned)
        int stateBefore;    // state before the second change
        int stateAfter;     // state after the sample that saw it
        int counterAfter;   // fadeCounter after that sample
    };
    // First change at 160: fade-out 160..639, gap from 640 (50 samples), fade-in from 690. In the
    // gap the fade-out starts at silence and so ends at once; in the fade-in it starts from the
    // position reached (78 at sample 768) and takes one step.
    const Case cases[] = { { 656, 3, 2, 0 }, { 768, 4, 1, 768 - 690 - 1 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.second);
        DriveEngine& e = enginetest::engine(0, a);
        // The input ends with the sample that sees the second change, so the engine's fade counter
        // can be read right after it.
        const Stereo in = enginetest::testSignal(c.second + 1);
        const Trace t = trace(e, in, [&](std::size_t i) { return i < 160 ? a : i < c.second ? mid : side; });
        EXPECT_EQ(t.state[c.second - 1], c.stateBefore);
        EXPECT_EQ(t.state[c.second], c.stateAfter);
        EXPECT_EQ(e.fadeCounter, c.counterAfter);
        // As the length stays 480, count 78 stands for the same gain in both directions, about
        // 0.064, and turning from fade-in to fade-out makes no jump.
        EXPECT_EQ(e.fadeLength, 480);
    }
}

TEST(DriveEngineSwitch, TheLimitSwitchAppliesAtOnceWithoutAFade)
{
    EngineSettings s = plainSettings(0, 2);
    s.autoLevel = false; // the natural rise of level with drive
    s.drive = 40.0f;
    s.output = 12.0f;
    DriveEngine& e = enginetest::engine(0, s);
    const Stereo in = enginetest::testSignal(2048, 0.9f);
    Stereo out = enginetest::run(e, in, s);
    float peak = 0.0f;
    for (std::size_t i = 1024; i < out.size(); ++i)
        peak = std::max(peak, std::fabs(out.l[i]));
    // The unlimited output has to be this loud, or the run with the limiter on would prove
    // nothing.
    ASSERT_GT(peak, 1.5f);

    EngineSettings limited = s;
    limited.limit = true;
    // The same engine runs on without a new preparation, and the check starts at index 0: the
    // ceiling must hold from the first sample after the setting changes.
    out = enginetest::run(e, in, limited);
    EXPECT_EQ(e.fadeState, 0);
    EXPECT_FALSE(e.warming);
    EXPECT_TRUE(e.current.limit);
    EXPECT_TRUE(e.pending.limit);
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        ASSERT_LE(std::fabs(out.l[i]), static_cast<float>(e.limiter.ceilingLevel())) << i;
        ASSERT_LE(std::fabs(out.r[i]), static_cast<float>(e.limiter.ceilingLevel())) << i;
    }
}

TEST(DriveEngineSwitch, SwitchingOnTheAudioThreadAllocatesNothing)
{
    const EngineSettings a = plainSettings(0, 1);
    EngineSettings b = plainSettings(12, 2);
    b.oversample = 1;
    EngineSettings c = b;
    c.stereo = 2;
    c.oversample = 0;
    c.character = 0;
    c = withZone(c, 0, 1 + 90, 9.0f);
    DriveEngine& e = enginetest::engine(0, a);
    // The buffer is built before the first count is read, since creating it allocates; only the
    // processing loop lies between the two readings.
    Stereo buffer = enginetest::testSignal(3 * 6144);
    const long before = testsupport::allocationCount();
    for (std::size_t pos = 0; pos < buffer.size(); pos += 256)
    {
        // Each of the three switches gets 6144 samples, more than the roughly 4850 of the slowest
        // one. They cover type, character, oversampling, stereo mode and a target with its own
        // type, then the way back.
        const EngineSettings& s = pos < 6144 ? b : pos < 2 * 6144 ? c : a;
        e.processInGridPieces(buffer.l.data() + pos, buffer.r.data() + pos, 256, s, nullptr);
    }
    EXPECT_EQ(testsupport::allocationCount(), before);
    // Shows that the switches really were completed, so the allocation count covers them from
    // start to end.
    EXPECT_EQ(e.current, EngineConfig::fromSettings(a));
}

TEST(DriveEngineConfig, TypesZeroToEightRunTheirVoiceLaneAwayFromNormalExceptFold)
{
    DriveEngine& e = enginetest::engine(0, plainSettings());
    for (int type = 0; type < 19; ++type)
        for (int character = 0; character < 3; ++character)
        {
            SCOPED_TRACE(testing::Message() << "type " << type << " character " << character);
            const EngineConfig config = EngineConfig::fromSettings(plainSettings(type, character));
            // The configuration goes straight to chain 1 without a switch, so the 57 combinations
            // can be checked without processing any audio.
            e.applyConfig(config, 1);
            const DriveChain& chain = e.chains[1];
            // From type 9 on a lane is expected at each character. Type 5 has one at character 0
            // but not at 1; type 4 has none at all and sets characterShaping away from character 1
            // instead.
            const bool laneExpected = type >= 9 || (character != 1 && type != 4);
            EXPECT_EQ(chain.mainLane != nullptr, laneExpected);
            EXPECT_EQ(chain.characterShaping, type == 4 && character != 1);
            EXPECT_EQ(e.chains[0].stageType, kerv::ravelstrike::characterStageType(0)); // untouched
        }
}
