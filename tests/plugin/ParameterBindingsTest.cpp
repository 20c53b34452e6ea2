// The raw-value bindings of a parameter tree, the per-block snapshot into the engine settings and
// the copy of the move controls into the motion engine.
#include "ParameterBindings.h"
#include "ParameterLayout.h"
#include "RavelStrikeProcessor.h"
#include "motion/TargetMotion.h"
#include "support/AllocationCounter.h"
#include "support/TreeHost.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace
{
using namespace ravelstrike;
using B = ParameterBindings;

// A processor with its tree bound, and plain-value writes as a host or the editor makes them.
struct BoundProcessor
{
    // The bindings point at the values inside the processor's own tree, so they are valid for as
    // long as this object lives.
    BoundProcessor() { bindParameterPointers (bindings, processor.parameters); }

    void set (const juce::String& id, float plain)
    {
        auto* p = processor.parameters.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        // The host interface takes normalised values, so the plain one is converted first. A focus
        // or width may come back slightly off, which is why the tests compare those with a
        // tolerance.
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    EngineSettings snapshot() const
    {
        EngineSettings s;
        s.drive = -99.0f; // the snapshot starts from the record's defaults, not from what was there
        s.lawMode = 0;
        return snapshotParameters (s, bindings);
    }

    RavelStrikeProcessor processor;
    ParameterBindings bindings;
};

// Bindings over plain atomics, for values no tree can hold (out of range, halves, NaN).
struct RawValues
{
    RawValues()
    {
        // This processor goes away at the end of the constructor. Its defaults are therefore
        // copied into `values`, and the bindings point there instead of into its tree.
        BoundProcessor defaults;
        for (int i = 0; i < B::count; ++i)
        {
            values[(std::size_t) i].store (defaults.bindings.read (i));
            bindings.values[(std::size_t) i] = &values[(std::size_t) i];
        }
    }

    // The bindings hold the addresses of these atomics. Atomics cannot be copied, so neither can
    // this struct, and the pointers cannot end up referring to another object's values.
    std::array<std::atomic<float>, B::count> values;
    ParameterBindings bindings;
};

TEST (ParameterBindings, TheLayoutBindsAllSixtyFourAndAMissingIdBindsNull)
{
    BoundProcessor bound;
    // A set drops duplicates, so its size equals the count only if no two indices share an id.
    std::set<juce::String> ids;
    for (int i = 0; i < B::count; ++i)
    {
        const auto id = bindingParameterId (i);
        ids.insert (id);
        EXPECT_NE (bound.bindings.values[(std::size_t) i], nullptr) << id;
        // It must be the very atomic the tree updates; a copy of its value would miss later
        // changes.
        EXPECT_EQ (bound.bindings.values[(std::size_t) i], bound.processor.parameters.getRawParameterValue (id)) << id;
    }
    EXPECT_EQ (ids.size(), (std::size_t) B::count);
    // The loop shows that each index has an id of its own, but not that it is the right one. These
    // samples tie the named indices to their ids, with targets counted from 0 in the code and from
    // 1 in the id: focus (0) is "z1_focus".
    struct Spot { int index; const char* id; };
    for (const auto& s : { Spot { B::drive, "drive" }, Spot { B::collide, "collide" }, Spot { B::focus (0), "z1_focus" },
                           Spot { B::targetSource (3), "z4_source" }, Spot { B::shape (1), "z2_shape" },
                           Spot { B::nofollow (2), "z3_nofollow" }, Spot { B::eq (3), "z4_eq" }, Spot { B::on (0), "z1_on" },
                           Spot { B::movedepth (1), "z2_movedepth" }, Spot { B::movenote (3), "z4_movenote" } })
        EXPECT_EQ (bindingParameterId (s.index), s.id) << s.index;
    // Indices just outside the range, on both sides, give an empty id instead of reading past the
    // table.
    EXPECT_EQ (bindingParameterId (-1), "");
    EXPECT_EQ (bindingParameterId (64), "");

    // A tree that lacks ids: those entries stay null, the others bind.
    testsupport::TreeHost small (juce::AudioProcessorValueTreeState::ParameterLayout {
        std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "mix", 1 }, "Mix", 0.0f, 100.0f, 100.0f) });
    ParameterBindings partial;
    bindParameterPointers (partial, small.tree);
    for (int i = 0; i < B::count; ++i)
        EXPECT_EQ (partial.values[(std::size_t) i] != nullptr, i == B::mix) << bindingParameterId (i);
}

TEST (ParameterBindings, DefaultSnapshotIsTheDefaultRecord)
{
    const auto s = BoundProcessor().snapshot();
    EXPECT_EQ (s.drive, 12.0f);
    EXPECT_EQ (s.type, 0);
    EXPECT_EQ (s.variant, 0);
    EXPECT_EQ (s.character, 1);
    EXPECT_EQ (s.engagementShift, 0.0f);
    EXPECT_EQ (s.oversample, 0);
    const float focus[] = { 1000.0f, 120.0f, 3000.0f, 8000.0f }, width[] = { 2.0f, 1.5f, 1.5f, 1.5f };
    for (std::size_t t = 0; t < 4; ++t)
    {
        const auto& target = s.targets[t];
        // Relative, since a rounding error grows with the frequency: 0.01 Hz is allowed at 1000 Hz
        // and 0.08 Hz at 8000 Hz.
        EXPECT_NEAR (target.focus, focus[t], focus[t] * 1.0e-5f) << t;
        EXPECT_NEAR (target.width, width[t], 1.0e-5f) << t;
        EXPECT_EQ (target.amount, 0.0f) << t;
        EXPECT_EQ (target.zoneCode, 0) << t;
        EXPECT_EQ (target.shape, 0) << t;
        EXPECT_FALSE (target.eq) << t;
        EXPECT_TRUE (target.on) << t;
        EXPECT_FALSE (target.fastGlide) << t;
    }
    EXPECT_TRUE (s.autoLevel);
    EXPECT_EQ (s.output, 0.0f);
    // The parameter is a percentage and the setting a fraction: the default of 100 arrives as 1.
    EXPECT_EQ (s.mix, 1.0f);
    EXPECT_EQ (s.stereo, 0);
    EXPECT_EQ (s.eqBoost, 0.0f);
    EXPECT_TRUE (s.cabAuto);
    EXPECT_EQ (s.cab, 1.0f);
    EXPECT_FALSE (s.limit);
    EXPECT_EQ (s.eqBoostTargets, 3);
    // snapshot() put 0 here beforehand, so reading 2 shows that the record was reset to its
    // defaults before the parameters were applied.
    EXPECT_EQ (s.lawMode, 2);
    EXPECT_EQ (s.lawExemptions, 1);
    EXPECT_TRUE (s.lawMeasured);
    EXPECT_EQ (s.lawCurveMode, 4);
    EXPECT_FALSE (s.lawZoneOption);
    EXPECT_EQ (s.lawScale, 1.0);
    EXPECT_FALSE (s.lawTargetFilters);
}

TEST (ParameterBindings, SnapshotReadsTheTreeByItsRules)
{
    BoundProcessor bound;
    bound.set ("drive", -7.25f);
    bound.set ("source", 13.0f);
    bound.set ("character", 2.0f);
    bound.set ("oversample", 1.0f);
    bound.set ("autolevel", 0.0f);
    bound.set ("output", -3.5f);
    bound.set ("mix", 37.0f);
    bound.set ("stereo", 2.0f);
    bound.set ("cabauto", 0.0f);
    bound.set ("cab", 40.0f);
    bound.set ("limit", 1.0f);
    bound.set ("z1_source", 4.0f);
    bound.set ("z2_source", 5.0f);
    bound.set ("z4_source", 18.0f);
    bound.set ("z1_shape", 2.0f);
    bound.set ("z3_db", -12.0f);
    bound.set ("z3_focus", 440.0f);
    bound.set ("z3_width", 0.75f);
    // The boost needs both switches. Target 2 has eq without on here, and the other targets have
    // on by default but not eq, so no target qualifies.
    bound.set ("z2_eq", 1.0f); // eq without on gives no boost
    bound.set ("z2_on", 0.0f);
    auto s = bound.snapshot();
    EXPECT_EQ (s.drive, -7.25f);
    EXPECT_EQ (s.type, 13);
    EXPECT_EQ (s.character, 2);
    EXPECT_EQ (s.oversample, 1);
    EXPECT_FALSE (s.autoLevel);
    EXPECT_EQ (s.output, -3.5f);
    EXPECT_FLOAT_EQ (s.mix, 0.37f);
    EXPECT_EQ (s.stereo, 2);
    EXPECT_FALSE (s.cabAuto);
    EXPECT_FLOAT_EQ (s.cab, 0.4f);
    EXPECT_TRUE (s.limit);
    // The source is an index into a table of codes, not the code itself: 4 gives 86, 5 gives 87
    // and 18 gives 96. Target 3 keeps source 0, whose code is 0.
    EXPECT_EQ (s.targets[0].zoneCode, 86);
    EXPECT_EQ (s.targets[1].zoneCode, 87);
    EXPECT_EQ (s.targets[2].zoneCode, 0);
    EXPECT_EQ (s.targets[3].zoneCode, 96);
    EXPECT_EQ (s.targets[0].shape, 0) << "the shape parameter is never read";
    EXPECT_NEAR (s.targets[2].focus, 440.0f, 0.01f);
    EXPECT_NEAR (s.targets[2].width, 0.75f, 1.0e-5f);
    EXPECT_EQ (s.targets[2].amount, -12.0f);
    EXPECT_TRUE (s.targets[1].eq);
    EXPECT_FALSE (s.targets[1].on);
    EXPECT_EQ (s.eqBoost, 0.0f);

    // Eq and on together boost, whatever the target's amount (here none at all).
    bound.set ("z2_on", 1.0f);
    s = bound.snapshot();
    EXPECT_EQ (s.targets[1].amount, 0.0f);
    EXPECT_EQ (s.eqBoost, 1.0f);
}

TEST (ParameterBindings, SnapshotRoundsHalvesAwayAndClampsTargetTypes)
{
    RawValues raw;
    // A stored value stays for the later calls. That does no harm here, because each check reads
    // just the field whose parameter it has set.
    const auto snapshotWith = [&raw] (int index, float value) {
        raw.values[(std::size_t) index].store (value);
        EngineSettings s;
        return snapshotParameters (s, raw.bindings);
    };
    struct Case { float source; std::int32_t zoneCode; };
    // Rounding comes before the lookup: 2.5 becomes 3, whose code is 4, while 2.49 becomes 2,
    // whose code is 85. Values outside the table are held at its ends, so 25 and infinity give the
    // same 96 as source 18, and negative values give 0. NaN compares false with everything, so it
    // needs a defined result as well, which is 0.
    const Case cases[] = { { 2.5f, 4 }, { 2.49f, 85 }, { 25.0f, 96 }, { -3.0f, 0 }, { -0.5f, 0 },
                           { std::numeric_limits<float>::quiet_NaN(), 0 }, { std::numeric_limits<float>::infinity(), 96 } };
    for (const auto& c : cases)
        EXPECT_EQ (snapshotWith (B::targetSource (2), c.source).targets[2].zoneCode, c.zoneCode) << c.source;

    EXPECT_EQ (snapshotWith (B::character, 1.5f).character, 2);
    // Halves round away from zero on the negative side too. The character is not clamped, so -2
    // reaches the settings as it is.
    EXPECT_EQ (snapshotWith (B::character, -1.5f).character, -2);
    EXPECT_EQ (snapshotWith (B::stereo, 0.4999f).stereo, 0);
    EXPECT_TRUE (snapshotWith (B::limit, 0.5f).limit);
    // The largest float below one half. Adding 0.5 to it in single precision rounds up to exactly
    // 1, so rounding by adding a half and taking the floor would wrongly switch the limiter on.
    EXPECT_FALSE (snapshotWith (B::limit, 0.49999997f).limit);
}

TEST (ParameterBindings, MoveControlsReachTheMotionEngine)
{
    BoundProcessor bound;
    bound.set ("z2_movedepth", 25.0f);
    bound.set ("z2_moverate", 3.5f);
    bound.set ("z2_movesync", 0.0f);
    bound.set ("z2_movenote", 13.0f);
    bound.set ("z4_movenote", 23.0f);
    TargetMotion motion;
    updateTargetMotion (motion, bound.bindings);

    struct Want { double depth, rateHz, noteBeats; bool sync; };
    // Targets 1 and 3 show the defaults and target 4 differs in its note alone. Target 2 has sync
    // off, yet its note length is still passed on: note 13 is one beat. A depth of 25 percent
    // becomes 0.25.
    const Want want[] = { { 0.5, 0.4, 4.0, true }, { 0.25, 3.5, 1.0, false }, { 0.5, 0.4, 4.0, true }, { 0.5, 0.4, 1.0 / 12.0, true } };
    for (std::size_t t = 0; t < 4; ++t)
    {
        const auto& m = motion.liveMoves[t];
        // Set for all four targets, including those whose controls were left at their defaults.
        EXPECT_TRUE (m.fresh.load()) << t;
        EXPECT_NEAR (m.depth.load(), want[t].depth, 1.0e-6) << t;
        EXPECT_NEAR (m.rateHz.load(), want[t].rateHz, 1.0e-5) << t;
        EXPECT_DOUBLE_EQ (m.noteBeats.load(), want[t].noteBeats) << t;
        EXPECT_EQ (m.sync.load(), want[t].sync) << t;
    }

    // A note index beyond the table is held at its ends.
    RawValues raw;
    raw.values[(std::size_t) B::movenote (0)].store (40.0f);
    raw.values[(std::size_t) B::movenote (1)].store (-2.0f);
    updateTargetMotion (motion, raw.bindings);
    // 40 is held at the last note, the same twelfth of a beat that index 23 gave above, and -2 at
    // the first, 24 beats.
    EXPECT_DOUBLE_EQ (motion.liveMoves[0].noteBeats.load(), 1.0 / 12.0);
    EXPECT_DOUBLE_EQ (motion.liveMoves[1].noteBeats.load(), 24.0);
}

TEST (ParameterBindings, PerBlockWorkAllocatesNothing)
{
    BoundProcessor bound;
    TargetMotion motion;
    EngineSettings s;
    // Opened after the processor and the motion engine are built, because building them may
    // allocate and just the work done for each block is to be counted.
    const testsupport::AllocationScope scope;
    // Several rounds on the same objects, so an allocation made on the first block and one made on
    // a later block are both caught.
    for (int block = 0; block < 8; ++block)
    {
        snapshotParameters (s, bound.bindings);
        updateTargetMotion (motion, bound.bindings);
    }
    EXPECT_EQ (scope.count(), 0);
}
} // namespace
