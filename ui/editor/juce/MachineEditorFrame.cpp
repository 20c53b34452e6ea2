// The editor's frame loop: one tick of the frame timer in its fixed order (analysis, controllers,
// scene, face repaints, the poll of the machine into the screen state, the render), the choice of
// the timer's period from the frame's cost and activity, the face animation timer, the input
// spectrum's poll and the record of the targets' recent hit boxes.
#include "editor/juce/MachineEditor.h"

#include <algorithm>
#include <cmath>

namespace vantle {
namespace {

constexpr int kFastFrameMs = 1000 / 60;  // while something animates and frames are cheap
constexpr int kNormalFrameMs = 1000 / 30;
constexpr int kIdleFrameMs = 200;        // after a run of unchanged frames
constexpr int kIdleAfterFrames = 20;
constexpr double kInputHoldSeconds = 0.25;
constexpr double kDriveReadoutSeconds = 0.9;
constexpr double kTypeChangeSeconds = 2.0;
constexpr double kHitHistorySeconds = 0.5;

} // namespace

juce::Rectangle<int> MachineEditor::designAreaToPixels(double x, double y, double w, double h) const
{
    const double k = editorScale(getWidth());
    const PixelRect r = enclosingPixels({ x * k, y * k, w * k, h * k });
    return { r.x, r.y, r.w, r.h };
}

void MachineEditor::repaintEditor(juce::Rectangle<int> area)
{
    if (repaintHook)
        repaintHook(area);
    repaint(area);
}

void MachineEditor::wake()
{
    idleFrames = 0;
    if (idle)
    {
        idle = false;
        if (isTimerRunning())
            startTimer(kNormalFrameMs);
    }
}

void MachineEditor::timerCallback()
{
    const double t0 = nowSeconds() * 1000.0;
    host->requestAnalysis();
    const float peak = host->takeInputPeak();
    inputPeak = peak;

    // Sound is present while the input peaks or the scope brings samples, and for a moment after.
    const double clock = editorTimeNow();
    if (peak > 0.0f || spectrum.scopeSamples > 0)
    {
        inputLevel = std::max(spectrum.scopePeak, peak);
        inputLevelTime = clock;
    }
    else if (inputLevelTime < 0.0 || clock - inputLevelTime > kInputHoldSeconds)
        inputLevel = 0.0f;

    ++frameCounter;
    tutorial->tick();
    demo->tick();

    if (deferredScreenRebuild && editorTimeNow() - rebuildRequestTime >= kDeferredRebuildSeconds)
    {
        deferredScreenRebuild = false;
        rebuildScreenNow(rebuildScale);
    }

    if (scene != nullptr)
    {
        scene->tick();
        updateTargetHitHistory(editorTimeNow(), scene->targetHitBoxes());
    }
    else
        updateTargetHitHistory(editorTimeNow(), {});

    if (!screen.isVisible())
        screen.setVisible(true);

    // TYPE SELECT and SETUP show values the host may change under them (automation, programs).
    if (pageId == 1 || pageId == 3)
        buildTypePage();

    // The face repaints only the areas whose values changed; the first frame paints the drive
    // and buttons area, and only a later power change repaints the whole case.
    const float drive = mainWheelValue();
    const float character = characterPresent ? parameterValue(characterId) : 0.0f;
    const float eqFollow = (isFollowOn() ? 16.0f : 0.0f) + (eqPresent ? parameterValue(eqId) : 0.0f);
    const bool bypassed = host->isBypassed();
    if (drive != faceValues.drive && faceValues.drive > -1000.0f)
        lastDriveChange = nowSeconds();
    const bool faceUnchanged = drive == faceValues.drive && character == faceValues.character && bypassed == faceValues.bypassed
                            && (eqFollow > 0.0f) == (faceValues.eqFollow > 0.0f)
                            && (faceLayout == nullptr || eqFollow == faceValues.eqFollow) && faceValues.eqFollow >= 0.0f;
    if (!faceUnchanged)
    {
        if (bypassed != faceValues.bypassed && faceValues.eqFollow >= 0.0f)
            repaintEditor(getLocalBounds());
        faceValues = { drive, character, eqFollow, bypassed };
        if (!zoomed)
            repaintEditor(designAreaToPixels(730.0, 170.0, 145.0, 240.0));
    }

    float out = 0.0f;
    if (outputId == "output")
        out = parameterValue(juce::String(outputId));
    else if (const juce::RangedAudioParameter* p = findHostParameter(juce::String(outputId)))
        out = p->getValue();
    const float mix = parameterValue("mix");
    if (out != lastOutput || mix != lastMix)
    {
        lastOutput = out;
        lastMix = mix;
        if (!zoomed)
            repaintEditor(designAreaToPixels(773.45, 435.0, 58.1, 41.0));
    }

    {
        const ScreenState state = pollHost();
        screen.renderFrame(state);
    }

    const bool changed = !screen.frameUnchanged;
    if (changed)
    {
        screen.repaint();
        idleFrames = 0;
        if (idle)
        {
            idle = false;
            startTimer(kNormalFrameMs);
        }
    }
    else if (++idleFrames >= kIdleAfterFrames && !idle)
    {
        idle = true;
        startTimer(kIdleFrameMs);
    }

    // The period follows the smoothed cost of a frame and its paint: frames must cost under
    // 6.5 ms to become cheap and stay cheap up to 8.3 ms.
    const double cost = (nowSeconds() * 1000.0 - t0) + (changed ? lastPaintMs : 0.0);
    frameCost = frameCost <= 0.0 ? cost : frameCost + 0.2 * (cost - frameCost);
    cheapFrames = cheapFrames ? frameCost <= 8.3 : frameCost < 6.5;

    // JUCE's modifier keys know the left, right and middle buttons only.
    const bool buttonHeld = juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    const bool menuAnimating = menu != nullptr && !menu->model.closing && menu->isAnimating();
    const bool fast = menuAnimating || (cheapFrames && ((scene != nullptr && scene->isAnythingMoving()) || buttonHeld));
    if (fast != fastFrames)
    {
        fastFrames = fast;
        if (!idle)
            startTimer(fast ? kFastFrameMs : kNormalFrameMs);
    }
}

ScreenState MachineEditor::pollHost()
{
    ScreenState state;
    state.schemeIndex = static_cast<std::uint32_t>(schemeIndex);
    state.sampleRate = host->getSampleRate();
    const double now = editorTimeNow();
    state.frameDelta = std::clamp(now - lastPollTime, 0.0, 0.25);
    lastPollTime = now;
    state.bypassed = host->isBypassed();
    state.missionTitle = missionTitle();
    state.missionUnnamed = host->getMissionName().isEmpty();
    state.typeName = typeNameText();
    if (scene != nullptr)
        for (const SceneItem& item : scene->sceneItems())
            state.sceneItems.push_back({ item.label.toStdString(), item.active, item.icon });
    state.hoverHeaderCode = screen.hoverHeaderCode;
    state.segmentFont = faceFlags[0];
    state.haloText = faceFlags[1];
    state.typeChangeEffect = faceFlags[3];

    // The first poll only learns the type; a later change starts the type-change effect.
    const int type = static_cast<int>(std::lround(parameterValue("source")));
    if (typeIndexSeen >= 0 && type != typeIndexSeen)
        typeChangeTime = now;
    typeIndexSeen = type;
    state.typeChangeAge = now - typeChangeTime < kTypeChangeSeconds ? now - typeChangeTime : -1.0;

    state.settingsInHeader = faceFlags[4];
    state.zoomed = zoomed;
    state.settingsInFooter = !faceFlags[4];
    state.pauseControl = scene != nullptr && scene->hasMotionControls();
    state.motionPaused = scene != nullptr && scene->isMotionPaused();
    const bool pageOpen = pageId != 0;
    state.hoverChromeCode = pageOpen ? 0 : screen.hoverChromeCode;
    if (pageOpen)
    {
        state.page = screenPage;
        state.hoverHeaderCode = 0;
    }

    pollSpectrum(state);

    state.pointerInField = screen.pointerOverField;
    state.pointerX = screen.pointerX;
    state.pointerY = screen.pointerY;
    state.now = now;
    state.frameCounter = frameCounter;
    if (scene != nullptr)
        scene->fillFrameState(state);

    if ((tutorial->active && !pageOpen) || demo->running || demo->ended || demo->waiting)
        state.showHints = false;
    if (pageOpen)
    {
        state.showHints = false;
        state.pauseControl = false;
    }

    // The status line: the editor's own messages over the scene's.
    if (pageOpen)
        state.statusText = hoverText.isNotEmpty() ? hoverText.toStdString() : screenPage.footer;
    else if (screen.flashText.isNotEmpty() && screen.flashUntil > nowSeconds())
    {
        state.statusText = screen.flashText.toStdString();
        state.statusBright = true;
    }
    else if (hoverText.isNotEmpty())
    {
        state.statusText = hoverText.toStdString();
        state.statusBright = true;
    }
    else if (faceDrag == 1 || nowSeconds() - lastDriveChange < kDriveReadoutSeconds)
    {
        state.statusText = mainWheelText(mainWheelValue()).toStdString();
        state.statusBright = true;
    }
    else if (scene != nullptr)
        state.statusText = scene->statusText(state, now).toStdString();

    undoStatusText(state);

    // While the demo plays a step without a caption, the status line leaves room for its controls.
    if (demo->stepHasNoCaption())
    {
        const int maxChars = ((state.settingsInHeader ? 235 : 222) - (state.pauseControl ? 29 : 14) - 51) / 6;
        if (state.statusText.size() > static_cast<std::size_t>(maxChars))
            state.statusText.resize(static_cast<std::size_t>(maxChars));
    }
    return state;
}

void MachineEditor::pollSpectrum(ScreenState& state)
{
    const SpectrumView view = host->getSpectrumView();
    spectrum.poll({ view.ring, view.ringSize, view.written }, host->getSampleRate(), host->isBypassed());
    state.spectrumColumns = spectrum.columnLevels;
}

void MachineEditor::updateTargetHitHistory(double t, const std::vector<TargetHitBox>& boxes)
{
    TargetHitHistory fresh;
    for (const TargetHitBox& box : boxes)
    {
        // A second box of the same index starts from nothing: the earlier one took the queue.
        std::deque<TargetHitSample> samples;
        const auto found = targetHitHistoryRecords.find(box.index);
        if (found != targetHitHistoryRecords.end())
        {
            samples = std::move(found->second);
            targetHitHistoryRecords.erase(found);
        }
        if (!samples.empty() && samples.back().time > t)
            samples.clear();
        samples.push_back({ t, box });
        // Keep the newest sample that is at least half a second old, and all after it.
        while (samples.size() > 2 && t - kHitHistorySeconds >= samples[1].time)
            samples.pop_front();
        fresh[box.index] = std::move(samples);
    }
    targetHitHistoryRecords = std::move(fresh);
}

void MachineEditor::AnimTimer::timerCallback()
{
    editor.repaintEditor(editor.faceAnimationArea());
    if (editor.faceLayout != nullptr && editor.isFaceAnimating())
        return;
    stopTimer();
    editor.repaintEditor(editor.faceAnimationArea());
}

} // namespace vantle
