// The editor's small control operations on the machine and on host doubles for the branches this
// machine lacks: the type step from a type the menu does not hold, missions that open (the scene
// re-reads its targets) and one that does not ("COULD NOT LOAD"), the eq state's clamp and step
// (an eq parameter and a number of states the double chooses), the character readout, and the
// controls whose parameter is missing.
#include "support/EditorRig.h"
#include "support/RecordingMachineScene.h"

#include <gtest/gtest.h>

#include <string>

using editortest::EditorRig;
using editortest::TestClock;

namespace {

// Runs the editor's type, mission, eq and character operations, on the machine itself or through
// ControlsHost, which forwards to the machine except for the answers a test changes. The host's
// createScene gives the editor a SyncCountingScene and keeps a pointer to it, so a test can count
// how often the editor makes the scene re-read its targets. Parameter ids are set before rig.open,
// because the editor looks for its controls when it opens, while the number of eq states may
// change under an open editor. Presses go in through pressAt and mouseDown, and the results are
// read back from parameters, flash text and event records.
class SyncCountingScene : public testsupport::RecordingMachineScene
{
public:
    int syncs = 0;
    void syncFromParameters() override { ++syncs; }
};

// The machine with the answers a test changes: an eq parameter and its number of states, no
// character or follow parameter, and a scene that counts its re-reads.
class ControlsHost : public testsupport::ForwardingMachineHost
{
public:
    using ForwardingMachineHost::ForwardingMachineHost;
    // The editor's eq index follows this even when it changes after opening; the eq test relies on
    // that to run its cases on one editor.
    int eqStates = 2;
    const char* characterId = "character";
    const char* followId = "follow";
    // Not owned: the editor holds the scene. It is null until createScene has run, and each
    // further open points it at the new editor's scene.
    SyncCountingScene* scene = nullptr;

    std::int32_t getNumEqStates() override { return eqStates; }
    const char* getCharacterParameterId() override { return characterId; }
    const char* getFollowParameterId() override { return followId; }
    std::unique_ptr<vantle::MachineScene> createScene(vantle::MachineEditor&) override
    {
        auto made = std::make_unique<SyncCountingScene>();
        // Taken before the return hands ownership away; afterwards the test has no other way to
        // the counter.
        scene = made.get();
        return made;
    }
};

juce::MouseEvent pressAt(vantle::MachineEditor& e, double fx, double fy)
{
    // Converts face units to component pixels: the component starts at face point 15, 10 and is
    // 870 units wide. At 1050 pixels, face x 817.5 becomes (817.5 - 15) * 1050 / 870, about 968.5.
    const double k = e.getWidth() / 870.0;
    const juce::Point<float> p(static_cast<float>((fx - 15.0) * k), static_cast<float>((fy - 10.0) * k));
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier, 1.0f,
                            0.0f, 0.0f, 0.0f, 0.0f, &e, &e, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false);
}

} // namespace

TEST(EditorControls, TheTypeStepStartsAtAnEndOfTheMenuFromATypeTheMenuDoesNotHold)
{
    EditorRig rig;
    vantle::MachineEditor& e = rig.editor();
    vantle::MachineHost& m = rig.machine;
    const int n = m.getTypeMenuSize();
    int outside = -1;
    // Finds the first type that no menu position yields; with more types than positions there must
    // be one.
    for (int t = 0; t < m.getNumTypes() && outside < 0; ++t)
    {
        bool listed = false;
        for (int p = 0; p < n; ++p)
            listed = listed || m.getTypeAtMenuPosition(p) == t;
        if (!listed)
            outside = t;
    }
    ASSERT_GE(outside, 0) << "19 types, 18 menu positions";
    for (int direction : { 1, -1 })
    {
        // Set again for each direction, since the first step already leaves a type that the menu
        // holds.
        e.setParameterValue("source", static_cast<float>(outside));
        e.stepType(direction);
        EXPECT_EQ(static_cast<int>(e.parameterValue("source")), m.getTypeAtMenuPosition(direction > 0 ? 0 : n - 1))
            << "direction " << direction;
    }
    // Every step goes on by one position, all the way round.
    e.setParameterValue("source", static_cast<float>(m.getTypeAtMenuPosition(0)));
    for (int p = 1; p <= n; ++p)
    {
        e.stepType(1);
        // The last step has p equal to n, and n % n = 0 expects the first position again.
        EXPECT_EQ(static_cast<int>(e.parameterValue("source")), m.getTypeAtMenuPosition(p % n));
    }
}

TEST(EditorControls, AMissionThatOpensIsReReadByTheSceneAndOneThatDoesNotSaysSo)
{
    EditorRig rig;
    ControlsHost host(rig.machine);
    rig.open(&host);
    vantle::MachineEditor& e = rig.editor();
    ASSERT_TRUE(rig.machine.saveMission("GOOD ONE"));
    std::vector<vantle::MissionEntry> list = rig.machine.listMissions();
    ASSERT_FALSE(list.empty());
    // The folder is taken from the last listed mission, so the list must end with a saved one for
    // the broken file to land beside it.
    const juce::File folder = juce::File(list.back().path).getParentDirectory();
    ASSERT_TRUE(folder.getChildFile("Broken.rsmission").replaceWithText("not a mission"));
    // Listed again because the new file can shift positions; both missions are then looked up by
    // name, not by an assumed index.
    list = rig.machine.listMissions();
    int broken = -1, good = -1;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i].name == "Broken")
            broken = static_cast<int>(i);
        if (list[i].isUser && list[i].name != "Broken")
            good = static_cast<int>(i);
    }
    ASSERT_GE(broken, 0);
    ASSERT_GE(good, 0);

    e.setParameterValue("drive", 30.0f);
    e.openMissionAt(3);
    // A count of exactly 1 also shows that opening the editor made no re-read of its own.
    EXPECT_EQ(host.scene->syncs, 1);
    EXPECT_EQ(rig.machine.getCurrentMissionIndex(), 3);
    e.openMissionAt(good);
    EXPECT_EQ(host.scene->syncs, 2);
    const float drive = e.parameterValue("drive");
    // Cleared so that the text checked next can only come from the failed opening.
    e.screen.flashText = {};
    e.openMissionAt(broken);
    EXPECT_EQ(e.screen.flashText, "COULD NOT LOAD");
    EXPECT_EQ(host.scene->syncs, 2);
    EXPECT_EQ(e.parameterValue("drive"), drive) << "the machine keeps its settings";
    // The index stays on the last mission that did open, matching the settings that were kept.
    EXPECT_EQ(rig.machine.getCurrentMissionIndex(), good);
}

TEST(EditorControls, TheEqIndexNeverLeavesItsStatesAndTheEqButtonStepsRoundThem)
{
    EditorRig rig;
    ControlsHost host(rig.machine);
    host.eqId = "z1_movenote"; // a choice of 24 values stands in for an eq parameter
    rig.open(&host);
    vantle::MachineEditor& e = rig.editor();
    ASSERT_TRUE(e.eqPresent);

    struct Case
    {
        int states, stored, index;
    };
    // The index is the stored value held to the last state, and fewer than two states count as
    // two: 5 states with 9 stored give 4, while 0 states with 7 stored give 1.
    const Case cases[] { { 2, 0, 0 }, { 2, 1, 1 }, { 2, 5, 1 }, { 3, 2, 2 }, { 3, 23, 2 },
                         { 1, 1, 1 }, { 0, 7, 1 }, { 5, 3, 3 }, { 5, 9, 4 } };
    for (const Case& c : cases)
    {
        host.eqStates = c.states;
        e.setParameterValue("z1_movenote", static_cast<float>(c.stored));
        EXPECT_EQ(e.eqIndex(), c.index) << c.states << " states, stored " << c.stored;
    }

    host.eqStates = 2;
    e.setParameterValue("z1_movenote", 0.0f);
    const char* expected[] { "EQ: ATTACK ZONES BOOST", "EQ OFF", "EQ: ATTACK ZONES BOOST" };
    for (int i = 0; i < 3; ++i)
    {
        // Moves the clock between steps, so an event time left over from the previous step would
        // not match.
        TestClock::advance(1.0);
        e.stepEq();
        // Starting from 0 with two states, the three steps give 1, 0 and 1.
        EXPECT_EQ(e.eqIndex(), (i + 1) % 2);
        EXPECT_EQ(e.screen.flashText, expected[i]);
        EXPECT_EQ(e.eqEvent.state, (i + 1) % 2);
        EXPECT_EQ(e.eqEvent.switchedOn, (i + 1) % 2 == 1);
        EXPECT_DOUBLE_EQ(e.eqEvent.time, e.nowSeconds());
        EXPECT_TRUE(e.animTimer.isTimerRunning());
    }
    e.setParameterValue("z1_movenote", 5.0f);
    e.stepEq();
    // With two states the stored 5 reads as index 1, and (1 + 1) % 2 = 0.
    EXPECT_EQ(e.parameterValue("z1_movenote"), 0.0f) << "a stored 5 counts as the last state and goes round to 0";

    // A press on the face's eq button steps it, where a face layout has one.
    vantle::FaceLayout layout = *rig.machine.getFaceLayout();
    // Covers 700 to 720 by 300 to 320. The first press below is half a unit inside the far corner,
    // the second half a unit beyond the right edge.
    layout.eqButtonArea = { 700.0f, 300.0f, 20.0f, 20.0f };
    host.faceLayout = &layout;
    rig.open(&host);
    vantle::MachineEditor& withButton = rig.editor();
    withButton.mouseDown(pressAt(withButton, 719.5, 319.5));
    // The parameter belongs to the machine and kept its 0 across the reopening, so one step makes
    // it 1.
    EXPECT_EQ(withButton.parameterValue("z1_movenote"), 1.0f);
    withButton.mouseDown(pressAt(withButton, 720.5, 310.0));
    // Had the press counted as a hit, the step would have gone round to 0.
    EXPECT_EQ(withButton.parameterValue("z1_movenote"), 1.0f);
}

TEST(EditorControls, TheCharacterReadoutNamesThePositionAndMissingParametersDisableTheirControls)
{
    EditorRig rig;
    vantle::MachineEditor& e = rig.editor();
    const char* names[] { "CHARACTER: GENTLE", "CHARACTER: NORMAL", "CHARACTER: BRUTAL" };
    for (int i = 0; i < 3; ++i)
    {
        e.setParameterValue("character", static_cast<float>(i));
        EXPECT_EQ(e.characterKnobText(), names[i]);
    }

    ControlsHost host(rig.machine);
    // Two ways for a control to lack its parameter: here an id that names none, below no id at
    // all.
    host.characterId = "nosuchcharacter";
    host.followId = nullptr;
    rig.open(&host);
    vantle::MachineEditor& bare = rig.editor();
    EXPECT_FALSE(bare.characterPresent);
    bare.screen.flashText = {};
    bare.mouseDown(pressAt(bare, 817.5, 215.0));
    EXPECT_EQ(bare.faceDrag, 0) << "no character parameter: the slider does nothing";
    bare.toggleFollow();
    // The middle of the follow button, which spans 797.5 to 837.5 by 263.75 to 306.25; the press
    // must do as little as the direct call above.
    bare.mouseDown(pressAt(bare, 817.5, 285.0));
    EXPECT_TRUE(bare.screen.flashText.isEmpty());
    EXPECT_FALSE(bare.animTimer.isTimerRunning());
    // Read past the double: the machine itself still has a follow parameter, and neither the call
    // nor the press may have changed it.
    EXPECT_EQ(rig.processor->getValueTreeState().getParameter("follow")->getValue(), 0.0f);
}
