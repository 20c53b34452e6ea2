// The demo controller on the real processor and its demo engine, in an editor off screen: the
// start statuses and what arming closes, the wait for sound, the steps and their captures, the
// silence notice, pause and resume with the audio and the transport, the keys, the processor's
// stop, and the machine handed back as it was however the demo ends.
#include "guide/juce/DemoSupport.h"

#include "MachineUndo.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using demotest::DemoRig;
using demotest::kFrame;
using demotest::kSound;

namespace {

// Leaving the demo while it waits or plays puts this text on the screen. The checks compare it
// exactly, and closing the end screen must leave the flash text empty instead.
const juce::String kHint = "DOUBLE-CLICK TO DROP A TARGET";

// Goes through each result of requestStart in turn: 2 for an empty script, 3 with the power off, 1
// while another instance runs its demo, and 0 once armed. A refusal has to leave the controller
// idle, so the requests can follow one another on the same editor.
TEST(DemoStart, StatusesAndWhatArmingCloses)
{
    {
        DemoRig r(true);
        // Set before the editor is opened on this host, so the editor finds the script empty from
        // its start.
        r.host.demoScriptEmpty = true;
        r.rig.open(&r.host);
        EXPECT_EQ(r.demo().requestStart(true), 2);
        // The argument makes no difference to the status here: an empty script gives 2 either way.
        EXPECT_EQ(r.demo().requestStart(false), 2);
        EXPECT_TRUE(r.demo().isIdle());
        EXPECT_FALSE(r.demo().layer()->isVisible());
        EXPECT_TRUE(r.editor().tutorial->autoStartPending) << "a machine without a demo offers its tutorial";
    }

    DemoRig r;
    vantle::MachineScreen& screen = r.editor().screen;

    r.rig.setBypassed(true);
    // The silent request has to come before the loud one. The other way round, the power message
    // would still be in flashText and the empty check would fail.
    EXPECT_EQ(r.demo().requestStart(false), 3);
    EXPECT_TRUE(screen.flashText.isEmpty()) << "the first-run start says nothing";
    EXPECT_EQ(r.demo().requestStart(true), 3);
    EXPECT_EQ(screen.flashText, "TURN POWER ON TO WATCH");
    EXPECT_TRUE(r.demo().isIdle());
    // The power goes back on because the requests below expect other results than 3.
    r.rig.setBypassed(false);

    {
        // A second processor in the same process takes the demo first. The refusal therefore
        // depends on something the instances share, not on this rig's own machine, whose engine
        // stays stopped.
        auto other = processortest::preparedProcessor();
        ASSERT_EQ(static_cast<vantle::MachineHost&>(*other).startDemo(), 0);
        EXPECT_EQ(r.demo().requestStart(true), 1);
        EXPECT_EQ(screen.flashText, "DEMO RUNNING IN ANOTHER CINDERHOLLOW");
        EXPECT_TRUE(r.demo().isIdle());
        EXPECT_FALSE(r.rig.machine.isDemoRunning());
        // Gives the demo up again, so that the request further down can return 0.
        static_cast<vantle::MachineHost&>(*other).stopDemo();
    }

    // The zoom and a menu are put up first so that arming has something to close.
    r.editor().setZoom(true);
    vantle::MenuEntry item;
    item.text = "ONE";
    item.id = 1;
    r.editor().showMenu(vantle::MenuList { item }, { 10, 10, 1, 1 }, [](int) {});
    // Without this the check for a dismissed menu would pass even if no menu had ever opened.
    ASSERT_NE(r.editor().menu.getComponent(), nullptr);
    ASSERT_EQ(r.demo().requestStart(true), 0);
    EXPECT_TRUE(r.demo().waiting);
    EXPECT_FALSE(r.demo().armedAutomatically);
    // Either outcome counts, since a dismissed menu may still exist for a while before its
    // component is deleted.
    EXPECT_TRUE(r.editor().menu == nullptr || r.editor().menu->model.dismissed) << "the open menu is dismissed";
    EXPECT_FALSE(r.editor().isZoomed());
    juce::Component* layer = r.demo().layer();
    EXPECT_TRUE(layer->isVisible());
    EXPECT_EQ(layer->getBounds(), r.editor().getLocalBounds());
    // Over everything but the window's resize corner, which stays on top.
    const auto& children = r.editor().getChildren();
    // JUCE keeps children in back to front order, so a higher index lies in front. Whatever comes
    // after the layer must be an always-on-top component.
    ASSERT_GT(children.indexOf(layer), children.indexOf(&r.editor().screen));
    for (int i = children.indexOf(layer) + 1; i < children.size(); ++i)
        EXPECT_TRUE(children[i]->isAlwaysOnTop());
    // The layer takes the mouse over the whole editor but leaves the keyboard focus where it is.
    EXPECT_TRUE(layer->hitTest(10, 10));
    EXPECT_FALSE(layer->getWantsKeyboardFocus());
    EXPECT_FALSE(r.rig.machine.isDemoRunning()) << "the engine waits for sound";

    const double armedAt = r.demo().armedAt;
    // Time has to pass before the second request. If it armed afresh, armedAt would then be half a
    // second later and the comparison would show it.
    r.rig.tick(0.5);
    EXPECT_EQ(r.demo().requestStart(true), 0);
    EXPECT_EQ(r.demo().armedAt, armedAt) << "a second request changes nothing";
    EXPECT_TRUE(r.demo().waiting);
}

// Input at or above 0.0003 for 0.3 s (less 1e-9) starts playback; anything less does not.
TEST(DemoWaiting, SoundAtTheLevelForThreeTenthsStartsPlayback)
{
    struct Case
    {
        // Peak level given to each frame of sound in the case.
        float level;
        double lasting; // seconds after the first frame with sound
        bool plays;
    };
    // The two middle cases sit on either side of the tolerance. The limit is 0.3 - 1e-9, so 0.3 -
    // 2e-9 falls short by a billionth of a second while 0.3 - 5e-10 is enough. The first case is
    // just under the level and fails even after 5 s.
    for (const Case c : { Case { 0.00029f, 5.0, false }, Case { 0.0003f, 0.3 - 2e-9, false }, Case { 0.0003f, 0.3 - 5e-10, true },
                          Case { 1.0f, 0.3, true } })
    {
        SCOPED_TRACE(testing::Message() << c.level << " for " << c.lasting);
        DemoRig r;
        ASSERT_EQ(r.demo().requestStart(true), 0);
        r.frame(0.0f);
        // The count runs from this frame, so its own length is not part of the case's time.
        r.frame(c.level);
        // Splits the time into frames of at most 0.1 s: 0.3 - 2e-9 becomes 0.1, 0.1 and 0.1 -
        // 2e-9. The 1e-12 bound keeps a rounding remainder from adding one more frame.
        for (double left = c.lasting; left > 1e-12;)
        {
            const double dt = std::min(left, 0.1);
            r.frame(c.level, dt);
            left -= dt;
            // Before the last frame the controller must still be waiting, so playback cannot have
            // begun early in the cases that play.
            if (left > 1e-12)
            {
                EXPECT_TRUE(r.demo().waiting);
            }
        }
        EXPECT_EQ(r.demo().running, c.plays);
        EXPECT_EQ(r.demo().waiting, !c.plays);
        // The engine follows the controller: it starts with playback, not with arming.
        EXPECT_EQ(r.rig.machine.isDemoRunning(), c.plays);
        if (c.plays)
        {
            EXPECT_EQ(r.rig.machine.getMissionName(), "DEMO");
        }
    }

    // A gap in the sound starts the 0.3 s again.
    DemoRig r;
    // The sound adds up to 0.4 s around the gap, more than the 0.3 s needed, yet the demo still
    // waits. Only the further 0.2 s makes one unbroken stretch that is long enough.
    ASSERT_EQ(r.demo().requestStart(true), 0);
    r.frames(kSound, 0.2, 0.1);
    r.frames(0.0f, 0.2, 0.1); // the editor hears silence from the frame after the last sound's
    r.frames(kSound, 0.2, 0.1);
    EXPECT_TRUE(r.demo().waiting);
    r.frames(kSound, 0.2, 0.1);
    EXPECT_TRUE(r.demo().running);
}

// Sound is the frame loop's held input level: when the host stops sending audio the last level
// stands for a quarter second, while silent audio counts as silence at once.
TEST(DemoWaiting, TheHeldInputLevelIsTheSoundItWaitsFor)
{
    struct Case
    {
        const char* name;
        int soundFrames; // frames with sound, from the first
        bool audioAfter; // silent blocks keep coming after them (else no audio at all)
        bool plays;      // playing 0.3 s after the first sound
    };
    // The first two cases differ by one frame of sound, which decides whether the held level lasts
    // to the 0.3 s mark. The third has the same sound as the first, but the silent blocks after it
    // end the hold.
    for (const Case c : { Case { "two frames of sound, then no audio", 2, false, true },
                          Case { "one frame of sound, then no audio", 1, false, false },
                          Case { "two frames of sound, then silent audio", 2, true, false } })
    {
        SCOPED_TRACE(c.name);
        DemoRig r;
        ASSERT_EQ(r.demo().requestStart(true), 0);
        r.frame(0.0f);
        for (int i = 0; i <= 9; ++i) // 0.3 s of frames after the first sound
        {
            // Three kinds of frame: audio with sound, audio that is silent, and a tick of the
            // editor's clock with no audio block at all, as when a host stops calling the
            // processor.
            if (i < c.soundFrames)
                r.frame(kSound);
            else if (c.audioAfter)
                r.frame(0.0f);
            else
                r.rig.tick(kFrame);
        }
        EXPECT_EQ(r.demo().running, c.plays);
        EXPECT_EQ(r.demo().waiting, !c.plays);
    }
}

// A step is entered once. At that moment its snapshot is taken and the host is asked for one
// capture, which a later resume relies on to replay the step.
TEST(DemoPlayback, AStepBecomesCurrentAtItsStartWithItsSnapshotAndOneCapture)
{
    DemoRig r(true);
    // Set before playback begins because the first step takes its snapshot as soon as the demo
    // plays.
    r.host.scene->mask = 0b0101;
    r.startPlaying();
    EXPECT_EQ(r.demo().currentStep, 0);
    EXPECT_EQ(r.host.captures, 1);
    // The list has its full length from the first step on, one snapshot for each step of the
    // script, so entering a later step fills a place that already exists.
    EXPECT_EQ(r.demo().stepSnapshots.size(), r.demo().script.steps.size());
    EXPECT_EQ(r.demo().stepSnapshots[0].selectionMask, 0b0101);

    // The step's start has the same tolerance of 1e-9 s as the wait for sound: 2e-9 early is still
    // step 0, 5e-10 early is already step 1.
    const double start = r.demo().script.steps[1].start;
    // A mask unlike the first step's shows that the second snapshot is read anew and not carried
    // over.
    r.host.scene->mask = 0b0010;
    r.frameAtScriptTime(start - 2e-9);
    EXPECT_EQ(r.demo().currentStep, 0);
    r.frameAtScriptTime(start - 5e-10);
    EXPECT_EQ(r.demo().currentStep, 1);
    EXPECT_EQ(r.host.captures, 2);
    EXPECT_NEAR(r.demo().stepSnapshots[1].scriptTime, start, 1e-9);
    EXPECT_EQ(r.demo().stepSnapshots[1].selectionMask, 0b0010);
    r.frames(kSound, 0.5);
    EXPECT_EQ(r.host.captures, 2) << "one capture per step";
    EXPECT_FALSE(r.demo().stepHasNoCaption());
}

// The notice is kept in two places: statusText is the demo's own wish, flashText is what the
// screen shows. While another message stands, the two may differ.
TEST(DemoPlayback, OneSecondOfSilenceShowsTheNoticeButNeverOverAnotherMessage)
{
    DemoRig r;
    r.head.playing = true; // silence while the transport plays never pauses
    r.startPlaying();
    vantle::MachineScreen& screen = r.editor().screen;
    r.frame(0.0f, 0.1); // the scope's last sound still counts in the first silent frame
    // The 0.1 s frame before this still counted as sound, so only 0.9 s of silence has been
    // measured here. The next 0.2 s bring it to 1.1 s, past the limit of one second.
    r.frames(0.0f, 0.9, 0.1);
    EXPECT_TRUE(r.demo().statusText.isEmpty());
    r.frames(0.0f, 0.2, 0.1);
    EXPECT_EQ(r.demo().statusText, "PLAY A SOUND TO HEAR IT");
    EXPECT_EQ(screen.flashText, "PLAY A SOUND TO HEAR IT");
    r.frames(0.0f, 3.0, 0.1);
    EXPECT_EQ(screen.flashText, "PLAY A SOUND TO HEAR IT") << "kept on screen while the silence lasts";
    EXPECT_FALSE(r.demo().paused);

    // A message from elsewhere takes the line. It still stands after 1.0 s, and by 1.3 s it has
    // run out and the notice returns by itself, as the silence has not ended.
    screen.flashMessage("OTHER");
    r.frames(0.0f, 1.0, 0.1);
    EXPECT_EQ(screen.flashText, "OTHER") << "another message is never replaced";
    r.frames(0.0f, 0.3, 0.1);
    EXPECT_EQ(screen.flashText, "PLAY A SOUND TO HEAR IT") << "once it has gone";

    // A single frame with sound is enough to withdraw the notice.
    r.frame(kSound);
    EXPECT_TRUE(r.demo().statusText.isEmpty());
}

// While a step without a caption plays, the status line leaves room for the demo's controls:
// 25 characters beside the pause control, 28 without; captioned steps, a pause and the end screen
// keep it whole.
TEST(DemoStatusLine, CutOnlyWhileAStepWithoutACaptionPlays)
{
    DemoRig r(true);
    r.startPlaying();
    vantle::MachineEditor& e = r.editor();
    // The limits of 25 and 28 characters are checked for this layout, so the test stops if the
    // flag is not set.
    ASSERT_TRUE(e.faceFlags[4]) << "this machine's gear sits in the header";
    const std::string text = "A STATUS LINE FAR TOO LONG FOR THE DEMO TO KEEP";
    // Flashes the long text anew on each call, so an older message that has run out cannot affect
    // the result, and returns the line as the editor would show it. The scene's flag decides
    // whether a pause control takes room.
    const auto statusLine = [&](bool pauseControl) {
        r.host.scene->motionControls = pauseControl;
        e.screen.flashMessage(juce::String(text));
        return e.pollHost().statusText;
    };
    const auto& steps = r.demo().script.steps;
    // Looked up by its empty caption and not by number, so the test follows the script if steps
    // are added or moved.
    const auto bare = std::find_if(steps.begin(), steps.end(), [](const vantle::DemoStep& s) { return s.caption.empty(); });
    ASSERT_NE(bare, steps.end()) << "the script has a step without a caption";

    ASSERT_FALSE(steps.front().caption.empty());
    EXPECT_EQ(statusLine(true), text) << "a captioned step";

    // A tenth of a second into the step, well clear of the tolerance at its start.
    r.frameAtScriptTime(bare->start + 0.1);
    ASSERT_EQ(r.demo().currentStep, static_cast<int>(bare - steps.begin()));
    // The text has 47 characters. With the pause control "A STATUS LINE FAR TOO LON" is left,
    // without it "A STATUS LINE FAR TOO LONG F".
    EXPECT_EQ(statusLine(true), text.substr(0, 25));
    EXPECT_EQ(statusLine(false), text.substr(0, 28));

    r.frames(0.0f, 2.2); // silence off transport pauses
    ASSERT_TRUE(r.demo().paused);
    // The step is still the one without a caption, so it is the pause alone that gives the line
    // its full length back.
    EXPECT_EQ(r.demo().currentStep, static_cast<int>(bare - steps.begin()));
    EXPECT_EQ(statusLine(true), text) << "paused";

    r.demo().showEnd();
    EXPECT_EQ(statusLine(true), text) << "the end screen";
}

// The transport stopping pauses at once; 2 s of silence after sound pauses off transport only.
TEST(DemoPause, TransportStopAndSilenceOffTransport)
{
    struct Case
    {
        const char* name;
        bool hasPosition;
        bool playing;
        bool stopTransport;
        // Seconds of silent frames sent after the sound.
        double silence;
        bool pauses;
    };
    // The lengths 2.2 and 1.9 lie around the limit of 2 s with room for the first silent frame,
    // which still hears the last sound. A host without a play head is treated like a stopped
    // transport, while a playing one holds off the pause even for 5 s.
    for (const Case c : { Case { "transport stops", true, true, true, 0.0, true },
                          Case { "2 s silence, stopped", true, false, false, 2.2, true },
                          Case { "1.9 s silence, stopped", true, false, false, 1.9, false },
                          Case { "silence while playing", true, true, false, 5.0, false },
                          Case { "2 s silence, no play head", false, false, false, 2.2, true } })
    {
        SCOPED_TRACE(c.name);
        DemoRig r(true);
        r.head.hasPosition = c.hasPosition;
        r.head.playing = c.playing;
        r.startPlaying();
        r.frames(kSound, 0.2);
        if (c.stopTransport)
        {
            // The sound goes on while the transport stops, so silence cannot be what causes this
            // pause.
            r.head.playing = false;
            r.frame(kSound);
        }
        r.frames(0.0f, c.silence, 0.1);
        EXPECT_EQ(r.demo().paused, c.pauses);
        // The processor is told of the pause once, and is told nothing in the cases that go on
        // playing.
        EXPECT_EQ(r.host.pauses, c.pauses ? std::vector<bool> { true } : std::vector<bool> {});
        if (c.pauses)
        {
            // Clock time goes on for half a second while script time must stay exactly equal,
            // which holds only if it is read from a frozen value. The silence notice must not
            // appear during a pause either.
            const double frozen = r.demo().scriptTime();
            r.frames(0.0f, 0.5, 0.1);
            EXPECT_EQ(r.demo().scriptTime(), frozen) << "script time stands still";
            EXPECT_TRUE(r.demo().statusText.isEmpty());
        }
    }
}

// After a pause: settled by a transport start, 0.1 s of silence or 1.5 s; then 0.3 s of sound.
TEST(DemoResume, SettlesThenWaitsForSound)
{
    struct Case
    {
        const char* name;
        bool startTransport;
        double silence;   // after the pause (its first frame still hears the scope's last sound)
        double fadeAfter; // seconds after the pause when the fade-out is asked for
    };
    // Each expected time is the settling time plus 0.3 s of sound. A transport start is seen in
    // the first 0.05 s frame, giving 0.35. After 0.2 s of silence the sound begins with the frame
    // at 0.25, giving 0.55. With neither, settling takes 1.5 s, giving 1.8.
    for (const Case c : { Case { "transport start", true, 0.0, 0.35 }, Case { "0.1 s of silence", false, 0.2, 0.55 },
                          Case { "1.5 s", false, 0.0, 1.8 } })
    {
        SCOPED_TRACE(c.name);
        DemoRig r(true);
        r.head.playing = true;
        r.startPlaying();
        // Pausing by the transport leaves the sound running, which is what the settling is for:
        // sound left over from before the pause must not resume the demo at once.
        r.head.playing = false;
        r.frame(kSound, 0.05);
        ASSERT_TRUE(r.demo().paused);
        const double pausedAt = r.demo().pausedAt;
        r.head.playing = c.startTransport;
        r.frames(0.0f, c.silence, 0.05);
        // The 3 s bound ends the loop if no fade is ever asked for, and the comparison below then
        // fails instead of hanging.
        while (r.host.fadeRequests == 0 && r.editor().editorTimeNow() - pausedAt < 3.0)
            r.frame(kSound, 0.05);
        // Times are only seen at frame ends, so the result may be off by one frame of 0.05 s.
        EXPECT_NEAR(r.editor().editorTimeNow() - pausedAt, c.fadeAfter, 0.051);
    }
}

// The fade-out and the restore each give up after 0.5 s; the step replays from its start with its
// selection, its actions run again and earlier steps stay done.
TEST(DemoResume, GivesUpOnASilentProcessorAndReplaysTheStep)
{
    for (const bool answers : { true, false })
    {
        SCOPED_TRACE(answers ? "processor answers" : "processor never answers");
        DemoRig r(true);
        // One switch sets both stages, so a silent processor has to be given up on twice, once for
        // the fade and once for the restore.
        r.host.fadeNeverDone = r.host.restoreNeverDone = !answers;
        r.head.playing = true;
        // This selection is in place when the steps take their snapshots. It is cleared to 0
        // further down, so the mask of 8 seen after the replay can only come from a snapshot.
        r.host.scene->mask = 0b1000;
        r.startPlaying();
        const double start = r.demo().script.steps[1].start;
        r.frameAtScriptTime(start);
        r.frames(kSound, 0.5);
        ASSERT_EQ(r.demo().currentStep, 1);
        // Progress is written in by hand: one action done in step 0 and one in step 1, with the
        // counter at 2 to match. Replaying step 1 must undo only its own, which brings the counter
        // to 1.
        r.demo().actionStates[0][0].done = r.demo().actionStates[1][0].done = true;
        r.demo().actionStates[1][0].started = true;
        r.demo().doneActions = 2;
        r.host.scene->mask = 0;

        r.head.playing = false;
        r.frame(kSound, 0.05);
        ASSERT_TRUE(r.demo().paused);
        r.head.playing = true;
        // One 0.05 s frame sees the transport start and settles the pause, then 0.3 s of sound
        // follow: 0.35 s in all until the fade-out is asked for.
        r.frames(kSound, 0.35, 0.05);
        ASSERT_EQ(r.host.fadeRequests, 1);
        // Phase 1 waits for the fade-out and phase 2 for the restore, after which the demo is no
        // longer paused.
        ASSERT_EQ(r.demo().resumePhase, 1);
        // Seconds of frames until the phase has moved on.
        const auto phaseLasts = [&r](auto over) {
            const double from = r.editor().editorTimeNow();
            // The 2 s cap lies well above the 0.5 s limit, so a phase that never ends fails the
            // checks below and does not hang.
            while (!over() && r.editor().editorTimeNow() - from < 2.0)
                r.frame(kSound, 0.05);
            return r.editor().editorTimeNow() - from;
        };
        const double fading = phaseLasts([&r] { return r.demo().resumePhase != 1; });
        // The restore is asked for when the fade is over, whether the processor reported it or the
        // wait ran out.
        EXPECT_EQ(r.host.restores, 1);
        ASSERT_EQ(r.demo().resumePhase, 2);
        const double restoring = phaseLasts([&r] { return !r.demo().paused; });
        for (const double lasted : { fading, restoring })
        {
            if (answers)
            {
                EXPECT_NEAR(lasted, 0.05, 1e-9) << "the frame after the processor's block";
            }
            else
            {
                // The limit is noticed at the first frame that reaches it, so with frames of 0.05
                // s the wait lies between 0.5 and 0.55 s.
                EXPECT_GT(lasted, 0.5 - 1e-9);
                EXPECT_LT(lasted, 0.55 + 1e-9);
            }
        }
        ASSERT_FALSE(r.demo().paused);
        EXPECT_EQ(r.host.pauses, (std::vector<bool> { true, false }));
        EXPECT_NEAR(r.demo().scriptTime(), start, 1e-6) << "the step replays from its start";
        EXPECT_TRUE(r.demo().actionStates[0][0].done) << "earlier steps stay done";
        EXPECT_FALSE(r.demo().actionStates[1][0].done);
        EXPECT_FALSE(r.demo().actionStates[1][0].started);
        EXPECT_EQ(r.demo().doneActions, 1);
        // Only the last three calls are compared, since starting the demo has left calls of its
        // own. Their order is part of the rule: held targets are released, the interaction is
        // reset, and the selection is set last.
        const auto& calls = r.host.scene->demoCalls;
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls[calls.size() - 3], "releaseHeldTargets demo");
        EXPECT_EQ(calls[calls.size() - 2], "resetInteraction demo");
        EXPECT_EQ(calls.back(), "setSelectionMask 8 demo") << "the selection the step began with";
        EXPECT_EQ(r.host.captures, 2) << "a replay captures nothing new";
    }
}

// A key the demo does not use must return false, which in JUCE lets the key go on to other
// handlers. Which keys it takes depends on the state: none when idle, Esc while waiting or
// playing, and both Esc and Return on the end screen.
TEST(DemoKeys, EscAndReturnByState)
{
    const juce::KeyPress esc(juce::KeyPress::escapeKey), enter(juce::KeyPress::returnKey);
    // A key press with Shift does not equal the plain one, so Shift and Esc together never end the
    // demo.
    const juce::KeyPress shiftEsc(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0);
    DemoRig r;
    vantle::DemoMode& demo = r.demo();
    vantle::MachineScreen& screen = r.editor().screen;

    EXPECT_FALSE(demo.keyPressed(esc)) << "idle";

    ASSERT_EQ(demo.requestStart(true), 0);
    EXPECT_FALSE(demo.keyPressed(enter));
    EXPECT_FALSE(demo.keyPressed(shiftEsc));
    EXPECT_TRUE(demo.keyPressed(esc));
    EXPECT_TRUE(demo.isIdle());
    EXPECT_EQ(screen.flashText, kHint);
    EXPECT_FALSE(demo.layer()->isVisible());

    // Clears the hint of the first exit, otherwise the check after the second would pass on the
    // old text.
    screen.flashMessage("");
    r.startPlaying();
    EXPECT_FALSE(demo.keyPressed(enter));
    EXPECT_TRUE(demo.running);
    EXPECT_TRUE(demo.keyPressed(esc));
    EXPECT_TRUE(demo.isIdle());
    EXPECT_FALSE(r.rig.machine.isDemoRunning());
    EXPECT_EQ(screen.flashText, kHint);

    for (const juce::KeyPress& key : { esc, enter })
    {
        screen.flashMessage("");
        r.startPlaying();
        demo.showEnd();
        EXPECT_TRUE(demo.ended);
        // The engine has already stopped when the end screen appears. Only the layer is left, and
        // the key press closes that.
        EXPECT_FALSE(r.rig.machine.isDemoRunning());
        EXPECT_TRUE(demo.layer()->isVisible());
        EXPECT_FALSE(demo.keyPressed(shiftEsc));
        EXPECT_TRUE(demo.keyPressed(key));
        EXPECT_TRUE(demo.isIdle());
        EXPECT_TRUE(screen.flashText.isEmpty()) << "the end screen closes without the hint";
    }
}

// The power goes off at the processor and not by a click in the editor, so the controller has to
// notice it in its next frame. It then ends with its own message in place of the hint.
TEST(DemoStop, PowerSwitchedOffThroughTheHostShowsDemoStopped)
{
    DemoRig r;
    r.startPlaying();
    r.rig.setBypassed(true);
    r.frame(kSound);
    EXPECT_TRUE(r.demo().isIdle());
    EXPECT_EQ(r.editor().screen.flashText, "DEMO STOPPED");
    EXPECT_FALSE(r.rig.machine.isDemoRunning());
    EXPECT_FALSE(r.demo().layer()->isVisible());
}

// The user's machine before the demo, as its state tells it.
struct UserMachine
{
    // Values between 0 and 1 in the order of getParameters, so an index here names the same
    // parameter when two readings are compared.
    std::vector<float> values;
    juce::String mission;
    int program = 0;
    int undoEntries = 0;

    // Reads only through the processor and its host interface, so the result shows what a host
    // would see and not what the demo has stored.
    static UserMachine of(RavelStrikeProcessor& p)
    {
        UserMachine m;
        for (juce::AudioProcessorParameter* parameter : p.getParameters())
            m.values.push_back(parameter->getValue());
        m.mission = static_cast<vantle::MachineHost&>(p).getMissionName();
        m.program = p.getCurrentProgram();
        m.undoEntries = static_cast<vantle::MachineHost&>(p).getUndo().getNumEntries();
        return m;
    }
};

// However the demo ends, the user's parameters, mission, program and undo history are as before,
// and undo records again afterwards.
TEST(DemoHandBack, TheUsersMachineIsAsItWasHoweverTheDemoEnds)
{
    for (const char* way : { "esc", "power", "close", "end screen", "state load" })
    {
        SCOPED_TRACE(way);
        DemoRig r;
        RavelStrikeProcessor& p = *r.rig.processor;
        p.setCurrentProgram(3);
        processortest::setPlain(p, "drive", 7.0f);
        vantle::MachineUndo& undo = r.rig.machine.getUndo();
        // Closes the pending edits into the history before they are counted. Left open, they could
        // be added later and look like something the demo had recorded.
        undo.commit();
        const UserMachine before = UserMachine::of(p);
        juce::MemoryBlock userState;
        p.getStateInformation(userState);
        ASSERT_EQ(before.values.size(), 67u);

        r.startPlaying();
        // The demo tree changed during the run as the demo's verbs change it.
        for (const char* id : { "drive", "z1_db", "z1_focus", "z2_db", "source" })
        {
            juce::RangedAudioParameter* demoParameter = r.editor().findHostParameter(id);
            ASSERT_NE(demoParameter, nullptr);
            // A full gesture, the form in which the user's edits reach the undo history at the end
            // of this test. Here it must leave no entry.
            demoParameter->beginChangeGesture();
            demoParameter->setValueNotifyingHost(0.8f);
            demoParameter->endChangeGesture();
        }
        // Makes the drive look as if it had just changed, so the later check for -1e9 shows that
        // the hand back clears it.
        r.editor().lastDriveChange = r.editor().editorTimeNow();
        r.frames(kSound, 1.0);

        if (juce::String(way) == "esc")
            r.demo().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
        else if (juce::String(way) == "power")
            r.rig.setBypassed(true);
        else if (juce::String(way) == "end screen")
            r.demo().showEnd();
        else if (juce::String(way) == "state load")
            p.setStateInformation(userState.getData(), static_cast<int>(userState.getSize()));
        // A closed editor has no frame loop, so its hand back must be complete when close returns.
        // The other ways get half a second of frames, in which the controller can notice a lost
        // engine.
        if (juce::String(way) == "close")
            r.rig.close();
        else
            r.frames(kSound, 0.5);

        EXPECT_FALSE(r.rig.machine.isDemoRunning());
        const UserMachine after = UserMachine::of(p);
        for (size_t i = 0; i < before.values.size(); ++i)
        {
            // In the power case the test itself has moved the bypass parameter, so that one value
            // is allowed to differ.
            if (!(juce::String(way) == "power" && p.getParameters()[static_cast<int>(i)] == p.getBypassParameter()))
            {
                // Compared for exact equality, so a value that is only close after a round trip
                // through the demo fails.
                EXPECT_EQ(after.values[i], before.values[i]) << p.getParameters()[static_cast<int>(i)]->getName(40);
            }
        }
        EXPECT_EQ(after.mission, before.mission);
        EXPECT_EQ(after.program, before.program);
        EXPECT_EQ(after.undoEntries, before.undoEntries) << "the demo records nothing";
        if (r.rig.isOpen())
        {
            EXPECT_EQ(r.editor().lastDriveChange, -1e9) << "no demo drive value left on the status line";
            EXPECT_FALSE(r.demo().running);
            // The end screen is still up in one of the cases. Finishing here brings the controller
            // back to idle before the undo check.
            r.demo().finish(false);
        }

        // Undo records the user's edits again.
        r.rig.setBypassed(false);
        // Switching the power back on may itself be an edit. Committing it first keeps it out of
        // the count taken on the next line.
        undo.commit();
        const int entries = undo.getNumEntries();
        juce::RangedAudioParameter* drive = p.parameters.getParameter("drive");
        drive->beginChangeGesture();
        drive->setValueNotifyingHost(0.25f);
        drive->endChangeGesture();
        undo.commit();
        EXPECT_EQ(undo.getNumEntries(), entries + 1);
    }
}

// Each recorded call ends with the tree the scene was on at that moment, so the lists show on
// which side of the switch a call fell.
TEST(DemoHandBack, TheSceneIsReleasedOnTheDemoAndShowsTheUsersTargetsAfter)
{
    DemoRig r(true);
    r.startPlaying();
    auto& calls = r.host.scene->demoCalls;
    EXPECT_EQ(calls, (std::vector<std::string> { "releaseHeldTargets user", "releaseHeldTargets user", "resetInteraction demo" }))
        << "a drag held at the start is released on the user's targets";
    calls.clear();
    r.demo().finish(true);
    // The mirror image of the start: targets are released while the demo's tree is still in place,
    // then the scene is reset and reads its targets again from the user's parameters.
    EXPECT_EQ(calls, (std::vector<std::string> { "releaseHeldTargets demo", "resetInteraction user", "syncFromParameters user" }));
    EXPECT_EQ(r.editor().screen.flashText, kHint);
}

// Closing the editor in any state leaves the processor on the user's settings.
TEST(DemoClose, ClosingTheEditorInAnyStateStopsTheDemoEngine)
{
    // Each state is built on the one before: arming alone waits, 0.4 s of sound plays, 2.2 s of
    // silence then pauses, and showEnd replaces playing with the end screen.
    for (const char* state : { "waiting", "playing", "paused", "ended" })
    {
        SCOPED_TRACE(state);
        DemoRig r;
        ASSERT_EQ(r.demo().requestStart(true), 0);
        if (juce::String(state) != "waiting")
            r.frames(kSound, 0.4);
        if (juce::String(state) == "paused")
        {
            r.frames(0.0f, 2.2, 0.1);
            ASSERT_TRUE(r.demo().paused);
        }
        if (juce::String(state) == "ended")
            r.demo().showEnd();
        r.rig.close();
        EXPECT_FALSE(r.rig.machine.isDemoRunning());
        // Compares addresses, not values: the machine must point at the processor's own tree
        // again, not at one with equal settings.
        EXPECT_EQ(&r.rig.machine.getValueTreeState(), &r.rig.processor->parameters);
    }
}

// Measures the controller's own frame work and nothing else. The first half second is left out so
// that whatever is set up at the start does not count.
TEST(DemoPlayback, FramesAllocateNothingAfterPlaybackBegins)
{
    DemoRig r;
    r.startPlaying();
    r.frames(kSound, 0.5);
    vantle::DemoMode& demo = r.demo();
    r.block(0.0f);
    long allocations = 0;
    for (int i = 0; i < 120; ++i)
    {
        // The level is written straight into the editor, so no audio has to be processed. The 40
        // silent frames are long enough to raise the notice after one second and too short for the
        // pause at two, so both showing and clearing the notice are measured.
        r.editor().inputLevel = (i / 40) % 2 == 0 ? 0.0f : kSound; // 1.3 s of silence, then sound
        editortest::TestClock::advance(kFrame);
        // Opened after the clock has moved and closed at the end of the loop body, so only the
        // tick falls inside it.
        const testsupport::AllocationScope scope;
        demo.tick();
        allocations += scope.count();
    }
    EXPECT_TRUE(demo.running);
    EXPECT_FALSE(demo.paused);
    EXPECT_EQ(allocations, 0);
}

} // namespace
