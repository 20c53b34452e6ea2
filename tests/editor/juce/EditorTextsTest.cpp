// The editor's small texts on the real machine: the padded type name, the drive readout, the
// mission title, the follow switch and the undo buttons' state and hover hints.
#include "support/EditorRig.h"

#include "MachineUndo.h"

#include <gtest/gtest.h>

using editortest::EditorRig;

// Sets parameters, missions and undo steps on a real machine and reads back the strings and flags
// the editor derives from them. The text functions are called directly, with no frame drawn, and
// each call works from the state at that moment, so a test can change one value and ask again. The
// undo tests go through the machine's own undo history, where a step is pending from
// beginNamedStep() until commit().
TEST(EditorTexts, TypeNameIsPaddedToTheLongestTypeOnlyWithItsFlag)
{
    EditorRig rig;
    vantle::MachineEditor& e = rig.editor();
    ASSERT_TRUE(e.faceFlags[2]) << "this machine pads its type names";
    e.setParameterValue("source", 0.0f);
    EXPECT_EQ(e.typeNameText(), " WARM ");
    e.setParameterValue("source", 8.0f);
    EXPECT_EQ(e.typeNameText(), "OCTAVE") << "the longest name has no padding";
    // HOT is three short of the six letters of OCTAVE, so one space goes before it and two after.
    e.setParameterValue("source", 1.0f);
    EXPECT_EQ(e.typeNameText(), " HOT  ") << "the odd space goes after the name";
    e.faceFlags[2] = false;
    EXPECT_EQ(e.typeNameText(), "HOT");
}

TEST(EditorTexts, DriveReadout)
{
    EditorRig rig;
    vantle::MachineEditor& e = rig.editor();
    const struct
    {
        float value;
        const char* text;
    } cases[] { { 12.0f, "DRIVE +12.0DB" }, { -3.5f, "DRIVE -3.5DB" }, { 0.0f, "DRIVE +0.0DB" }, { 48.0f, "DRIVE +48.0DB" } };
    for (const auto& c : cases)
        EXPECT_EQ(e.mainWheelText(c.value), c.text) << c.value;

    e.setParameterValue("drive", -3.5f);
    EXPECT_FLOAT_EQ(e.mainWheelValue(), -3.5f) << "dB with the drive id \"drive\"";

    // Another drive id reads and shows its parameter's normalised value.
    e.driveId = "mix";
    // Mix runs to 100 in its own units, so 50 reads as 0.5 and is shown as a percentage. The label
    // stays DRIVE whatever the id.
    e.setParameterValue("mix", 50.0f);
    EXPECT_FLOAT_EQ(e.mainWheelValue(), 0.5f);
    EXPECT_EQ(e.mainWheelText(0.5f), "DRIVE 50%");
    // An id without a parameter reads as 0 instead of failing.
    e.driveId = "nosuchid";
    EXPECT_EQ(e.mainWheelValue(), 0.0f);
}

TEST(EditorTexts, MissionTitleAndFollow)
{
    EditorRig rig;
    vantle::MachineEditor& e = rig.editor();
    ASSERT_TRUE(rig.machine.getMissionName().isEmpty());
    EXPECT_EQ(e.missionTitle(), "NEW");

    ASSERT_TRUE(rig.machine.saveMission("GRIT"));
    EXPECT_EQ(e.missionTitle(), "GRIT");
    // The change must follow the save, since the star marks a difference from the saved mission.
    e.setParameterValue("drive", 30.0f);
    ASSERT_TRUE(rig.machine.isMissionModified());
    EXPECT_EQ(e.missionTitle(), "GRIT*");

    e.setParameterValue("follow", 1.0f);
    EXPECT_TRUE(e.isFollowOn());
    e.setParameterValue("follow", 0.0f);
    EXPECT_FALSE(e.isFollowOn());
}

TEST(EditorTexts, UndoStateFollowsThePendingStepAndTheEntries)
{
    EditorRig rig;
    vantle::MachineEditor& e = rig.editor();
    vantle::MachineUndo& u = rig.machine.getUndo();
    // These start with values the first call has to overwrite, so a false afterwards shows that
    // the call really set it.
    bool canUndo = true, canRedo = true;
    juce::String undoLabel = "x", redoLabel = "x";

    ASSERT_TRUE(e.undoHistoryState(canUndo, canRedo, undoLabel, redoLabel));
    EXPECT_FALSE(canUndo);
    EXPECT_FALSE(canRedo);

    u.beginNamedStep("DRIVE");
    ASSERT_TRUE(e.undoHistoryState(canUndo, canRedo, undoLabel, redoLabel));
    EXPECT_TRUE(canUndo) << "a pending step can be undone";
    EXPECT_EQ(undoLabel, "DRIVE");
    e.setParameterValue("drive", 20.0f);
    u.commit();
    u.beginNamedStep("MIX");
    e.setParameterValue("mix", 40.0f);
    u.commit();
    // Steps come back newest first, each undo() returning the name of the step it took back. With
    // both undone the next redo is DRIVE, the older one, not MIX.
    ASSERT_EQ(u.undo(), "MIX");
    ASSERT_EQ(u.undo(), "DRIVE");
    ASSERT_TRUE(e.undoHistoryState(canUndo, canRedo, undoLabel, redoLabel));
    EXPECT_FALSE(canUndo);
    EXPECT_TRUE(canRedo);
    EXPECT_EQ(redoLabel, "DRIVE") << "the entry after the current one";

    // DRIVE and MIX were both still open to redo just before this, so the pending step alone turns
    // redo off and empties its label.
    u.beginNamedStep("OUTPUT");
    ASSERT_TRUE(e.undoHistoryState(canUndo, canRedo, undoLabel, redoLabel));
    EXPECT_TRUE(canUndo);
    EXPECT_FALSE(canRedo) << "no redo while a step is pending";
    EXPECT_EQ(redoLabel, "");
}

TEST(EditorTexts, UndoHoverHintsAreDimAndYieldToBrightMessages)
{
    EditorRig rig;
    vantle::MachineEditor& e = rig.editor();
    // Codes 3 and 4 are the undo and redo buttons, and this rig has no steps for either. A hint
    // replaces the status text only if one of them is hovered, the message is not bright and no
    // page is open; otherwise SCENE stays and is not dimmed.
    const struct
    {
        int hover;
        bool bright;
        bool pageOpen;
        const char* text;
        bool dim;
    } cases[] {
        { 3, false, false, "NOTHING TO UNDO", true },
        { 4, false, false, "NOTHING TO REDO", true },
        { 3, true, false, "SCENE", false },
        { 0, false, false, "SCENE", false },
        { 3, false, true, "SCENE", false },
    };
    for (const auto& c : cases)
    {
        vantle::ScreenState state;
        state.hoverChromeCode = c.hover;
        state.statusBright = c.bright;
        state.page.isOpen = c.pageOpen;
        state.statusText = "SCENE";
        e.undoStatusText(state);
        EXPECT_EQ(state.statusText, c.text) << c.hover << c.bright << c.pageOpen;
        EXPECT_EQ(state.statusDim, c.dim) << c.hover << c.bright << c.pageOpen;
        // This follows the page alone: it is true even with nothing to undo, which canUndo reports
        // separately.
        EXPECT_EQ(state.undoAvailable, !c.pageOpen);
    }

    // With a step to undo the hint names it; the pressed look lasts until its steady-clock time.
    rig.machine.getUndo().beginNamedStep("DRIVE");
    // The steady clock counts milliseconds while advance() takes seconds, so the later step of 0.2
    // is 200 ms and passes the end of the press by 20 ms.
    e.setPressedChrome(3, editortest::TestClock::steady() + 180.0);
    vantle::ScreenState state;
    state.hoverChromeCode = 3;
    e.undoStatusText(state);
    EXPECT_EQ(state.statusText, "UNDO: DRIVE");
    EXPECT_TRUE(state.canUndo);
    EXPECT_EQ(state.pressedChromeCode, 3);
    editortest::TestClock::advance(0.2);
    vantle::ScreenState later;
    e.undoStatusText(later);
    EXPECT_EQ(later.pressedChromeCode, 0);
}
