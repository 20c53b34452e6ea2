// The demo controller's arming, frame tick, pause and resume, end and hand-back. It reaches the
// machine only through the host interface and the scene, and the window through the editor's
// helpers; it allocates only when playback begins.
#include "guide/juce/DemoMode.h"

#include "editor/juce/MachineEditor.h"
#include "editor/juce/ScreenMenu.h"
#include "guide/juce/TutorialMarker.h"

#include <cmath>

namespace vantle {
namespace {

constexpr float kSoundLevel = 0.0003f;    // the input level that counts as sound
constexpr double kWaitSlack = 1e-9;       // the settle and sound waits end this much early
constexpr double kStepSlack = 1e-9;       // a step begins this much before its start time
constexpr double kSilenceNotice = 1.0;    // script seconds of silence before the notice
constexpr double kPauseSilence = 2.0;     // seconds of silence off transport that pause
constexpr double kPhaseGiveUp = 0.5;      // seconds a resume phase waits on the processor
const char* const kDropHint = "DOUBLE-CLICK TO DROP A TARGET";
// Made once, so that the notice shared into the status text costs no allocation in a frame.
const juce::String kNoSoundText("PLAY A SOUND TO HEAR IT");

// The span since `since` (an editor-clock time, negative for none) has lasted `wait` seconds.
bool lasted(double since, double now, double wait)
{
    return since >= 0.0 && now - since >= wait - kWaitSlack;
}

} // namespace

bool DemoMode::Layer::hitTest(int, int)
{
    return !demo->isIdle();
}

DemoMode::DemoMode(MachineEditor& owner, MachineHost& machine)
    : demoLayer(*this), editor(&owner), script(machine.getDemoScript())
{
    demoLayer.setWantsKeyboardFocus(false);
    demoLayer.setMouseClickGrabsKeyboardFocus(false);
    editor->addChildComponent(demoLayer);
    cursor.marks.reserve(8); // a frame's click marks (at most three) never allocate
}

DemoMode::~DemoMode()
{
    editor->removeChildComponent(&demoLayer);
}

MachineHost& DemoMode::host() const
{
    return *editor->host;
}

double DemoMode::clock() const
{
    return editor->editorTimeNow();
}

bool DemoMode::soundPresent() const
{
    return editor->inputLevel >= kSoundLevel;
}

void DemoMode::flash(const juce::String& text)
{
    editor->screen.flashMessage(text);
}

void DemoMode::markForRender()
{
    editor->screen.forceRender = true;
}

void DemoMode::repaintAll()
{
    markForRender();
    editor->repaint();
    editor->wake();
}

void DemoMode::showLayer()
{
    if (demoLayer.getBounds() != editor->getLocalBounds())
        demoLayer.setBounds(editor->getLocalBounds());
    demoLayer.setVisible(true);
    demoLayer.toFront(false);
}

void DemoMode::hideLayer()
{
    demoLayer.setVisible(false);
}

void DemoMode::resetCursor()
{
    cursor.visible = false;
    cursor.pressed = false;
    cursor.hasLine = false;
    cursor.alpha = 1.0f;
    cursor.marks.clear();
}

void DemoMode::dismissMenu()
{
    // Dismissing ends the menu's grabbed control's gesture at once; the component goes later.
    dismissMachineMenu(editor->menu.getComponent());
}

void DemoMode::releaseUserGestures()
{
    // Gestures still open on the tree in use end there, before the demo switches the tree: the
    // menu's controls go with the menu, and a target drag is released on the targets it moved.
    dismissMenu();
    if (editor->scene != nullptr)
        editor->scene->releaseHeldTargets();
}

void DemoMode::handBackControls()
{
    // No drive value left over from the demo's drive moves on the status line: the face forgets
    // its last drive, so the switch of trees does not count as a drive change either.
    editor->lastDriveChange = -1e9;
    editor->faceValues.drive = -10000.0f;
}

void DemoMode::handBack()
{
    // The demo's gestures end on the demo's tree, then the machine plays the user's settings
    // again and the scene shows the user's targets.
    dismissMenu();
    if (editor->scene != nullptr)
        editor->scene->releaseHeldTargets();
    host().stopDemo();
    running = false;
    paused = false;
    resumePhase = 0;
    handBackControls();
    if (editor->scene != nullptr)
    {
        editor->scene->resetInteraction();
        editor->scene->syncFromParameters();
    }
}

juce::File DemoMode::markerFile() const
{
    const MachineInfo& info = host().getMachineInfo();
    return tutorialMarkerUnder(editor->environment.applicationData,
                               juce::String(juce::CharPointer_UTF8(info.productName != nullptr ? info.productName : "")));
}

juce::String DemoMode::otherInstanceText()
{
    const MachineInfo& info = host().getMachineInfo();
    return "DEMO RUNNING IN ANOTHER "
         + juce::String(juce::CharPointer_UTF8(info.productName != nullptr ? info.productName : "")).toUpperCase();
}

int DemoMode::requestStart(bool userAsked)
{
    if (script.steps.empty())
        return 2;
    if (running || waiting)
        return 0;
    const int status = host().getDemoStatus();
    if (status == 1)
    {
        ended = false;
        hideLayer();
        flash(otherInstanceText());
        return 1;
    }
    if (status == 3)
    {
        if (userAsked)
            flash("TURN POWER ON TO WATCH");
        return 3;
    }
    if (status != 0)
        return status;

    releaseUserGestures();
    editor->closeScreenPage();
    if (editor->tutorial != nullptr && editor->tutorial->active)
        editor->tutorial->close();
    if (editor->isZoomed())
        editor->setZoom(false);

    waiting = true;
    armedAutomatically = !userAsked;
    ended = false;
    armedAt = clock();
    waitSoundSince = -1.0;
    hoverButton = -1;
    resetCursor();
    statusText.clear();
    showLayer();
    if (editor->isShowing())
        editor->grabKeyboardFocus();
    repaintAll();
    return 0;
}

void DemoMode::tick()
{
    // 1. The first-run start, once the editor is on screen, while the marker is absent.
    if (autoStartPending)
    {
        if (!script.steps.empty() && editor->tutorial != nullptr && !wasTutorialSeen(markerFile()))
        {
            if (editor->isShowing())
            {
                const int r = requestStart(false);
                autoStartPending = r == 2 || r == 3; // tried again next frame
            }
        }
        else
        {
            autoStartPending = false;
        }
    }

    // 2. The processor stopped the demo (power off, offline rendering, a state load).
    if (running && (host().takeDemoStopped() || !host().isDemoRunning()))
    {
        finish(false);
        flash("DEMO STOPPED");
        return;
    }

    // 3.
    if (isIdle())
        return;

    // 4.
    if (demoLayer.getBounds() != editor->getLocalBounds())
        demoLayer.setBounds(editor->getLocalBounds());

    // 5. Waiting for 0.3 s of sound.
    if (waiting)
    {
        if (!soundPresent())
        {
            waitSoundSince = -1.0;
            markForRender();
            return;
        }
        const double now = clock();
        if (waitSoundSince < 0.0)
            waitSoundSince = now;
        if (!lasted(waitSoundSince, now, 0.3))
        {
            markForRender();
            return;
        }
        beginPlayback();
        if (!running)
            return;
    }

    // 6. The ghost cursor goes over an open menu.
    if (editor->isMenuOpen())
        demoLayer.toFront(false);

    // 7.
    if (running)
    {
        trackSound();
        if (running && paused)
        {
            statusText.clear();
            markForRender();
            return;
        }
    }

    // 8.
    const double t = scriptTime();

    // 9.
    if (running)
    {
        int step = -1;
        for (size_t i = 0; i < script.steps.size(); ++i)
            if (script.steps[i].start <= t + kStepSlack)
                step = static_cast<int>(i);
        if (step != currentStep)
        {
            currentStep = step;
            markForRender();
            if (step >= 0)
            {
                stepSnapshots[static_cast<size_t>(step)] = { t, editor->scene != nullptr ? editor->scene->selectionMask() : 0 };
                host().captureDemoState();
            }
        }

        runActions(t);

        if (running)
        {
            if (soundPresent())
                silenceSince = -1.0;
            else if (silenceSince < 0.0)
                silenceSince = t;
            if (silenceSince >= 0.0 && t - silenceSince >= kSilenceNotice)
            {
                statusText = kNoSoundText;
            }
            else
            {
                statusText.clear();
            }
            // Kept on screen while the silence lasts, but never over another message.
            MachineScreen& screen = editor->screen;
            if (statusText.isNotEmpty() && (screen.flashText == statusText || screen.secondsClock() >= screen.flashUntil))
                screen.flashMessage(statusText);
        }

        updateCursor(t);
    }

    // 10. The case under the ghost cursor, old and new place.
    juce::Rectangle<int> area;
    if (cursor.visible && cursor.onFace)
    {
        const float k = static_cast<float>(editor->getWidth()) / 870.0f;
        const juce::Rectangle<float> face(cursor.x - 40.0f, cursor.y - 70.0f, 100.0f, 130.0f);
        area = juce::Rectangle<float>((face.getX() - 15.0f) * k, (face.getY() - 10.0f) * k, face.getWidth() * k, face.getHeight() * k)
                   .getSmallestIntegerContainer();
    }
    if (!area.isEmpty() || !lastCursorRepaint.isEmpty())
    {
        const juce::Rectangle<int> both = area.isEmpty() ? lastCursorRepaint
                                        : lastCursorRepaint.isEmpty() ? area
                                                                      : area.getUnion(lastCursorRepaint);
        editor->repaint(both);
    }
    lastCursorRepaint = area;

    // 11. Full frame rate while the demo plays or its end screen is up.
    editor->wake();
}

int DemoMode::beginPlayback()
{
    releaseUserGestures();
    const int r = host().startDemo();
    waiting = false;
    if (r != 0)
    {
        hideLayer();
        statusText.clear();
        if (r == 1)
            flash(otherInstanceText());
        if (r == 3 && !armedAutomatically)
            flash("TURN POWER ON TO WATCH");
        if (armedAutomatically && r != 1)
            autoStartPending = true;
        repaintAll();
        return r;
    }

    if (armedAutomatically)
        markTutorialSeen(markerFile());
    running = true;
    ended = false;
    handBackControls();
    playbackStart = clock();
    currentStep = -1;
    doneActions = 0;
    hoverButton = -1;
    statusText.clear();
    silenceSince = -1.0;
    paused = heardSound = readyToResume = false;
    resumePhase = 0;
    pauseSoundSince = pauseSilenceSince = runSilenceSince = -1.0;
    lastTransport = host().getTransportState();

    const size_t steps = script.steps.size();
    stepSnapshots.resize(steps);
    actionStates.resize(steps);
    for (size_t i = 0; i < steps; ++i)
        actionStates[i].assign(script.steps[i].actions.size(), ActionState {});
    resetCursor();
    if (editor->scene != nullptr)
        editor->scene->resetInteraction();
    showLayer();
    repaintAll();
    return 0;
}

void DemoMode::trackSound()
{
    const double now = clock();
    const int ts = host().getTransportState();
    const bool sound = soundPresent();
    const bool started = lastTransport != 1 && ts == 1;
    const bool stopped = lastTransport == 1 && ts == 0;
    lastTransport = ts;

    if (!paused)
    {
        if (sound)
        {
            heardSound = true;
            runSilenceSince = -1.0;
        }
        else if (heardSound && runSilenceSince < 0.0)
        {
            runSilenceSince = now;
        }
        const bool longSilence = ts != 1 && heardSound && runSilenceSince >= 0.0 && now - runSilenceSince >= kPauseSilence;
        if ((stopped || longSilence) && currentStep >= 0)
        {
            frozenScriptTime = scriptTime();
            paused = true;
            resumePhase = 0;
            pausedAt = now;
            readyToResume = false;
            pauseSoundSince = pauseSilenceSince = -1.0;
            host().setDemoPaused(true);
            repaintAll();
        }
        return;
    }

    if (resumePhase == 0)
    {
        if (!readyToResume)
        {
            if (sound)
                pauseSilenceSince = -1.0;
            else if (pauseSilenceSince < 0.0)
                pauseSilenceSince = now;
            readyToResume = started || lasted(pauseSilenceSince, now, 0.1) || lasted(pausedAt, now, 1.5);
            if (!readyToResume)
                return;
        }
        if (!sound)
        {
            pauseSoundSince = -1.0;
            return;
        }
        if (pauseSoundSince < 0.0)
            pauseSoundSince = now;
        if (!lasted(pauseSoundSince, now, 0.3))
            return;
        resumePhase = 1;
        phaseStartedAt = now;
        host().requestDemoFadeOut();
    }

    if (resumePhase == 1)
    {
        if (host().isDemoFadeOutDone() || now - phaseStartedAt > kPhaseGiveUp)
        {
            dismissMenu();
            if (editor->scene != nullptr)
                editor->scene->releaseHeldTargets();
            host().restoreDemoState();
            resumePhase = 2;
            phaseStartedAt = now;
        }
        return;
    }

    if (resumePhase == 2 && (host().isDemoRestoreDone() || now - phaseStartedAt > kPhaseGiveUp))
    {
        dismissMenu();
        StepSnapshot snapshot;
        if (currentStep >= 0 && static_cast<size_t>(currentStep) < actionStates.size())
        {
            for (ActionState& state : actionStates[static_cast<size_t>(currentStep)])
            {
                if (state.done)
                    --doneActions;
                state = ActionState {};
            }
            snapshot = stepSnapshots[static_cast<size_t>(currentStep)];
        }
        if (editor->scene != nullptr)
        {
            editor->scene->resetInteraction();
            editor->scene->setSelectionMask(snapshot.selectionMask);
        }
        playbackStart = now - snapshot.scriptTime;
        paused = false;
        heardSound = false;
        resumePhase = 0;
        runSilenceSince = -1.0;
        host().setDemoPaused(false);
        repaintAll();
    }
}

void DemoMode::showEnd()
{
    handBack();
    ended = true;
    endScreenAt = clock() + 0.45;
    hoverButton = -1;
    resetCursor();
    statusText.clear();
    showLayer();
    repaintAll();
}

void DemoMode::finish(bool showHint)
{
    if (waiting)
    {
        dropHint(false);
        return;
    }
    if (running)
    {
        handBack();
        if (showHint)
            flash(kDropHint);
    }
    ended = false;
    resetCursor();
    statusText.clear();
    hideLayer();
    if (!lastCursorRepaint.isEmpty())
    {
        editor->repaint(lastCursorRepaint);
        lastCursorRepaint = {};
    }
    repaintAll();
}

void DemoMode::dropHint(bool showHint)
{
    if (!waiting)
        return;
    waiting = false;
    if (showHint && armedAutomatically)
        markTutorialSeen(markerFile());
    statusText.clear();
    resetCursor();
    hideLayer();
    if (showHint)
        flash(kDropHint);
    repaintAll();
}

bool DemoMode::keyPressed(const juce::KeyPress& key)
{
    const juce::ModifierKeys mods = key.getModifiers();
    const bool plain = !mods.isShiftDown() && !mods.isCtrlDown() && !mods.isAltDown();
    const bool escape = plain && key.getKeyCode() == juce::KeyPress::escapeKey;
    const bool enter = plain && key.getKeyCode() == juce::KeyPress::returnKey;
    if (waiting)
    {
        if (escape)
            dropHint(true);
        return escape;
    }
    if (running)
    {
        if (escape)
            finish(true);
        return escape;
    }
    if (ended)
    {
        if (escape || enter)
            finish(false);
        return escape || enter;
    }
    return false;
}

void DemoMode::close()
{
    if (running)
        finish(false);
    ended = false;
}

double DemoMode::scriptTime()
{
    if (running && paused)
        return frozenScriptTime;
    if (running || ended)
        return clock() - playbackStart;
    return 0.0;
}

bool DemoMode::stepHasNoCaption() const
{
    if (!running || paused)
        return false;
    return currentStep < 0 || static_cast<size_t>(currentStep) >= script.steps.size()
        || script.steps[static_cast<size_t>(currentStep)].caption.empty();
}

} // namespace vantle
