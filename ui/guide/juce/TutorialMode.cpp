// The tutorial controller's steps, typing, keys, frame tick, anchors and follow restore, on the
// editor's clock and parameter helpers.
#include "guide/juce/TutorialMode.h"

#include "editor/juce/MachineEditor.h"
#include "guide/juce/TutorialMarker.h"

#include <algorithm>
#include <cmath>

namespace vantle {

// Runs the tour as a small state machine on the editor's clock. tick() makes the pending first-run
// offer and keeps the layer in step with the editor, while keys and clicks lead to next(),
// goToStep() and close(). Whether a step is ready depends on its laid-out caption, so typing,
// caret and drawing share layoutCaption and its cached position. Follow is saved at the start and
// restored when a step that asks for it is left, which has to happen while that step is still
// current and the tour active.
TutorialMode::TutorialMode(MachineEditor& owner) : editor(&owner), steps(owner.machineHost()->getTutorialSteps())
{
    tutorialLayer.setVisible(false);
    editor->addChildComponent(tutorialLayer);
}

// The layer is a member and is destroyed right after this body, so the editor has to let go of it
// first and must still be alive here.
TutorialMode::~TutorialMode()
{
    editor->removeChildComponent(&tutorialLayer);
}

int TutorialMode::clampedStep(int step) const noexcept
{
    // The inner maximum keeps the range valid for an empty list, which gives 0. That is no usable
    // index then, so callers check for steps first.
    return std::clamp(step, 0, std::max(static_cast<int>(steps.size()) - 1, 0));
}

void TutorialMode::start()
{
    if (steps.empty())
        return;
    if (editor->menu != nullptr)
        delete editor->menu.getComponent();
    if (isScreenPageOpen())
        editor->closeScreenPage();

    active = true;
    hiddenForPage = false;
    hoveredButton = -1;
    // Drops the kept caption position, so the first layout places the box afresh.
    cachedStep = -1;
    startTime = editor->editorTimeNow();

    const juce::RangedAudioParameter* follow = followParameter();
    // Taken before any step can change follow. The value -1 marks a machine without the parameter,
    // and restoreFollowOnLeave does nothing for it. A restart during the tour saves the value
    // follow has at that moment.
    savedFollow = follow != nullptr ? editor->parameterValue(follow->getParameterID()) : -1.0f;

    // Set ahead of goToStep so that it sees no change of step; on a restart it would otherwise
    // treat the step on show as being left.
    currentStep = 0;
    goToStep(0);
    // Must follow goToStep, which restarts the typing at the present time; this moves the first
    // text's start later.
    typing.typingStart = startTime + TypingClock::kFirstTextDelay;

    tutorialLayer.setBounds(editor->getLocalBounds());
    tutorialLayer.setVisible(true);
    tutorialLayer.toFront(false);
    editor->takeKeyboardFocus();
    repaint();
}

void TutorialMode::goToStep(int step)
{
    const int index = clampedStep(step);
    // Has to come before the index changes, because the restore reads the step from currentStep.
    // Going to the current step again retypes its text and leaves follow alone.
    if (index != currentStep)
        restoreFollowOnLeave();
    currentStep = index;
    typing.restart(editor->editorTimeNow());
    cachedStep = -1;
    repaint();
}

void TutorialMode::finishTyping()
{
    typing.finish(editor->editorTimeNow(), typedCharacters());
}

void TutorialMode::next()
{
    if (!active)
        return;
    // The first call during typing completes the text and stays on the step. With five steps, a
    // call on the finished index 4 finds no step 5 and closes the tour.
    if (!isStepReady())
    {
        finishTyping();
        editor->wake();
        return;
    }
    if (currentStep + 1 < static_cast<int>(steps.size()))
        goToStep(currentStep + 1);
    else
        close();
}

void TutorialMode::close()
{
    if (!active)
        return;
    // Has to come before active is cleared, since the restore returns at once for an inactive
    // tour.
    restoreFollowOnLeave();
    tutorialLayer.setVisible(false);
    active = false;
    hoveredButton = -1;
    repaint();
}

bool TutorialMode::isStepReady()
{
    return typing.isDone(editor->editorTimeNow(), typedCharacters());
}

double TutorialMode::typingEndTime()
{
    return typing.endTime(typedCharacters());
}

bool TutorialMode::caretVisible()
{
    return typing.caretVisible(editor->editorTimeNow(), typedCharacters());
}

bool TutorialMode::keyPressed(const juce::KeyPress& key)
{
    const juce::ModifierKeys modifiers = key.getModifiers();
    // Returning false leaves the key to other handlers, so a page's own keys and modified
    // shortcuts keep working during the tour.
    if (!active || isScreenPageOpen() || modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown())
        return false;
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::escapeKey)
        close();
    else if (code == juce::KeyPress::rightKey || code == juce::KeyPress::returnKey)
        next();
    else if (code == juce::KeyPress::leftKey)
    {
        // Unlike a click on BACK, the key completes unfinished text first and steps back on the
        // next press. On the first step a finished text leaves nothing to do, yet the key still
        // counts as consumed.
        if (!isStepReady())
            finishTyping();
        else if (currentStep >= 1)
            goToStep(currentStep - 1);
    }
    else
        return false;
    return true;
}

void TutorialMode::tick()
{
    if (autoStartPending)
    {
        // Cleared whatever the outcome, so one request leads to at most one offer.
        autoStartPending = false;
        if (!steps.empty() && !wasSeen())
        {
            // Written before the tour opens, so the offer counts as made even if the tour is
            // closed early.
            markSeen();
            start();
        }
    }
    if (!active)
        return;
    if (tutorialLayer.getBounds() != editor->getLocalBounds())
        tutorialLayer.setBounds(editor->getLocalBounds());
    const bool pageOpen = isScreenPageOpen();
    // Acts only on a change, so the layer is not shown or hidden and the editor not repainted on
    // every frame.
    if (pageOpen != hiddenForPage)
    {
        hiddenForPage = pageOpen;
        tutorialLayer.setVisible(!pageOpen);
        repaint();
    }
}

AnchorMachine TutorialMode::describeMachine()
{
    AnchorMachine machine;
    MachineHost& host = *editor->machineHost();

    // The header's type name as the screen shows it (padded when the face asks for it).
    machine.typeNameLength = CaptionBox::characterCount(editor->typeNameText());

    MachineScene* scene = editor->machineScene();
    if (scene != nullptr)
    {
        for (const SceneItem& item : scene->sceneItems())
            machine.headerItems.push_back({ item.label.toStdString(), static_cast<std::int64_t>(item.icon) });
        // The callback keeps the bare scene pointer, so the description is meant for immediate
        // use; resolveAnchor and stepAnchorRects build a new one for each call.
        machine.sceneAnchor = [scene](const std::string& anchor) { return scene->tutorialAnchor(anchor); };
    }
    machine.settingsInHeader = editor->faceFlags[4];
    if (const FaceLayout* layout = editor->faceLayout)
    {
        machine.hasFaceLayout = true;
        machine.eqButtonArea = layout->eqButtonArea;
        machine.followButtonArea = layout->followButtonArea;
    }
    machine.hasEqParameter = editor->eqPresent;
    const char* followId = host.getFollowParameterId();
    machine.hasFollowParameter = followId != nullptr && *followId != '\0';
    return machine;
}

std::vector<AnchorRect> TutorialMode::resolveAnchor(const std::string& name)
{
    return resolveTutorialAnchor(name, describeMachine());
}

std::vector<AnchorRect> TutorialMode::stepAnchorRects()
{
    if (steps.empty())
        return {};
    const TutorialStep& step = steps[static_cast<std::size_t>(clampedStep(currentStep))];
    return resolveTutorialAnchors(step.anchors, step.anchorShape, describeMachine());
}

juce::RangedAudioParameter* TutorialMode::followParameter()
{
    const char* id = editor->machineHost()->getFollowParameterId();
    if (id == nullptr || *id == '\0')
        return nullptr;
    return editor->findHostParameter(juce::String(juce::CharPointer_UTF8(id)));
}

void TutorialMode::restoreFollowOnLeave()
{
    if (!active || currentStep < 0 || currentStep >= static_cast<int>(steps.size()))
        return;
    const TutorialStep& step = steps[static_cast<std::size_t>(currentStep)];
    if (!step.restoreFollow || savedFollow < 0.0f)
        return;
    juce::RangedAudioParameter* follow = followParameter();
    if (follow == nullptr)
        return;
    const float before = editor->parameterValue(follow->getParameterID());
    // A value that already matches is left alone, so no empty change reaches the host or the undo
    // history.
    if (std::abs(before - savedFollow) < 1e-6f)
        return;
    // Inside a change gesture, as every edit of the front end, so that hosts and the undo
    // history see one change.
    editor->setParameterValue(follow->getParameterID(), savedFollow);
    // The message goes with switching off only: from 1 back to 0 it flashes, from 0 back to 1 it
    // does not.
    if (before >= 0.5f && savedFollow < 0.5f && !step.leaveMessage.empty())
        editor->screen.flashMessage(juce::String(juce::CharPointer_UTF8(step.leaveMessage.c_str())));
}

juce::File TutorialMode::markerFile()
{
    const MachineInfo& info = editor->machineHost()->getMachineInfo();
    return tutorialMarkerUnder(editor->environment.applicationData,
                               juce::String(juce::CharPointer_UTF8(info.productName != nullptr ? info.productName : "")));
}

bool TutorialMode::wasSeen()
{
    return wasTutorialSeen(markerFile());
}

void TutorialMode::markSeen()
{
    markTutorialSeen(markerFile());
}

void TutorialMode::repaint()
{
    editor->screen.forceRender = true;
    editor->repaint();
    editor->wake();
}

bool TutorialMode::isScreenPageOpen()
{
    return editor->screenPageId() != 0;
}

CaptionBox TutorialMode::layoutCaption(int step, const std::vector<AnchorRect>& anchors)
{
    if (steps.empty())
        return {};
    const int index = clampedStep(step);
    const TutorialStep& s = steps[static_cast<std::size_t>(index)];
    // The layout works on a copy of the cached step and position, which is written back below.
    // Even a call that only counts characters can therefore settle where the caption sits.
    CaptionPlacementCache cache { cachedStep, cachedY };
    MachineScene* scene = editor->machineScene();
    const CaptionBox box = layoutTutorialCaption({ s.title, s.text, index, static_cast<int>(steps.size()), index == currentStep },
                                                 anchors, cache, [scene] {
                                                     // Handed over as a function, so the scene's full set
                                                     // of anchors is worked out only if the layout asks
                                                     // for it.
                                                     return scene != nullptr ? scene->tutorialAnchor("all") : std::vector<AnchorRect> {};
                                                 });
    cachedStep = cache.step;
    cachedY = cache.y;
    return box;
}

// Counts the wrapped lines, as drawIntoRaster does for its limit, so the ready state and the drawn
// text agree: lines of 18 and 7 characters give 25. Each call lays the caption out again.
int TutorialMode::typedCharacters()
{
    int total = 0;
    for (const std::string& line : layoutCaption(currentStep, stepAnchorRects()).lines)
        total += CaptionBox::characterCount(line);
    return total;
}

} // namespace vantle
