// The editor's construction and teardown on the machine: what it takes from the host and in
// which order, the pictures the face layout replaces, the window tables, the frame timer, the
// first-run choice between tutorial and demo, the parameter helpers (absent ids included), the
// clocks and the face animation window; opened and closed again and again.
#include "support/EditorRig.h"

#include "editor/juce/EmbeddedPictures.h"

#include <gtest/gtest.h>

using editortest::EditorRig;
using editortest::TestClock;

// Opens the editor through a rig, on the machine itself or on a forwarding double whose answers a
// test changes, and checks what the editor holds right after construction and how its helpers
// answer. A double is set up before rig.open hands it over, because the scene, ids, pictures and
// first-run choice are checked as construction left them, before a frame has run. Time comes from
// TestClock, so ages and time limits can be compared to fractions of a millisecond.
TEST(EditorConstruction, TakesSceneIdsAndFlagsFromTheHost)
{
    EditorRig rig({ 1000.0, false });
    testsupport::ForwardingMachineHost through(rig.machine);
    rig.open(&through);
    vantle::MachineEditor& e = rig.editor();
    EXPECT_EQ(through.createSceneCalls, 1);
    ASSERT_FALSE(through.idCalls.empty());
    EXPECT_EQ(through.idCalls.front(), "createScene") << "the scene comes before the ids are read";
    // One createScene entry plus four id reads make 5; only a minimum is asked, so reading an id
    // twice does not fail the test.
    EXPECT_GE(through.idCalls.size(), 5u) << "then the four ids";
    EXPECT_NE(e.scene, nullptr);
    EXPECT_EQ(e.characterId, "character");
    EXPECT_EQ(e.driveId, "drive");
    EXPECT_EQ(e.outputId, "output");
    EXPECT_TRUE(e.characterPresent);
    EXPECT_FALSE(e.eqPresent) << "\"eq\" names no global parameter on this machine";
    EXPECT_TRUE(e.isDefaultDriveId());
    EXPECT_EQ(e.characterPositions, 3);
    EXPECT_EQ(e.faceFlags, rig.machine.getFaceFlags());
    EXPECT_EQ(e.frameTimerInterval(), 33);
    ASSERT_EQ(e.spectrum.longTransform.window.size(), 8192u);
    ASSERT_EQ(e.spectrum.shortTransform.window.size(), 2048u);
    // Both windows start at 0 and reach exactly 1 at half their length: 8192 / 2 = 4096 and 2048 /
    // 2 = 1024.
    EXPECT_EQ(e.spectrum.longTransform.window[0], 0.0f);
    EXPECT_EQ(e.spectrum.longTransform.window[4096], 1.0f);
    EXPECT_EQ(e.spectrum.shortTransform.window[1024], 1.0f);
    EXPECT_EQ(e.spectrum.scopeHistory.size(), 8192u);
    EXPECT_TRUE(e.isVisible() || e.screen.isVisible());
    EXPECT_EQ(e.screen.getParentComponent(), &e);
    // The editor's time counts from its own opening, so it is 0 until the test clock moves.
    EXPECT_DOUBLE_EQ(e.editorTimeNow(), 0.0);

    // Through a double whose eq id names a global switch, the eq control is present.
    rig.close();
    through.eqId = "limit";
    rig.open(&through);
    EXPECT_TRUE(rig.editor().eqPresent);
    rig.editor().setParameterValue("limit", 1.0f);
    EXPECT_TRUE(rig.editor().isEqOn());
}

TEST(EditorConstruction, FaceLayoutNamesReplaceTheGenericCasePictures)
{
    EditorRig rig;
    const vantle::FaceLayout* face = rig.machine.getFaceLayout();
    ASSERT_NE(face, nullptr) << "this machine has a face layout";
    vantle::MachineEditor& e = rig.editor();
    const juce::Image* on1x = e.getImage("qk_case_on_1x_jpg");
    const juce::Image* off1x = e.getImage("qk_case_off_1x_jpg");
    ASSERT_NE(on1x, nullptr);
    ASSERT_NE(off1x, nullptr);
    // Equal pixel data pointers mean that the case picture shares the cached image; a copy with
    // the same contents would fail.
    EXPECT_EQ(e.caseOn1x.getPixelData(), on1x->getPixelData());
    EXPECT_EQ(e.caseOff1x.getPixelData(), off1x->getPixelData());
    EXPECT_EQ(e.caseOn2x.getWidth(), 1800);
    EXPECT_EQ(e.caseOff2x.getHeight(), 1200);
    // The layout's case shows the follow button, the generic one does not: the prepared 2x
    // picture is the layout's.
    const juce::Image generic = vantle::decodeEmbeddedPicture(vantle::findEmbeddedResource("case_on_2x_jpg"));
    // The follow button in 2x pixels: its face position 797.5, 263.75 doubles to 1595, 527.5, with
    // y rounded up to 528.
    const juce::Rectangle<int> follow(1595, 528, 80, 80);
    EXPECT_GT(editortest::meanColour(e.caseOn2x, follow).getBrightness(),
              editortest::meanColour(generic, follow).getBrightness() + 0.1f);

    // A layout name that is not embedded keeps the generic picture.
    vantle::FaceLayout missing = *face;
    // Works on a copy of the machine's layout, and only entry 0 changes, the one behind caseOn2x.
    missing.caseImages[0] = "no_such_case_jpg";
    testsupport::ForwardingMachineHost through(rig.machine);
    through.faceLayout = &missing;
    rig.open(&through);
    EXPECT_EQ(rig.editor().caseOn2x.getWidth(), 1800);
    // Both candidate pictures are 1800 wide, so the width cannot tell them apart; a brightness
    // within 0.02 of the generic one can.
    EXPECT_LT(std::abs(editortest::meanColour(rig.editor().caseOn2x, follow).getBrightness()
                       - editortest::meanColour(generic, follow).getBrightness()), 0.02f);
}

TEST(EditorConstruction, FirstRunStartsTheTutorialUnlessTheMachineHasADemo)
{
    EditorRig rig({ 1000.0, false });
    testsupport::ForwardingMachineHost through(rig.machine);
    through.demoScriptEmpty = true;
    rig.open(&through);
    // Read before any tick: the choice is only pending at this point, and exactly one of the two
    // may be.
    EXPECT_TRUE(rig.editor().tutorial->autoStartPending);
    EXPECT_FALSE(rig.editor().demo->autoStartPending);
    through.demoScriptEmpty = false; // this machine's own script
    rig.open(&through);
    EXPECT_FALSE(rig.editor().tutorial->autoStartPending);
    EXPECT_TRUE(rig.editor().demo->autoStartPending);
}

TEST(EditorConstruction, OpensAndClosesAgainAndAgainWithFramesAndBlocks)
{
    EditorRig rig({ 1000.0, false });
    for (int i = 0; i < 5; ++i)
    {
        rig.open();
        rig.runBlocks(3);
        rig.tick();
        rig.tick();
        // Both ticks must count on the editor opened in this round; a minimum leaves room for a
        // further frame.
        EXPECT_GE(rig.editor().frameCounter, 2u);
        rig.close();
    }
}

TEST(EditorHelpers, ParameterValuesInRealUnitsAndAbsentIdsGiveZeroAndWriteNothing)
{
    EditorRig rig;
    vantle::MachineEditor& e = rig.editor();
    e.setParameterValue("drive", 12.0f);
    // The tolerance leaves room for the trip between real units and the host's 0 to 1 value.
    EXPECT_NEAR(e.parameterValue("drive"), 12.0f, 1e-3f);
    e.setParameterValue("drive", 100.0f); // beyond the range: snapped to its end
    EXPECT_NEAR(e.parameterValue("drive"), 48.0f, 1e-3f);
    e.setParameterValue("character", 2.0f);
    EXPECT_EQ(e.parameterValue("character"), 2.0f);

    // Every parameter is recorded, not just the eq, so a write that lands on some other parameter
    // shows up as a difference too.
    juce::StringArray before;
    for (auto* p : rig.machine.getProcessor().getParameters())
        before.add(juce::String(p->getValue()));
    EXPECT_EQ(e.findHostParameter("eq"), nullptr);
    EXPECT_EQ(e.parameterValue("eq"), 0.0f);
    e.setParameterValue("eq", 1.0f);
    e.setParameterValue("", 1.0f);
    EXPECT_FALSE(e.isEqOn());
    juce::StringArray after;
    for (auto* p : rig.machine.getProcessor().getParameters())
        after.add(juce::String(p->getValue()));
    EXPECT_EQ(before, after);
}

TEST(EditorHelpers, ClocksEventTimesAndTheFaceAnimationWindow)
{
    EditorRig rig;
    vantle::MachineEditor& e = rig.editor();
    ASSERT_NE(e.faceLayout, nullptr);
    TestClock::advance(2.0);
    EXPECT_NEAR(e.editorTimeNow(), 2.0, 1e-9);
    EXPECT_DOUBLE_EQ(e.nowSeconds(), TestClock::seconds);

    juce::Component& c = e;
    // Builds a mouse event stamped the given number of milliseconds before the test's wall clock;
    // a negative age lies in the future.
    auto eventAged = [&](int ms) {
        const juce::Time stamp(TestClock::wallMs - ms);
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                &c, &c, stamp, {}, stamp, 1, false);
    };
    // The event's age is taken off the editor time but kept between 0 and 0.25 s: 400 ms counts as
    // 0.25, 100 ms as 0.1, and a stamp 50 ms ahead as 0.
    EXPECT_NEAR(e.eventTime(eventAged(400)), e.editorTimeNow() - 0.25, 1e-9);
    EXPECT_NEAR(e.eventTime(eventAged(100)), e.editorTimeNow() - 0.1, 1e-9);
    EXPECT_NEAR(e.eventTime(eventAged(-50)), e.editorTimeNow(), 1e-9);

    EXPECT_FALSE(e.isFaceAnimating());
    // The two ages enclose the end of the animation window: 0.467 s still animates, 0.469 s no
    // longer does.
    e.followEvent.time = e.nowSeconds() - 0.467;
    EXPECT_TRUE(e.isFaceAnimating());
    e.followEvent.time = e.nowSeconds() - 0.469;
    EXPECT_FALSE(e.isFaceAnimating());
    // The follow event has run out by now, so the eq event alone has to keep the face animating.
    e.eqEvent.time = e.nowSeconds() - 0.1;
    EXPECT_TRUE(e.isFaceAnimating());
    // The eq event is still only 0.1 s old; without a face layout that no longer matters.
    e.faceLayout = nullptr;
    EXPECT_FALSE(e.isFaceAnimating());

    // Twice the 870 unit design width, so a face unit is 2 pixels: x is (797.5 - 15) * 2 = 1565, y
    // is (263.75 - 10) * 2 = 507.5, and 40 by 42.5 becomes 80 by 85.
    e.setSize(1740, 1160);
    EXPECT_EQ(e.faceRectToComponent(797.5f, 263.75f, 40.0f, 42.5f), juce::Rectangle<float>(1565.0f, 507.5f, 80.0f, 85.0f));
    EXPECT_EQ(e.faceAnimationArea(), juce::Rectangle<int>(1466, 460, 280, 250));
}
