// The scene against the real processor: the field's bounds, selection, pulses and type mapping,
// and the one way to the per-target parameters (one gesture pair and one undo step per edit, a
// parameter the host does not answer, values that are not finite).
#include "editor/juce/MachineEditor.h"
#include "field/juce/DriveScene.h"
#include "plugin/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace
{
/// Counts the change gestures and value changes of one parameter.
struct GestureCount : juce::AudioProcessorParameter::Listener
{
    // Registers itself by address and unregisters in the destructor, so the parameter must outlive
    // this object and the object must not be moved.
    explicit GestureCount (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCount() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override { ++values; }
    // The conditional picks the counter itself, not a copy, so the increment lands in begins or
    // ends.
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, values = 0;
};

/// Gesture counts for every per-target parameter of a tree, by target and suffix.
struct TargetGestureCounts
{
    // Turns a target counted from 0 into the parameter's id, so id (2, "width") is "z3_width".
    static juce::String id (int target, const char* suffix) { return "z" + juce::String (target + 1) + "_" + suffix; }

    explicit TargetGestureCounts (juce::AudioProcessorValueTreeState& tree)
    {
        // Listens to 4 targets times 12 suffixes, 48 parameters, so a gesture on a wrong target or
        // suffix shows up in the totals.
        for (int t = 0; t < 4; ++t)
            for (const char* s : { "focus", "width", "db", "shape", "source", "eq", "nofollow", "on", "movesync",
                                   "movedepth", "moverate", "movenote" })
                counts[id (t, s)] = std::make_unique<GestureCount> (*tree.getParameter (id (t, s)));
    }
    // Throws for a pair that is not listened to, so a mistyped suffix cannot pass as a count of
    // zero.
    const GestureCount& of (int target, const char* suffix) const { return *counts.at (id (target, suffix)); }
    int begins() const
    {
        int n = 0;
        for (const auto& c : counts)
            n += c.second->begins;
        return n;
    }
    int ends() const
    {
        int n = 0;
        for (const auto& c : counts)
            n += c.second->ends;
        return n;
    }
    // Held by pointer because each counter is registered with its parameter by address and has to
    // stay where it was made.
    std::map<juce::String, std::unique_ptr<GestureCount>> counts;
};

/// The host answers no "z3_width", as its contract allows.
class ProcessorWithoutZ3Width : public RavelStrikeProcessor
{
public:
    // Only the lookup answers null; the parameter itself stays in the tree. A test can therefore
    // still read it by id and see whether the scene wrote to it by another way.
    juce::RangedAudioParameter* getTargetParameter (std::int32_t target, const juce::String& suffix) override
    {
        return target == 2 && suffix == "width" ? nullptr : RavelStrikeProcessor::getTargetParameter (target, suffix);
    }
};

// The order of the members matters: the editor is built on the processor, and destruction in
// reverse takes the editor down first.
struct SceneRig
{
    explicit SceneRig (std::unique_ptr<RavelStrikeProcessor> p = processortest::preparedProcessor())
        : processor (std::move (p)), editor (*processor), scene (dynamic_cast<DriveScene*> (editor.scene.get()))
    {
    }
    std::unique_ptr<RavelStrikeProcessor> processor;
    vantle::MachineEditor editor;
    // Belongs to the editor. It is null if the editor's scene is of another type.
    DriveScene* scene;
};

float normalisedOf (RavelStrikeProcessor& p, const juce::String& id)
{
    return p.parameters.getParameter (id)->getValue();
}

TEST (DriveSceneField, BoundsAreInclusive)
{
    SceneRig rig;
    ASSERT_NE (rig.scene, nullptr);
    struct Case { double x, y; bool on; };
    // The field covers 12 to 244 by 22 to 166 dots, edges included. A position that is not a
    // number fails both comparisons and so counts as outside.
    const Case cases[] = { { 12.0, 90.0, true }, { 244.0, 90.0, true }, { 100.0, 22.0, true }, { 100.0, 166.0, true },
                           { 11.99, 90.0, false }, { 100.0, 166.01, false },
                           { std::numeric_limits<double>::quiet_NaN(), 90.0, false } };
    for (const Case& c : cases)
        EXPECT_EQ (rig.scene->hitTestField (c.x, c.y), c.on) << c.x << ", " << c.y;
    EXPECT_TRUE (rig.scene->sceneItems().empty());
    EXPECT_TRUE (rig.scene->hasMotionControls());
}

TEST (DriveSceneField, PulsesSitOnTheAxesAndCycle)
{
    SceneRig rig;
    auto& zones = rig.scene->model();
    struct Case { double hz, db, x, y; bool attack; };
    // x is 14 + 76 * log10 (hz / 20): 1000 Hz gives 14 + 129.12 = 143.12. y is 164 less 68/15 dots
    // for each decibel of either sign: -12 dB gives 164 - 54.4 = 109.6. The sign shows only in the
    // attack flag.
    const Case cases[] = { { 20.0, 30.0, 14.0, 28.0, true }, { 1000.0, -12.0, 143.1217, 109.6, false },
                           { 20000.0, 6.0, 242.0, 136.8, true }, { 1000.0, 30.0, 143.1217, 28.0, true },
                           { 440.0, 3.0, 14.0 + 76.0 * std::log10 (22.0), 150.4, true } };
    int slot = 0;
    for (const Case& c : cases)
    {
        zones.target[1] = rsface::ZoneTarget { c.hz, 1.5, c.db, 0 };
        // Read before the pulse starts, since this is the slot the pulse will take.
        EXPECT_EQ (rig.scene->nextPulseIndex(), slot);
        rig.scene->startPulse (1, 0.25);
        const auto& pulse = rig.scene->dropPulses()[(std::size_t) slot];
        EXPECT_NEAR (pulse.x, c.x, 1e-4) << c.hz;
        EXPECT_NEAR (pulse.y, c.y, 1e-9) << c.db;
        EXPECT_EQ (pulse.attack, c.attack);
        EXPECT_GT (pulse.startTime, -1.0);
        slot = (slot + 1) % 4;
    }
    EXPECT_EQ (rig.scene->nextPulseIndex(), 1) << "five pulses wrap round four slots";
    // A target number out of range must not use up a slot, or it would push out a pulse that is
    // still showing.
    for (int bad : { -1, 4 })
        rig.scene->startPulse (bad, 0.0);
    EXPECT_EQ (rig.scene->nextPulseIndex(), 1);
}

TEST (DriveSceneField, SelectionMaskCoversPresentTargetsOnly)
{
    SceneRig rig;
    auto& zones = rig.scene->model();
    // A gain other than 0 dB is what makes a slot present, so only targets 0 and 2 can be selected
    // from here on.
    zones.target[0].gainDb = 6.0;
    zones.target[2].gainDb = -9.0;
    rig.scene->setClock (3.5);
    // Asks for all four. The bits of the free slots fall away, 15 becomes 5, and only the selected
    // ones are stamped with the clock's 3.5 s.
    rig.scene->setSelectionMask (15);
    EXPECT_EQ (rig.scene->selectionMask(), 5);
    EXPECT_EQ (zones.selectedAt[0], 3.5);
    EXPECT_EQ (zones.selectedAt[1], -1e9);

    // The mask is checked against presence when it is read as well, so a stale flag does no harm.
    zones.selected[1] = true; // a flag left on a free slot
    EXPECT_EQ (rig.scene->selectionMask(), 5);
    // The whole mask is replaced, so a request without a valid bit clears the selection of 5.
    rig.scene->setSelectionMask (16 | 2); // bit 4 names no target, slot 1 is free
    EXPECT_EQ (rig.scene->selectionMask(), 0);
    rig.scene->setSelectionMask (4);
    EXPECT_EQ (rig.scene->selectionMask(), 4);
    rig.scene->sceneItemClicked (0);
    EXPECT_EQ (rig.scene->selectionMask(), 4);

    EXPECT_FALSE (rig.scene->isAnythingMoving());
    zones.moving[3] = true;
    EXPECT_TRUE (rig.scene->isAnythingMoving());
}

TEST (DriveSceneParameters, SourceValuesMapToTypesBothWays)
{
    struct Case { double source; int type; };
    // The two numberings differ by one up to source 4 and agree from 5 to 18. Values are rounded
    // first, so 4.4 is source 4 and type 3. Below zero reads as MAIN, type -1; above 18, or not a
    // number, is unknown, type -2.
    const Case cases[] = { { 0.0, -1 }, { 1.0, 0 }, { 4.0, 3 }, { 5.0, 5 }, { 18.0, 18 }, { 19.0, -2 },
                           { -3.0, -1 }, { 4.4, 3 }, { 18.6, -2 }, { std::numeric_limits<double>::quiet_NaN(), -2 } };
    for (const Case& c : cases)
        EXPECT_EQ (DriveScene::targetSourceType (c.source), c.type) << c.source;

    // Picking MAIN, WARM, PUNCH, DIODE and QUAKE writes these values; FOLD and unknown types none.
    SceneRig rig;
    struct Pick { int type, source; };
    const Pick picks[] = { { -1, 0 }, { 0, 1 }, { 3, 4 }, { 5, 5 }, { 18, 18 } };
    for (const Pick& p : picks)
    {
        // Here -1 means that the type has no source value, while on the other side the type -1
        // stands for MAIN, whose value is 0.
        const int value = DriveScene::sourceValueForType (p.type);
        EXPECT_EQ (value, p.source);
        rig.scene->writeTargetParameter (1, "source", value);
        EXPECT_EQ (processortest::plainOf (*rig.processor, "z2_source"), (float) p.source);
        EXPECT_EQ (DriveScene::targetSourceType (rig.scene->readTargetParameter (1, "source")), p.type);
    }
    for (int ignored : { 4, 19, -2 })
        EXPECT_EQ (DriveScene::sourceValueForType (ignored), -1) << ignored;
}

TEST (DriveSceneParameters, EachEditIsOneGesturePairAndOneUndoStep)
{
    SceneRig rig;
    TargetGestureCounts counts (rig.processor->parameters);
    auto& undo = rig.processor->getUndo();
    // A first edit gives the history its base entry.
    rig.scene->writeTargetParameter (0, "movedepth", 30.0);
    undo.commit();
    // Counted after the base entry, so the three edits below, each closed by its own commit, must
    // add exactly three.
    const int entries = undo.getNumEntries();

    rig.scene->writeTargetParameter (1, "focus", 440.0);
    undo.commit();
    rig.scene->writeTargetSwitch (1, "eq", true);
    undo.commit();
    rig.scene->writeTargetParameter (3, "db", -12.5);
    undo.commit();

    EXPECT_NEAR (rig.scene->readTargetParameter (1, "focus"), 440.0, 0.01);
    EXPECT_EQ (normalisedOf (*rig.processor, "z2_eq"), 1.0f);
    EXPECT_TRUE (rig.scene->readTargetSwitch (1, "eq"));
    EXPECT_EQ (rig.scene->readTargetParameter (3, "db"), -12.5);
    for (const auto* suffix : { "focus", "eq" })
    {
        EXPECT_EQ (counts.of (1, suffix).begins, 1) << suffix;
        EXPECT_EQ (counts.of (1, suffix).ends, 1) << suffix;
        // One notification per edit: the value is not written a second time when the gesture ends.
        EXPECT_EQ (counts.of (1, suffix).values, 1) << suffix;
    }
    // The fourth pair belongs to the first edit, the depth of target 0.
    EXPECT_EQ (counts.begins(), 4);
    EXPECT_EQ (counts.ends(), 4);
    EXPECT_EQ (undo.getNumEntries(), entries + 3);

    // The write inside an open gesture adds no gesture of its own.
    rig.scene->beginTargetGesture (0, "width");
    // This call writes the bare value and leaves gestures to its caller. The shape below has none
    // open and is still written, with no pair counted.
    rig.scene->setZoneParameter (0, "width", 3.0);
    rig.scene->setZoneParameter (0, "shape", 2.0);
    rig.scene->endTargetGesture (0, "width");
    EXPECT_EQ (counts.of (0, "width").begins, 1);
    EXPECT_EQ (counts.of (0, "shape").begins, 0);
    EXPECT_NEAR (rig.scene->readTargetParameter (0, "width"), 3.0, 1e-3);
    EXPECT_EQ (rig.scene->readTargetParameter (0, "shape"), 2.0);
}

TEST (DriveSceneParameters, ValuesThatAreNotFiniteReadAsDefaultsAndAreNotWritten)
{
    SceneRig rig;
    TargetGestureCounts counts (rig.processor->parameters);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Set directly on the parameters, because the scene's own writers would refuse such a value.
    rig.processor->parameters.getParameter ("z1_focus")->setValue (nan);
    rig.processor->parameters.getParameter ("z4_width")->setValue (nan);
    EXPECT_NEAR (rig.scene->readTargetParameter (0, "focus"), 1000.0, 1e-3);
    EXPECT_NEAR (rig.scene->readTargetParameter (3, "width"), 1.5, 1e-5);

    rig.scene->writeTargetParameter (1, "focus", std::numeric_limits<double>::infinity());
    rig.scene->setZoneParameter (1, "db", std::nan (""));
    EXPECT_EQ (counts.begins(), 0);
    EXPECT_EQ (counts.of (1, "focus").values + counts.of (1, "db").values, 0);
    // The second target's default focus is 120 Hz, not the first one's 1000, so the rejected write
    // left it alone.
    EXPECT_NEAR (rig.scene->readTargetParameter (1, "focus"), 120.0, 1e-3);

    // Targets outside 0..3 name no parameter: reads give 0, writes nothing.
    rig.scene->writeTargetParameter (4, "focus", 500.0);
    rig.scene->writeTargetSwitch (-1, "on", false);
    EXPECT_EQ (rig.scene->readTargetParameter (4, "focus"), 0.0);
    EXPECT_EQ (counts.begins() + counts.ends(), 0);
}

TEST (DriveSceneParameters, AParameterTheHostDoesNotAnswerReadsItsDefaultAndIsNeverWritten)
{
    auto p = std::make_unique<ProcessorWithoutZ3Width>();
    // The subclass does not come from the helper that prepares a processor, so its rate and block
    // size are set here before the editor is built on it.
    p->setRateAndBufferSizeDetails (48000.0, 512);
    p->prepareToPlay (48000.0, 512);
    SceneRig rig (std::move (p));
    // Gives the tree a value other than the default of 1.5. If the scene went round the host's
    // lookup it would read 4 here. It comes before the counters, so this write is not counted.
    processortest::setPlain (*rig.processor, "z3_width", 4.0f);
    TargetGestureCounts counts (rig.processor->parameters);

    EXPECT_NEAR (rig.scene->readTargetParameter (2, "width"), 1.5, 1e-5) << "the layout's default";
    rig.scene->writeTargetParameter (2, "width", 2.5);
    // The unanswered width and the normal focus are open at the same time, to show that the one is
    // skipped at begin, write and end without disturbing the other.
    rig.scene->beginTargetGesture (2, "width");
    rig.scene->beginTargetGesture (2, "focus");
    rig.scene->setZoneParameter (2, "width", 3.0);
    rig.scene->setZoneParameter (2, "focus", 250.0);
    rig.scene->endTargetGesture (2, "focus");
    rig.scene->endTargetGesture (2, "width");

    EXPECT_NEAR (processortest::plainOf (*rig.processor, "z3_width"), 4.0f, 1e-3f) << "never written";
    EXPECT_EQ (counts.of (2, "width").begins + counts.of (2, "width").ends + counts.of (2, "width").values, 0);
    EXPECT_EQ (counts.of (2, "focus").begins, 1);
    EXPECT_EQ (counts.of (2, "focus").ends, 1);
    EXPECT_NEAR (rig.scene->readTargetParameter (2, "focus"), 250.0, 0.01);
    EXPECT_EQ (counts.begins(), counts.ends());
}
} // namespace

namespace
{
TEST (DriveSceneFollow, ASceneMadeDuringTheDemoShowsTheDemoTreeAndListensToTheOwn)
{
    auto processor = processortest::preparedProcessor();
    // The user's tree has follow on and the demo's has it off, so the display tells which of the
    // two the scene reads.
    processortest::setPlain (*processor, "follow", 1.0f);
    ASSERT_EQ (processor->startDemo(), 0);
    ASSERT_NE (processor->demoTree(), nullptr);
    ASSERT_LT (processor->demoTree()->getParameter ("follow")->getValue(), 0.5f) << "the demo starts without follow";
    {
        vantle::MachineEditor editor (*processor);
        auto* scene = dynamic_cast<DriveScene*> (editor.scene.get());
        ASSERT_NE (scene, nullptr);
        EXPECT_FALSE (scene->followDisplayOn());
        // The listener stays on the user's own parameter even though the display follows the
        // demo's tree.
        EXPECT_EQ (scene->listenedFollowParameter(), processor->parameters.getParameter ("follow"));
        // Target parameters come from the demo's tree too.
        scene->writeTargetParameter (0, "focus", 700.0);
        EXPECT_NEAR (processor->demoTree()->getParameter ("z1_focus")->convertFrom0to1 (
                         processor->demoTree()->getParameter ("z1_focus")->getValue()), 700.0f, 0.1f);
        // Still the default, so the write reached the demo's tree alone.
        EXPECT_NEAR (processortest::plainOf (*processor, "z1_focus"), 1000.0f, 0.1f);
    }
    processor->stopDemo();
}
} // namespace
