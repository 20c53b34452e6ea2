// The target menu's follow items on a target the real follow analysis has moved: a voice under the
// target glides up and follow carries the target with it; DON'T FOLLOW then leaves it where it
// sounds, and LET GO OF THE DOT releases its binding.
#include "field/juce/TargetMenuFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kBlock = 512;
constexpr double kRate = 48000.0;

/// A voice of four harmonics fed to the rig's processor with the analysis kept alive; its pitch
/// glides in a straight line to the asked frequency.
struct Voice
{
    editortest::EditorRig& rig;
    double hz = 200.0;
    double phase = 0.0;

    void play (double seconds, double toHz, double glideSeconds = 0.5)
    {
        const double step = (toHz - hz) / (glideSeconds * kRate);
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        for (int b = 0; b < static_cast<int> (seconds * kRate / kBlock); ++b)
        {
            rig.machine.requestAnalysis();
            for (int i = 0; i < kBlock; ++i)
            {
                hz = std::fabs (toHz - hz) <= std::fabs (step) ? toHz : hz + step;
                phase += 2.0 * M_PI * hz / kRate;
                double v = 0.0;
                for (int h = 1; h <= 4; ++h)
                    v += 0.3 / h * std::sin (h * phase);
                buffer.setSample (0, i, static_cast<float> (v));
                buffer.setSample (1, i, static_cast<float> (v));
            }
            rig.processor->processBlock (buffer, midi);
        }
    }
};

class TargetMenuFollow : public TargetMenuScene
{
protected:
    Voice voice { rig };
    ravelstrike::FollowReport report;

    void SetUp() override
    {
        TargetMenuScene::SetUp();
        processortest::setPlain (processor, "follow", 1.0f);
        place (0, 200.0, 9.0);
        voice.play (3.0, 200.0);
    }
    bool readReport() { return processor.mainSet.analysis.readReport (report); }
    void ticks (int n)
    {
        for (int k = 0; k < n; ++k)
            rig.tick();
    }
    void open()
    {
        if (!menuShows())
        {
            ASSERT_TRUE (scene.openTargetMenu (0, false));
        }
        menu()->model.refreshItems();
    }
};

} // namespace

TEST_F (TargetMenuFollow, DontFollowLeavesAFollowedTargetWhereItSounds)
{
    place (1, 3000.0, 9.0); // nothing sounds there: not moved, not baked
    voice.play (1.5, 220.0);
    ASSERT_TRUE (readReport());
    ASSERT_NE (report.boundTrackId[0], 0) << "follow took the voice under the target";
    ASSERT_NEAR (report.shiftOctaves[0], std::log2 (1.1), 0.02) << "and follows its glide";
    ASSERT_EQ (report.shiftOctaves[1], 0.0f);
    ticks (3);
    const double shown = scene.model().target[0].frequencyHz;
    ASSERT_NEAR (shown, 220.0, 3.0) << "the field shows the target where the voice went";
    closeStep();

    scene.setSelectionMask (0b11);
    open();
    pick (4400);
    EXPECT_EQ (flash(), "THESE TARGETS DON'T FOLLOW");
    EXPECT_EQ (undoLabel(), "DON'T FOLLOW");
    EXPECT_NEAR (param (0, "focus"), shown, 0.01 * shown) << "the home is where follow had moved it";
    EXPECT_GE (param (0, "nofollow"), 0.5);
    EXPECT_EQ (param (1, "focus"), 3000.0);
    EXPECT_GE (param (1, "nofollow"), 0.5);
    EXPECT_EQ (scene.openGestureDepth (0, "focus"), 0);
    EXPECT_EQ (scene.openGestureDepth (0, "nofollow"), 0);

    // The voice goes on; the target, no longer following, stays put on the field.
    voice.play (1.0, 220.0);
    ticks (3);
    ASSERT_TRUE (readReport());
    EXPECT_EQ (report.boundTrackId[0], 0);
    EXPECT_EQ (report.shiftOctaves[0], 0.0f) << "the shift is reset, not decayed onto the baked home";
    EXPECT_NEAR (scene.model().target[0].frequencyHz, shown, 0.01 * shown);

    // The bake and the switch are one step.
    closeStep();
    processor.getUndo().undo();
    EXPECT_NEAR (param (0, "focus"), 200.0, 0.5);
    EXPECT_LT (param (0, "nofollow"), 0.5);
    EXPECT_LT (param (1, "nofollow"), 0.5);
}

TEST_F (TargetMenuFollow, LetGoReleasesTheBoundTargetAndLockTakesTheDotAgain)
{
    ASSERT_TRUE (readReport());
    const auto track = report.boundTrackId[0];
    ASSERT_NE (track, 0);
    open();
    const int row = rowOf (4401);
    ASSERT_GE (row, 0);
    EXPECT_EQ (rowText (row), "LET GO OF THE DOT");
    pick (4401);
    EXPECT_EQ (flash(), "LET GO: NOT FOLLOWING");
    voice.play (0.5, 200.0);
    ASSERT_TRUE (readReport());
    EXPECT_EQ (report.boundTrackId[0], 0);
    EXPECT_TRUE (report.manualFollow[0]) << "let go by hand: the analysis does not take it back";
    EXPECT_LT (param (0, "nofollow"), 0.5) << "the follow switch is left alone";

    open();
    EXPECT_EQ (rowText (rowOf (4401)), "LOCK ON NEAREST DOT");
    rig.editor().screen.flashMessage ("");
    pick (4401);
    EXPECT_NE (flash(), "NO DOT");
    voice.play (0.5, 200.0);
    ASSERT_TRUE (readReport());
    EXPECT_EQ (report.boundTrackId[0], track) << "locked on the voice's dot again";
}
