// The tutorial on the real editor: this machine's nine steps, the first-run offer through a host
// double without a demo script (the real processor keeps its script and never offers the tour),
// typing and keys, the anchors as the editor describes the machine, hiding for a page, the
// FOLLOW step's restore, and a walk through every step by keys.
#include "guide/juce/TutorialMode.h"

#include "support/TourRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace
{
using editortest::EditorRig;
using juce::KeyPress;

using editortest::TourRig;

// The characters the current step types: those of its caption's lines.
int captionCharacters(vantle::TutorialMode& tour)
{
    int total = 0;
    for (const std::string& line : tour.layoutCaption(tour.currentStep, tour.stepAnchorRects()).lines)
        total += vantle::CaptionBox::characterCount(line);
    return total;
}

bool press(vantle::TutorialMode& tour, int key, juce::ModifierKeys modifiers = {})
{
    return tour.keyPressed(KeyPress(key, modifiers, 0));
}

TEST(TutorialSteps, TheMachineHandsOutItsNineStepsInOrder)
{
    EditorRig rig({ 1000.0, false, true });
    const auto steps = rig.machine.getTutorialSteps();
    const std::vector<std::pair<std::string, std::string>> expected {
        { "DROP A TARGET", "field" },       { "ATTACK", "scene:attack" },     { "DEFEND", "scene:defend" },
        { "LET IT WANDER", "scene:object" }, { "FOLLOW", "face:795,262,45,60" }, { "MISSIONS", "part:mission" },
        { "TYPE", "part:type" },            { "CHARACTER", "face:772,190,90,61" }, { "DRIVE, OUT, MIX", "face:784,334,68,174" },
    };
    ASSERT_EQ(steps.size(), expected.size());
    for (std::size_t i = 0; i < steps.size(); ++i)
    {
        SCOPED_TRACE(steps[i].title);
        EXPECT_EQ(steps[i].title, expected[i].first);
        EXPECT_EQ(steps[i].anchors, std::vector<std::string> { expected[i].second });
        EXPECT_EQ(steps[i].anchorShape, 0);
        EXPECT_FALSE(steps[i].text.empty());
        EXPECT_EQ(steps[i].restoreFollow, i == 4);
        EXPECT_EQ(steps[i].leaveMessage, i == 4 ? "FOLLOW OFF: TARGETS ARE FREE" : "");
    }
    EXPECT_EQ(steps[0].text, "DROP A TARGET ANYWHERE ON YOUR SOUND AND ATTACK IT. LOWS ON THE LEFT, HIGHS ON THE RIGHT.");
    EXPECT_EQ(steps[6].text, "THE FLAVOUR OF THE DRIVE. 18 OF THEM, FROM WARM TUBE TO FUZZ, AMPS AND VESKER THINGS.");

    // The editor's tour takes them once and tags its captions 1/9 .. 9/9.
    TourRig tour;
    ASSERT_EQ(tour.tour().steps.size(), 9u);
    for (int i = 0; i < 9; ++i)
    {
        const vantle::CaptionBox box = tour.tour().layoutCaption(i, {});
        EXPECT_EQ(box.tag, std::to_string(i + 1) + "/9");
        EXPECT_EQ(box.title, expected[static_cast<std::size_t>(i)].first);
    }
}

TEST(TutorialFirstRun, TheTourIsOfferedOnceWritingTheMarkerAndNeverOnAMachineWithADemo)
{
    TourRig t;
    ASSERT_FALSE(t.tour().markerFile().existsAsFile());
    EXPECT_EQ(t.tour().markerFile(), t.rig.folder.getChildFile("Moxenbrook/CinderHollow.tutorial"));
    EXPECT_FALSE(t.tour().active); // nothing before the first frame
    t.rig.tick();
    EXPECT_TRUE(t.tour().markerFile().existsAsFile());
    EXPECT_TRUE(t.tour().active);
    EXPECT_EQ(t.tour().currentStep, 0);
    EXPECT_DOUBLE_EQ(t.tour().typing.typingStart, t.tour().startTime + 0.166);
    EXPECT_TRUE(t.tour().layer()->isVisible());
    EXPECT_EQ(t.tour().layer()->getBounds(), t.rig.editor().getLocalBounds());
    // Over the screen (only the window's always-on-top resize corner stays above it).
    EXPECT_GT(t.rig.editor().getIndexOfChildComponent(t.tour().layer()), t.rig.editor().getIndexOfChildComponent(&t.rig.editor().screen));

    // A second editor in the same user folder does not offer it again.
    t.rig.open(&t.through);
    t.rig.tick();
    EXPECT_FALSE(t.tour().active);

    // The real processor has a demo script: its editor leaves the tour alone (the demo is offered).
    EditorRig own({ 1000.0, false, true });
    own.open();
    own.tick();
    EXPECT_FALSE(own.editor().tutorial->active);
    EXPECT_TRUE(own.editor().demo->autoStartPending || own.editor().demo->running || own.editor().demo->waiting);
}

// A machine whose host hands out no steps.
struct NoStepsHost : testsupport::ForwardingMachineHost
{
    using ForwardingMachineHost::ForwardingMachineHost;
    std::vector<vantle::TutorialStep> getTutorialSteps() override { return {}; }
};

TEST(TutorialFirstRun, AnEmptyStepListNeverStartsAndWritesNoMarker)
{
    EditorRig rig({ 1000.0, false, true });
    NoStepsHost host(rig.machine);
    host.demoScriptEmpty = true;
    rig.open(&host);
    rig.tick();
    vantle::TutorialMode& tour = *rig.editor().tutorial;
    EXPECT_FALSE(tour.active);
    EXPECT_FALSE(tour.wasSeen());
    tour.start();
    EXPECT_FALSE(tour.active);
    EXPECT_TRUE(tour.stepAnchorRects().empty());
    EXPECT_FALSE(press(tour, KeyPress::escapeKey));
}

TEST(TutorialTyping, TextTypesFrom166MillisecondsAfterTheStartAndTheCaretBlinksAfterIt)
{
    TourRig t;
    t.rig.tick();
    vantle::TutorialMode& tour = t.tour();
    const int characters = captionCharacters(tour);
    ASSERT_GT(characters, 20);
    const double end = tour.startTime + 0.166 + characters * 0.025;
    EXPECT_DOUBLE_EQ(tour.typingEndTime(), end);

    const double now = t.rig.editor().editorTimeNow();
    t.rig.tick(end - now - 0.01);
    EXPECT_FALSE(tour.isStepReady());
    EXPECT_TRUE(tour.caretVisible());
    t.rig.tick(0.02);
    EXPECT_TRUE(tour.isStepReady());
    EXPECT_TRUE(tour.caretVisible());
    t.rig.tick(0.5);
    EXPECT_FALSE(tour.caretVisible());
    t.rig.tick(0.5);
    EXPECT_TRUE(tour.caretVisible());

    // A new step types from the moment it becomes current, without the first delay.
    tour.goToStep(1);
    EXPECT_DOUBLE_EQ(tour.typingEndTime(), t.rig.editor().editorTimeNow() + captionCharacters(tour) * 0.025);
}

TEST(TutorialKeys, EscapeRightReturnAndLeftDriveTheTourAndOtherKeysPassOn)
{
    TourRig t;
    t.rig.tick();
    vantle::TutorialMode& tour = t.tour();

    // Right while typing shows the whole text and stays; again it goes on.
    EXPECT_TRUE(press(tour, KeyPress::rightKey));
    EXPECT_TRUE(tour.isStepReady());
    EXPECT_EQ(tour.currentStep, 0);
    EXPECT_TRUE(press(tour, KeyPress::rightKey));
    EXPECT_EQ(tour.currentStep, 1);
    EXPECT_FALSE(tour.isStepReady());

    // Left while typing finishes the typing; typed, it steps back; at step 0 it is still used.
    EXPECT_TRUE(press(tour, KeyPress::leftKey));
    EXPECT_EQ(tour.currentStep, 1);
    EXPECT_TRUE(tour.isStepReady());
    EXPECT_TRUE(press(tour, KeyPress::leftKey));
    EXPECT_EQ(tour.currentStep, 0);
    EXPECT_TRUE(press(tour, KeyPress::leftKey));
    EXPECT_TRUE(press(tour, KeyPress::leftKey));
    EXPECT_EQ(tour.currentStep, 0);
    EXPECT_TRUE(tour.active);

    // Return is NEXT too.
    EXPECT_TRUE(press(tour, KeyPress::returnKey));
    EXPECT_EQ(tour.currentStep, 1);

    // Modified keys and other keys are not the tour's.
    for (const int flag : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
    {
        const juce::ModifierKeys modifiers(flag);
        EXPECT_FALSE(press(tour, KeyPress::escapeKey, modifiers));
        EXPECT_FALSE(press(tour, KeyPress::rightKey, modifiers));
        EXPECT_FALSE(press(tour, KeyPress::leftKey, modifiers));
    }
    EXPECT_FALSE(press(tour, KeyPress::upKey));
    EXPECT_FALSE(press(tour, 'a'));
    EXPECT_FALSE(press(tour, KeyPress::spaceKey));
    EXPECT_EQ(tour.currentStep, 1);
    EXPECT_TRUE(tour.active);

    // While a page is open the keys are not the tour's either.
    t.rig.editor().pageId = 3;
    EXPECT_FALSE(press(tour, KeyPress::escapeKey));
    EXPECT_TRUE(tour.active);
    t.rig.editor().pageId = 0;

    EXPECT_TRUE(press(tour, KeyPress::escapeKey));
    EXPECT_FALSE(tour.active);
    EXPECT_FALSE(tour.layer()->isVisible());
    EXPECT_FALSE(press(tour, KeyPress::escapeKey)); // closed: nothing is consumed
    EXPECT_FALSE(press(tour, KeyPress::rightKey));
}

TEST(TutorialSteps, IndicesAreClampedAndNextOnTheLastStepCloses)
{
    TourRig t;
    t.rig.tick();
    vantle::TutorialMode& tour = t.tour();
    tour.goToStep(-5);
    EXPECT_EQ(tour.currentStep, 0);
    tour.goToStep(42);
    EXPECT_EQ(tour.currentStep, 8);
    tour.next(); // typing: finishes it
    EXPECT_TRUE(tour.active);
    tour.next();
    EXPECT_FALSE(tour.active);
    tour.next(); // closed: nothing
    EXPECT_FALSE(tour.active);

    // A start on an active tour opens it again at step 0.
    tour.start();
    tour.goToStep(3);
    tour.start();
    EXPECT_EQ(tour.currentStep, 0);
    EXPECT_TRUE(tour.active);
}

TEST(TutorialPages, AnOpenPageHidesTheLayerAndClosingItBringsTheSameStepBack)
{
    TourRig t;
    t.rig.tick();
    vantle::TutorialMode& tour = t.tour();
    tour.goToStep(2);
    const double typingStart = tour.typing.typingStart;
    t.rig.editor().pageId = 3;
    t.rig.tick();
    EXPECT_TRUE(tour.active);
    EXPECT_TRUE(tour.hiddenForPage);
    EXPECT_FALSE(tour.layer()->isVisible());
    t.rig.editor().pageId = 0;
    t.rig.tick();
    EXPECT_FALSE(tour.hiddenForPage);
    EXPECT_TRUE(tour.layer()->isVisible());
    EXPECT_EQ(tour.currentStep, 2);
    EXPECT_DOUBLE_EQ(tour.typing.typingStart, typingStart);

    // The layer follows the editor's size.
    t.rig.editor().setSize(1050, 700);
    t.rig.tick();
    EXPECT_EQ(tour.layer()->getBounds(), juce::Rectangle<int>(0, 0, 1050, 700));
    // The dimmed face's corner is the tour's.
    EXPECT_TRUE(tour.layer()->hitTest(10, 10));
}

TEST(TutorialAnchors, TheEditorDescribesThisMachineToTheResolver)
{
    TourRig t;
    t.rig.tick();
    vantle::TutorialMode& tour = t.tour();

    // The header's type name is padded to the longest of the menu ("OCTAVE", 6 characters),
    // whatever type is chosen.
    for (const float type : { 0.0f, 8.0f })
    {
        t.rig.editor().setParameterValue("source", type);
        const auto rects = tour.resolveAnchor("part:type");
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_FLOAT_EQ(rects[0].x, 156.0f);
        EXPECT_FLOAT_EQ(rects[0].w, 86.0f);
        EXPECT_FLOAT_EQ(rects[0].margin, 1.0f);
        const auto mission = tour.resolveAnchor("part:mission");
        ASSERT_EQ(mission.size(), 1u);
        EXPECT_FLOAT_EQ(mission[0].w, 124.0f);
    }

    // The highlight sits where the editor's header puts the type box, padded or not: its left
    // edge is the first dot of the box's "<" arrow.
    for (const bool padded : { true, false })
    {
        t.rig.editor().faceFlags[2] = padded;
        for (const float type : { 0.0f, 8.0f })
        {
            SCOPED_TRACE(testing::Message() << "padded " << padded << ", type " << type);
            t.rig.editor().setParameterValue("source", type);
            const auto rects = tour.resolveAnchor("part:type");
            ASSERT_EQ(rects.size(), 1u);
            int left = 0;
            while (left < 256 && t.rig.editor().headerItemAt(left + 0.5, 8.0) != 8)
                ++left;
            EXPECT_FLOAT_EQ(rects[0].x, static_cast<float>(left));
            EXPECT_FLOAT_EQ(rects[0].x + rects[0].w, 242.0f);
        }
    }
    t.rig.editor().faceFlags[2] = true;

    const auto follow = tour.resolveAnchor("part:follow");
    ASSERT_EQ(follow.size(), 1u);
    EXPECT_EQ(follow[0].space, 1);
    EXPECT_FLOAT_EQ(follow[0].x, 797.5f);
    EXPECT_FLOAT_EQ(follow[0].h, 42.5f);
    EXPECT_TRUE(tour.resolveAnchor("part:eq").empty()); // the face has no eq button
    const auto settings = tour.resolveAnchor("part:settings");
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_FLOAT_EQ(settings[0].y, 5.0f); // the gear sits in the header on this machine

    // No target on the field: the scene's anchors light the whole field.
    for (const char* name : { "scene:attack", "scene:defend", "scene:object" })
    {
        const auto rects = tour.resolveAnchor(name);
        ASSERT_EQ(rects.size(), 1u) << name;
        EXPECT_FLOAT_EQ(rects[0].w, 228.0f) << name;
        EXPECT_FLOAT_EQ(rects[0].margin, 0.0f) << name;
    }

    // The current step's anchors: the FOLLOW step lights the follow button on the face.
    tour.goToStep(4);
    const auto step = tour.stepAnchorRects();
    ASSERT_EQ(step.size(), 1u);
    EXPECT_EQ(step[0].space, 1);
    EXPECT_FLOAT_EQ(step[0].x, 795.0f);
    EXPECT_FLOAT_EQ(step[0].w, 45.0f);
    EXPECT_FLOAT_EQ(step[0].margin, -1.0f);
}

// The SETUP page's TUTORIAL row plays the demo on a machine with a demo script and starts the
// tour on one without.
TEST(TutorialSetupRow, TheRowArmsTheDemoOrWithoutAScriptStartsTheTour)
{
    for (const bool script : { true, false })
    {
        SCOPED_TRACE(script ? "with a demo script" : "without");
        EditorRig rig;
        testsupport::ForwardingMachineHost through(rig.machine);
        through.demoScriptEmpty = !script;
        rig.open(&through);
        rig.tick();
        vantle::MachineEditor& e = rig.editor();
        e.openScreenPage(3);
        const auto row = std::find(e.rowValues.begin(), e.rowValues.end(), vantle::setupitem::tutorial);
        ASSERT_NE(row, e.rowValues.end());
        e.screenPage.selectedRow = static_cast<int>(row - e.rowValues.begin());
        EXPECT_TRUE(e.keyPressed(KeyPress(KeyPress::returnKey)));
        EXPECT_EQ(e.screenPageId(), 0);
        EXPECT_EQ(e.demo->waiting, script);
        EXPECT_FALSE(e.demo->armedAutomatically);
        EXPECT_EQ(e.tutorial->active, !script);
        if (!script)
        {
            EXPECT_EQ(e.tutorial->currentStep, 0);
            EXPECT_EQ(e.demo->requestStart(true), 2) << "no script: the demo has nothing to start";
        }
        rig.tick();
        EXPECT_EQ(e.tutorial->active, !script) << "and it stays up";
    }
}

TEST(TutorialFollow, LeavingTheFollowStepPutsFollowBackAsItWasAtTheStart)
{
    TourRig t;
    vantle::MachineEditor& editor = t.rig.editor();
    vantle::TutorialMode& tour = t.tour();
    t.rig.tick();

    // Off at the start, switched on during the step: off again on leaving, with the message.
    ASSERT_LT(t.follow(), 0.5f);
    tour.goToStep(4);
    editor.setParameterValue("follow", 1.0f);
    tour.finishTyping();
    tour.next();
    EXPECT_EQ(tour.currentStep, 5);
    EXPECT_LT(t.follow(), 0.5f);
    EXPECT_EQ(editor.screen.flashText, "FOLLOW OFF: TARGETS ARE FREE");

    // Leaving another step changes nothing, and neither does leaving it untouched.
    editor.screen.flashText.clear();
    editor.setParameterValue("follow", 1.0f);
    tour.goToStep(6);
    EXPECT_GE(t.follow(), 0.5f);
    editor.setParameterValue("follow", 0.0f);
    tour.goToStep(4);
    tour.goToStep(3);
    EXPECT_LT(t.follow(), 0.5f);
    EXPECT_TRUE(editor.screen.flashText.isEmpty());

    // Closing on the step restores too.
    tour.goToStep(4);
    editor.setParameterValue("follow", 1.0f);
    EXPECT_TRUE(press(tour, KeyPress::escapeKey));
    EXPECT_LT(t.follow(), 0.5f);

    // On at the start, switched off during the step: back on, without a message.
    editor.setParameterValue("follow", 1.0f);
    tour.start();
    editor.screen.flashText.clear();
    tour.goToStep(4);
    editor.setParameterValue("follow", 0.0f);
    tour.goToStep(5);
    EXPECT_GE(t.follow(), 0.5f);
    EXPECT_TRUE(editor.screen.flashText.isEmpty());
}

TEST(TutorialWalk, NineStepsByKeysEndClosedWithTheSettingsAsTheUserLeftThem)
{
    TourRig t;
    vantle::MachineEditor& editor = t.rig.editor();
    editor.setParameterValue("drive", 17.0f);
    editor.setParameterValue("mix", 60.0f);
    std::map<juce::String, float> before;
    for (juce::AudioProcessorParameter* p : t.rig.processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
            before[ranged->getParameterID()] = ranged->getValue();

    t.rig.tick();
    vantle::TutorialMode& tour = t.tour();
    ASSERT_TRUE(tour.active);
    std::vector<int> seen;
    for (int presses = 0; tour.active && presses < 40; ++presses)
    {
        if (seen.empty() || seen.back() != tour.currentStep)
            seen.push_back(tour.currentStep);
        ASSERT_TRUE(press(tour, presses % 2 == 0 ? KeyPress::rightKey : KeyPress::returnKey));
        t.rig.tick();
    }
    EXPECT_FALSE(tour.active);
    EXPECT_FALSE(tour.layer()->isVisible());
    EXPECT_EQ(seen, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8 }));
    for (juce::AudioProcessorParameter* p : t.rig.processor->getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
        {
            EXPECT_EQ(ranged->getValue(), before[ranged->getParameterID()]) << ranged->getParameterID();
        }
    }
}

} // namespace
