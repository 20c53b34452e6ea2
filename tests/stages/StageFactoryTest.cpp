// The stage factories and the type map: names of all 96 stage types, the fall-backs for types
// out of range, the stage that sounds for each type at each character, and that every type
// prepares, characterises, shapes, and re-prepares without allocating.
#include "support/AllocationCounter.h"

#include "stages/StageFactory.h"
#include "stages/TypeMap.h"
#include "stages/VoiceStages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using kerv::ravelstrike::characterStageType;
using kerv::ravelstrike::makeProductStage;
using kerv::vesk::makeStage;
using kerv::vesk::Stage;

namespace {

// The index is the stage type: 0 to 74 come from makeStage and 75 to 95 from makeProductStage.
// Some names occur twice, such as "Blown" at 78 and 88, so a name alone does not identify a type.
const char* const kStageNames[96] {
    "Vesk Tube", "Vesk Tape", "Wavefold", "Hard Fuzz", "Crush",
    "Saturn Warm Tape", "Saturn Warm Tube", "Saturn Clean Tube", "Saturn Gentle Sat",
    "Decap A (his .16)", "J-37 (Dirtiest 7.5)",
    "Soft 1", "Soft 2", "Soft 3", "Soft 4", "Soft 5", "Soft 6", "Soft 7", "Soft 8", "Soft 9",
    "Hard 1", "Hard 2", "Hard 3", "Hard 4", "Hard 5", "Hard 6",
    "Lean 1", "Lean 2", "Lean 3", "Lean 4", "Lean 5",
    "Half 1", "Half 2",
    "Rectify 1", "Rectify 2", "Rectify 3", "Rectify 4", "Rectify 5", "Rectify 6", "Rectify 7", "Rectify 8",
    "Rectify 9", "Rectify 10", "Rectify 11", "Rectify 12",
    "Swell 1", "Swell 2", "Swell 3", "Swell 4",
    "Fold 1", "Fold 2", "Fold 3", "Fold 4", "Fold 5", "Fold 6", "Fold 7", "Fold 8", "Fold 9", "Fold 10",
    "Fold 11", "Fold 12",
    "Step 1", "Step 2", "Step 3", "Gap 1",
    "Bent 1", "Bent 2", "Bent 3", "Bent 4", "Bent 5", "Bent 6", "Bent 7", "Bent 8", "Bent 9", "Bent 10",
    "Lo-Fi Crush", "Hot Tape", "Punch Pre", "Blown", "Octave",
    "Amp Clean", "Amp Chime", "Amp Stack", "Amp Lead",
    "Hot", "Punch", "Diode", "Lo-Fi Crush", "Blown", "Octave",
    "Smash", "Smear", "Choke", "Ghost", "Swarm", "Quake",
};

// Stage type 0..95 through the factory that owns it.
std::unique_ptr<Stage> make(int stageType)
{
    // Product kinds count from 0, so type 75 is kind 0 and type 95 is kind 20. Passing 75 or more
    // to makeStage would give its last stage instead.
    return stageType < 75 ? makeStage(stageType) : makeProductStage(stageType - 75);
}

double noise(int i)
{
    unsigned v = static_cast<unsigned>(i) * 2654435761u + 12345u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    v ^= v >> 15;
    // The remainder is 0 to 20000, so the result runs from -1 to 1 inclusive. The value depends
    // only on i, which makes runs repeatable.
    return static_cast<double>(v % 20001u) / 10000.0 - 1.0;
}

} // namespace

TEST(StageFactory, EveryStageTypeHasItsName)
{
    for (int type = 0; type < 96; ++type)
    {
        // Fresh from the factory: the rate and gain checked below are the defaults that hold
        // before prepare.
        auto s = make(type);
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s->name(), kStageNames[type]) << type;
        EXPECT_EQ(s->sampleRate, 48000.0) << type;
        EXPECT_EQ(s->smallSignalGain, 1.0) << type;
    }
}

TEST(StageFactory, TypesOutOfRangeFallBack)
{
    // The library factory clamps to the nearest end. Types 75 to 95 are valid stage types but not
    // library ones, so they too end at the last library stage.
    const struct { int type; const char* name; } library[] {
        { -1, "Vesk Tube" }, { INT_MIN, "Vesk Tube" }, { 75, "Bent 10" }, { 95, "Bent 10" }, { INT_MAX, "Bent 10" },
    };
    for (const auto& c : library)
        EXPECT_STREQ(makeStage(c.type)->name(), c.name) << c.type;
    // Product kinds do not clamp: one past the end, 21, gives kind 0 just as a negative kind does,
    // and not the last stage.
    for (int kind : { 0, -1, 21, 1000, INT_MIN })
        EXPECT_STREQ(makeProductStage(kind)->name(), "Lo-Fi Crush") << kind;
    // Saturn modes clamp at both ends, so 9 below gives the last mode.
    for (int mode : { -4, 0 })
        EXPECT_STREQ(kerv::vesk::makeSaturnStage(mode)->name(), "Saturn Warm Tape") << mode;
    EXPECT_STREQ(kerv::vesk::makeSaturnStage(9)->name(), "Saturn Gentle Sat");
    EXPECT_STREQ(kerv::vesk::makeTubeStage()->name(), "Vesk Tube");
    EXPECT_STREQ(kerv::ravelstrike::makePunchStage()->name(), "Punch Pre");
}

TEST(TypeMap, EachTypeFindsItsStageTypeAndClamps)
{
    // Position is the character type, value the stage type. The order is not monotonic: type 6
    // goes to 75 while type 5 goes to 32.
    const int expected[19] { 0, 76, 3, 77, 2, 32, 75, 78, 79, 80, 81, 82, 83, 90, 91, 92, 93, 94, 95 };
    for (int type = 0; type < 19; ++type)
        EXPECT_EQ(characterStageType(type), expected[type]) << type;
    // Types beyond the 19 entries take the nearest end, so 25 is read as 18 and gives 95.
    EXPECT_EQ(characterStageType(-3), 0);
    EXPECT_EQ(characterStageType(INT_MIN), 0);
    EXPECT_EQ(characterStageType(25), 95);
    EXPECT_EQ(characterStageType(INT_MAX), 95);
    // Built while the program loaded: a call allocates nothing.
    const auto before = testsupport::allocationCount();
    EXPECT_EQ(characterStageType(5), 32);
    EXPECT_EQ(testsupport::allocationCount(), before);
}

TEST(TypeMap, EachTypeSoundsThroughItsStageAtEachCharacter)
{
    // The stage a type runs: its mapped stage at NORMAL; at GENTLE and BRUTAL the voice stage for
    // the first nine types except "Fold", which keeps its plain stage; the lanes of the other
    // types take the character themselves.
    struct Row { const char* type; const char* gentle; const char* normal; const char* brutal; };
    // "gentle" and "voice" are the literal names that some voice stages report. Other voice stages
    // carry the plain stage's name, so the row for Hot reads the same three times although its
    // outer columns come from makeVoiceStage.
    const Row rows[19] {
        { "Warm", "gentle", "Vesk Tube", "voice" },
        { "Hot", "Hot Tape", "Hot Tape", "Hot Tape" },
        { "Fuzz", "gentle", "Hard Fuzz", "Hard Fuzz" },
        { "Punch", "Punch Pre", "Punch Pre", "Punch Pre" },
        { "Fold", "Wavefold", "Wavefold", "Wavefold" },
        { "Diode", "gentle", "Half 2", "Half 2" },
        { "Crush", "Lo-Fi Crush", "Lo-Fi Crush", "Lo-Fi Crush" },
        { "Blown", "Blown", "Blown", "Blown" },
        { "Octave", "Octave", "Octave", "Octave" },
        { "Clean", "Amp Clean", "Amp Clean", "Amp Clean" },
        { "Chime", "Amp Chime", "Amp Chime", "Amp Chime" },
        { "Stack", "Amp Stack", "Amp Stack", "Amp Stack" },
        { "Lead", "Amp Lead", "Amp Lead", "Amp Lead" },
        { "Smash", "Smash", "Smash", "Smash" },
        { "Smear", "Smear", "Smear", "Smear" },
        { "Choke", "Choke", "Choke", "Choke" },
        { "Ghost", "Ghost", "Ghost", "Ghost" },
        { "Swarm", "Swarm", "Swarm", "Swarm" },
        { "Quake", "Quake", "Quake", "Quake" },
    };
    for (int type = 0; type < 19; ++type)
        for (int character = 0; character < 3; ++character)
        {
            // Character 1 is NORMAL and takes the mapped stage. Type 4 is Fold, which is left out
            // even though it lies within the first nine.
            const bool voiced = character != 1 && type <= 8 && type != 4;
            const auto stage = voiced ? ravelstrike::makeVoiceStage(type, character) : make(characterStageType(type));
            const Row& r = rows[type];
            // The column follows the character: 0 is gentle, 1 is normal and 2 is brutal.
            EXPECT_STREQ(stage->name(), character == 0 ? r.gentle : character == 1 ? r.normal : r.brutal)
                << r.type << " at character " << character;
        }
}

TEST(StageFactory, EveryTypePreparesCharacterisesShapesAndRePreparesWithoutAllocating)
{
    for (int type = 0; type < 96; ++type)
    {
        auto s = make(type);
        // The first prepare and the characterisation run before the count is taken, so they are
        // free to allocate tables.
        s->prepare(48000.0);
        s->characteriseStage();
        s->setSmallSignalMode(true);
        for (double v : s->levelCompensation)
            ASSERT_TRUE(std::isfinite(v)) << type;
        ASSERT_TRUE(std::isfinite(s->smallSignalGain)) << type;

        // From here on nothing may allocate: a second prepare at the same rate, the reset and the
        // audio path must work in the storage they already have. The message streamed to the
        // assertion in the loop is built only on failure, so it does not disturb the count.
        const auto before = testsupport::allocationCount();
        s->prepare(48000.0);
        s->reset();
        double energy = 0.0;
        for (int i = 0; i < 960; ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                // Inputs reach ±2. The offset of 7 samples gives the channels different signals.
                const double y = s->post(ch, s->shape(s->pre(ch, 2.0 * noise(i + 7 * ch))));
                ASSERT_TRUE(std::isfinite(y)) << type << " sample " << i;
                energy += y * y;
            }
        EXPECT_EQ(testsupport::allocationCount(), before) << kStageNames[type];
        // Finite output alone would also hold for a stage that produced only silence.
        EXPECT_GT(energy, 0.0) << kStageNames[type];
    }
}

TEST(StageFactory, NameOnlyStagesPassTheSignalAndCharacteriseAsIdentity)
{
    // Types 80 to 95 have a name but no processing of their own, so each of the three calls must
    // return its argument exactly, on either channel.
    for (int type = 80; type < 96; ++type)
    {
        auto s = make(type);
        s->prepare(96000.0);
        for (double x : { -3.0, 0.0, 0.25, 17.0 })
        {
            EXPECT_EQ(s->pre(1, x), x);
            EXPECT_EQ(s->shape(x), x);
            EXPECT_EQ(s->post(0, x), x);
        }
        s->characteriseStage();
        // With an identity curve k dB of drive raises the level by k dB, so the compensation is
        // -k: entry 12 is -12 dB.
        for (int k : { 0, 12, 30, 48 })
            EXPECT_NEAR(s->levelCompensation[static_cast<size_t>(k)], -k, 0.01) << type << " " << k;
        EXPECT_NEAR(s->smallSignalGain, 1.0, 1e-12);
    }
}

TEST(StageFactory, EveryCurveOnABlockIsTheCurveOnEachValue)
{
    // shapeBlock may take its asinh and powers from the vector math (within 1e-14 of the
    // library's) but is otherwise each value through shape: every stage type and every voice stage,
    // over ±1e-6 .. ±300 and the values that are not finite, in blocks of eight and a ragged rest.
    std::vector<double> in { 0.0, -0.0, std::nan(""), INFINITY, -INFINITY };
    // 86 exponents with two signs and the five special values make 177 inputs: 22 blocks of eight
    // and a last block of one. The first block mixes NaN and infinities with ordinary values, so a
    // special value must not disturb its neighbours.
    for (int i = -60; i <= 25; ++i)
        for (double sign : { 1.0, -1.0 })
            in.push_back(sign * std::pow(10.0, i / 10.0));
    std::vector<std::unique_ptr<kerv::vesk::Stage>> stages;
    for (int type = 0; type < 96; ++type)
        stages.push_back(make(type));
    // Characters 0 and 2 only, because NORMAL uses the mapped stages already in the list. Voice 4
    // is built here as well, although Fold is not played through it.
    for (int voice = 0; voice <= 8; ++voice)
        for (int character : { 0, 2 })
            stages.push_back(ravelstrike::makeVoiceStage(voice, character));
    for (auto& s : stages)
    {
        s->prepare(48000.0);
        s->setSmallSignalMode(true);
        // shapeBlock overwrites its input, so it works on a copy and the original values stay
        // available for the single calls.
        std::vector<double> block = in;
        // The count is the smaller of 8 and what is left, so the last call does not read past the
        // end.
        for (std::size_t start = 0; start < block.size(); start += 8)
            s->shapeBlock(block.data() + start, static_cast<int>(std::min<std::size_t>(8, block.size() - start)));
        for (std::size_t i = 0; i < in.size(); ++i)
        {
            // The expected value decides how to compare. NaN equals nothing, itself included, and
            // the difference of two equal infinities is NaN, so neither could pass EXPECT_NEAR.
            const double want = s->shape(in[i]);
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(block[i])) << s->name() << " at " << in[i];
            else if (std::isinf(want))
                EXPECT_EQ(block[i], want) << s->name() << " at " << in[i];
            else
                EXPECT_NEAR(block[i], want, 1e-12 * std::max(1.0, std::fabs(want))) << s->name() << " at " << in[i];
        }
    }
}

TEST(StageFactory, EveryStagesTwoChannelFiltersAreItsFiltersOnEachChannel)
{
    // preFrame and postFrame (both channels in one call) against pre and post of channel 0, then
    // channel 1, on two stages of each type and each voice stage, over loud noise.
    auto stages = [] {
        // Called twice to get two separate sets. The filters keep state, so running both forms on
        // one stage would feed each sample through it twice.
        std::vector<std::unique_ptr<kerv::vesk::Stage>> s;
        for (int type = 0; type < 96; ++type)
            s.push_back(make(type));
        for (int voice = 0; voice <= 8; ++voice)
            for (int character : { 0, 2 })
                s.push_back(ravelstrike::makeVoiceStage(voice, character));
        return s;
    };
    auto framed = stages(), single = stages();
    for (std::size_t n = 0; n < framed.size(); ++n)
    {
        kerv::vesk::Stage& a = *framed[n];
        kerv::vesk::Stage& b = *single[n];
        a.prepare(48000.0);
        b.prepare(48000.0);
        // 4800 frames are 100 ms, long enough for Punch to complete 100 of its detector blocks and
        // for its gain to move.
        for (int i = 0; i < 4800; ++i)
        {
            // The channels get different signals at different levels, so swapped or shared channel
            // state shows up as a mismatch.
            double x[2] = { 2.0 * noise(i), 1.5 * noise(i + 9999) };
            double y[2] = { x[0], x[1] };
            // Works in place, which is why y starts as a copy and x is kept for the single calls.
            a.preFrame(y);
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_NEAR(y[ch], b.pre(ch, x[ch]), 1e-12 * std::max(1.0, std::fabs(y[ch]))) << a.name() << " pre " << i;
            // Both post filters receive the output of a's pre filter, so a rounding difference in
            // pre is not carried into the post comparison. The shape is skipped, as only the
            // filters are compared.
            double z[2] = { y[0], y[1] };
            a.postFrame(z);
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_NEAR(z[ch], b.post(ch, y[ch]), 1e-12 * std::max(1.0, std::fabs(z[ch]))) << a.name() << " post " << i;
        }
    }
}
