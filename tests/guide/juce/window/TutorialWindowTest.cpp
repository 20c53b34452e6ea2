// The tour as a new user meets it: the editor on a host without a demo script, in a real window on
// the fixture's display, driven by the real X pointer (xdotool). On each of the nine steps the user
// does what the step asks on its lit anchor (a target dropped on the field through the hole in the
// dimming, dragged up, defended, thrown; follow pressed on the face; the next mission and type
// from the header; the character slider and the three wheels moved) and the real processor shows
// it; the same user's clicks on live controls in the dimmed rest change nothing; NEXT goes on and
// SKIP closes the tour.
#include "guide/juce/TutorialMode.h"

#include "support/TourRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iterator>
#include <thread>

using editortest::TestClock;

namespace {

/// What a step asks the user to do on its lit anchor.
enum class Act { dropTarget, dragTargetUp, clickTarget, throwTarget, pressFollow, nextMission, nextType, slideCharacter, turnWheels };
/// The live face control a click on the dimmed face tries (one outside the step's anchor).
enum class FaceProbe { followButton, driveWheel };

struct WalkStep
{
    const char* title;
    Act act;
    FaceProbe dimmedFace;
    bool dimmedField; ///< the anchors leave part of the field dimmed (all but the whole field lit)
};

const WalkStep kWalk[] = {
    { "DROP A TARGET", Act::dropTarget, FaceProbe::followButton, false },
    { "ATTACK", Act::dragTargetUp, FaceProbe::followButton, true },
    { "DEFEND", Act::clickTarget, FaceProbe::followButton, true },
    { "LET IT WANDER", Act::throwTarget, FaceProbe::followButton, true },
    { "FOLLOW", Act::pressFollow, FaceProbe::driveWheel, true },
    { "MISSIONS", Act::nextMission, FaceProbe::followButton, true },
    { "TYPE", Act::nextType, FaceProbe::followButton, true },
    { "CHARACTER", Act::slideCharacter, FaceProbe::followButton, true },
    { "DRIVE, OUT, MIX", Act::turnWheels, FaceProbe::followButton, true },
};

class TutorialWindow : public ::testing::Test, protected editortest::TourRig
{
protected:
    void SetUp() override
    {
        // The rig's clock runs with the real one here (its wall clock too, against which the editor
        // ages the X server's event times), so that the scene times the presses, drags and
        // releases (double clicks, quick clicks, throws) as the user made them.
        TestClock::wallMs = juce::Time::currentTimeMillis();
        synced = std::chrono::steady_clock::now();
        ASSERT_NE(rig.showInWindow(), nullptr);
        pump(300);
        ASSERT_TRUE(rig.editor().isShowing());
        frame(); // the first run opens the tour
        frame();
        ASSERT_TRUE(tour().active);
    }

    void syncClock()
    {
        const auto now = std::chrono::steady_clock::now();
        TestClock::seconds += std::chrono::duration<double>(now - synced).count();
        TestClock::wallMs = juce::Time::currentTimeMillis();
        synced = now;
    }
    /// Runs the window's message loop for about ms milliseconds on the real-time clock.
    void pump(int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end)
        {
            syncClock();
            if (!juce::dispatchNextMessageOnSystemQueue(true))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    /// One frame now (the caption the hit test reads is the last frame's).
    void frame()
    {
        syncClock();
        rig.editor().timerCallback();
    }

    /// Runs xdotool's actions beside the message loop, which handles the pointer as it moves.
    void pointer(const juce::String& actions)
    {
        juce::ChildProcess xdotool;
        ASSERT_TRUE(xdotool.start("xdotool " + actions, 0));
        while (xdotool.isRunning())
            pump(5);
        ASSERT_EQ(xdotool.getExitCode(), 0u) << actions;
        pump(80);
        frame();
    }
    juce::String to(juce::Point<float> editorPoint)
    {
        const juce::Point<int> p = rig.editor().localPointToGlobal(editorPoint).roundToInt();
        return "mousemove " + juce::String(p.x) + " " + juce::String(p.y) + " ";
    }
    juce::String press(juce::Point<float> p) { return to(p) + "sleep 0.05 mousedown 1 sleep 0.05 "; }
    /// A press at from, moves in steps to end with pause seconds between, and the release after
    /// rest seconds.
    juce::String drag(juce::Point<float> from, juce::Point<float> end, int steps, double pause, double rest)
    {
        juce::String s = press(from);
        for (int i = 1; i <= steps; ++i)
            s << to(from + (end - from) * (static_cast<float>(i) / steps)) << "sleep " << juce::String(pause, 3) << " ";
        return s + "sleep " + juce::String(rest, 3) + " mouseup 1";
    }
    void clickAt(juce::Point<float> p) { pointer(to(p) + "sleep 0.05 click 1"); }
    void doubleClickAt(juce::Point<float> p) { pointer(to(p) + "sleep 0.05 click --repeat 2 --delay 80 1"); }

    juce::Point<float> atDot(double x, double y)
    {
        vantle::MachineScreen& s = rig.editor().screen;
        return s.getPosition().toFloat() + s.dotToScreen(x, y);
    }
    juce::Point<float> atFace(double x, double y)
    {
        const double s = rig.editor().getWidth() / 870.0;
        return { static_cast<float>((x - 15.0) * s), static_cast<float>((y - 10.0) * s) };
    }
    juce::Point<float> button(int i)
    {
        const vantle::CaptionRect r = tour().buttonRect(i);
        return atDot(r.x + r.width / 2, r.y + r.height / 2);
    }
    /// Dot (x, y) lies on the caption last drawn, or within pad dots of it.
    bool onCaption(double x, double y, double pad = 0.0)
    {
        const vantle::CaptionBox& c = tour().caption;
        return x >= c.x / 2.0 - pad && x <= (c.x + c.width) / 2.0 + pad && y >= c.y / 2.0 - pad
               && y <= (c.y + c.height()) / 2.0 + pad;
    }
    /// A dot well inside a screen anchor and clear of the caption.
    bool freeDot(const vantle::AnchorRect& a, double& x, double& y)
    {
        for (double fy = 0.5; fy > 0.05; fy -= 0.1)
            for (double py : { a.y + a.h * fy, a.y + a.h * (1 - fy) })
            {
                x = a.x + a.w / 2;
                y = py;
                if (!onCaption(x, y, 2.0))
                    return true;
            }
        return false;
    }
    /// A field dot clear of the caption and at least 4 dots outside every screen anchor's lit
    /// area (its box grown by its margin); false when the anchors leave none.
    bool dimmedFieldDot(const std::vector<vantle::AnchorRect>& anchors, double& x, double& y)
    {
        for (y = 30.0; y <= 160.0; y += 10.0)
            for (x = 24.0; x <= 232.0; x += 16.0)
            {
                bool clear = !onCaption(x, y, 3.0);
                for (const vantle::AnchorRect& a : anchors)
                {
                    const double m = (a.margin < 0.0f ? 7.0 : a.margin) + 4.0;
                    clear = clear && (a.space != 0 || x < a.x - m || x > a.x + a.w + m || y < a.y - m || y > a.y + a.h + m);
                }
                if (clear)
                    return true;
            }
        return false;
    }
    juce::Component* underPointer()
    {
        return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    }

    float plain(const char* id) { return rig.editor().parameterValue(id); }
    std::vector<float> parameterValues()
    {
        std::vector<float> values;
        for (juce::AudioProcessorParameter* p : rig.processor->getParameters())
            values.push_back(p->getValue());
        return values;
    }
    /// The ids of the processor's parameters whose values differ from before.
    juce::String changedSince(const std::vector<float>& before)
    {
        juce::StringArray changed;
        const juce::Array<juce::AudioProcessorParameter*>& params = rig.processor->getParameters();
        for (int i = 0; i < params.size(); ++i)
            if (params[i]->getValue() != before[static_cast<std::size_t>(i)])
                if (auto* p = dynamic_cast<juce::RangedAudioParameter*>(params[i]))
                    changed.add(p->getParameterID());
        return changed.joinIntoString(" ");
    }

    /// The step's action on its lit anchor a, checked by what the processor shows afterwards.
    void act(Act action, const vantle::AnchorRect& a)
    {
        vantle::MachineEditor& e = rig.editor();
        const juce::Point<float> centre(a.x + a.w / 2, a.y + a.h / 2);
        if (a.space == 0 && action != Act::dropTarget)
        {
            ASSERT_FALSE(onCaption(centre.x, centre.y)) << "the caption leaves the lit target free";
        }
        switch (action)
        {
            case Act::dropTarget:
            {
                double x = 0, y = 0;
                ASSERT_TRUE(freeDot(a, x, y));
                doubleClickAt(atDot(x, y));
                EXPECT_EQ(plain("z1_on"), 1.0f) << "a target at (" << x << ", " << y << ")";
                EXPECT_GT(plain("z1_db"), 0.0f) << "and it attacks";
                break;
            }
            case Act::dragTargetUp:
            {
                const float before = plain("z1_db");
                // Slowly, and held still before the release, so that it is not thrown.
                pointer(drag(atDot(centre.x, centre.y), atDot(centre.x, centre.y - 25.0), 5, 0.04, 0.3));
                EXPECT_GT(plain("z1_db"), before + 3.0f);
                break;
            }
            case Act::clickTarget:
            {
                const float before = plain("z1_db");
                clickAt(atDot(centre.x, centre.y));
                EXPECT_FLOAT_EQ(plain("z1_db"), -before) << "the same part, defended";
                EXPECT_EQ(e.screen.flashText, "DEFEND");
                break;
            }
            case Act::throwTarget:
            {
                // A quick flick towards the wider side of the field, released while moving.
                const float dx = centre.x < 128.0f ? 40.0f : -40.0f;
                pointer(drag(atDot(centre.x, centre.y), atDot(centre.x + dx, centre.y), 8, 0.015, 0.0));
                EXPECT_EQ(e.screen.flashText, "THROWN");
                rig.runBlocks(2);
                EXPECT_NE(rig.processor->mainSet.motion.outputs.flags[0].load() & 1u, 0u) << "the engine owns the thrown target";
                break;
            }
            case Act::pressFollow:
            {
                const float before = plain("follow");
                clickAt(atFace(a.x + a.w / 2, a.y + a.h * 0.4));
                EXPECT_EQ(plain("follow"), before < 0.5f ? 1.0f : 0.0f);
                break;
            }
            case Act::nextMission:
            {
                // The header's forward arrow at the right end of the mission box.
                const int before = rig.machine.getCurrentMissionIndex();
                clickAt(atDot(a.x + a.w - 5.0, a.y + a.h / 2));
                EXPECT_EQ(rig.machine.getCurrentMissionIndex(), before < 0 ? 0 : before + 1);
                EXPECT_FALSE(tour().isScreenPageOpen());
                break;
            }
            case Act::nextType:
            {
                const float before = plain("source");
                int position = -1;
                for (int p = 0; p < rig.machine.getTypeMenuSize(); ++p)
                    if (rig.machine.getTypeAtMenuPosition(p) == static_cast<int>(before))
                        position = p;
                clickAt(atDot(a.x + a.w - 6.0, a.y + a.h / 2));
                EXPECT_EQ(plain("source"), static_cast<float>(rig.machine.getTypeAtMenuPosition(position + 1)));
                break;
            }
            case Act::slideCharacter:
            {
                // The slider's three stops, 30 face units apart from x 787.5, at y 215.
                const int from = static_cast<int>(std::lround(plain("character")));
                const int target = from == 2 ? 0 : 2;
                pointer(drag(atFace(787.5 + 30.0 * from, 215.0), atFace(787.5 + 30.0 * target, 215.0), 4, 0.03, 0.05));
                EXPECT_EQ(plain("character"), static_cast<float>(target));
                break;
            }
            case Act::turnWheels:
            {
                // Vertical drags in face units: the drive 36 dB over 220, the output 48 dB and the
                // mix 100 % over 150.
                const float drive = plain("drive"), output = plain("output"), mix = plain("mix");
                pointer(drag(atFace(816.0, 400.0), atFace(816.0, 370.0), 3, 0.03, 0.05));
                EXPECT_NEAR(plain("drive"), drive + 30.0 * 36.0 / 220.0, 0.5);
                pointer(drag(atFace(800.0, 475.0), atFace(800.0, 455.0), 3, 0.03, 0.05));
                EXPECT_NEAR(plain("output"), output + 20.0 * 48.0 / 150.0, 0.7);
                pointer(drag(atFace(835.0, 455.0), atFace(835.0, 485.0), 3, 0.03, 0.05));
                EXPECT_NEAR(plain("mix"), mix - 30.0 * 100.0 / 150.0, 1.5);
                break;
            }
        }
    }

    /// Live controls under the dimming: the face control outside the anchor and, when the field
    /// is dimmed, an empty spot of it that a double click would drop a target on.
    void probeDimmed(const WalkStep& s, const std::vector<vantle::AnchorRect>& anchors)
    {
        const FaceProbe face = s.dimmedFace;
        if (face == FaceProbe::followButton)
            clickAt(atFace(817.5, 285.0));
        else
            pointer(drag(atFace(816.0, 400.0), atFace(816.0, 370.0), 3, 0.03, 0.05));
        EXPECT_EQ(underPointer(), tour().layer());
        double x = 0, y = 0;
        ASSERT_EQ(dimmedFieldDot(anchors, x, y), s.dimmedField);
        if (s.dimmedField)
        {
            doubleClickAt(atDot(x, y));
            EXPECT_EQ(underPointer(), tour().layer()) << "at dot (" << x << ", " << y << ")";
        }
    }

    std::chrono::steady_clock::time_point synced;
};

} // namespace

TEST_F(TutorialWindow, ANewUserDoesEachStepOnItsLitAnchorAndNothingElseReachesTheMachine)
{
    vantle::TutorialMode& t = tour();
    ASSERT_EQ(t.steps.size(), std::size(kWalk));
    const float followAtStart = plain("follow");
    for (int step = 0; step < static_cast<int>(std::size(kWalk)); ++step)
    {
        const WalkStep& s = kWalk[step];
        SCOPED_TRACE(s.title);
        ASSERT_EQ(t.currentStep, step);
        ASSERT_EQ(t.steps[static_cast<std::size_t>(step)].title, s.title);
        frame();
        const std::vector<vantle::AnchorRect> anchors = t.stepAnchorRects();
        ASSERT_EQ(anchors.size(), 1u);
        act(s.act, anchors[0]);
        if (HasFatalFailure())
            return;

        pump(100);
        const std::vector<float> before = parameterValues();
        probeDimmed(s, anchors);
        EXPECT_EQ(changedSince(before), "") << "clicks on the dimmed machine change nothing";
        EXPECT_EQ(t.currentStep, step);
        EXPECT_TRUE(t.isStepReady()) << "they finish the typing";

        frame();
        clickAt(button(1)); // NEXT
        if (s.act == Act::pressFollow)
        {
            EXPECT_EQ(plain("follow"), followAtStart) << "leaving the step puts follow back";
            EXPECT_EQ(rig.editor().screen.flashText, "FOLLOW OFF: TARGETS ARE FREE");
        }
    }
    EXPECT_FALSE(t.active);
    EXPECT_FALSE(t.layer()->isVisible());
    // With the tour closed the field gets the pointer again.
    pointer(to(atDot(128, 120)) + "sleep 0.05");
    EXPECT_EQ(underPointer(), &rig.editor().screen);
}

TEST_F(TutorialWindow, SkipClosesTheTourFromAnyStep)
{
    tour().goToStep(3);
    frame();
    clickAt(button(2));
    EXPECT_FALSE(tour().active);
    EXPECT_FALSE(tour().layer()->isVisible());
    // The field takes the machine's clicks again: a double click drops a target.
    doubleClickAt(atDot(60, 100));
    EXPECT_EQ(underPointer(), &rig.editor().screen);
    EXPECT_EQ(plain("z1_on"), 1.0f);
}
