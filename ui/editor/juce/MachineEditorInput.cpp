// The editor's input: keys in their routing order (the controllers, the open page, undo and redo,
// the scene), the mouse over the machine face (wheels dragged vertically with a fine mode, the
// character slider, the power, follow and eq buttons, double-click resets), undo and redo with
// their flashes, the screen's chrome and header items and the header's type and mission steps.
#include "editor/juce/MachineEditor.h"

#include "editor/FaceHitArea.h"
#include "MachineUndo.h"

#include <algorithm>
#include <cmath>

namespace vantle {
namespace {

constexpr int kAnimTimerMs = 16;
// One full stroke of a wheel, in editor units, and what it moves: the drive 36 dB over 220, the
// output 48 dB and the mix 100 % over 150. Shift moves a fifth as far.
constexpr double kDriveStroke = 220.0, kDriveSpan = 36.0;
constexpr double kSmallStroke = 150.0, kOutputSpan = 48.0, kMixSpan = 100.0;
constexpr double kFineFactor = 0.2;
// The character slider runs this many editor units from its left position, face x 787.5.
constexpr double kSliderLeft = 787.5, kSliderTravel = 60.0;

// A parameter's value in its own units: its normalised value clamped, converted and snapped.
float ownUnits(const juce::RangedAudioParameter& p)
{
    const auto& range = p.getNormalisableRange();
    return range.snapToLegalValue(range.convertFrom0to1(juce::jlimit(0.0f, 1.0f, p.getValue())));
}

// Sets p to a value in its own units, notifying the host (the caller holds the gesture).
void setOwnUnits(juce::RangedAudioParameter& p, float value)
{
    const auto& range = p.getNormalisableRange();
    p.setValueNotifyingHost(range.convertTo0to1(range.snapToLegalValue(value)));
}

juce::String signedDecibels(double v)
{
    return (v >= 0.0 ? "+" : "") + juce::String(v, 1) + "DB";
}

// The face point under a mouse event: editor units shifted by (15, 10).
juce::Point<double> facePoint(const MachineEditor& e, const juce::MouseEvent& event)
{
    const double k = editorScale(e.getWidth());
    if (!(k > 0.0))
        return { -1.0, -1.0 };
    return { event.position.x / k + 15.0, event.position.y / k + 10.0 };
}

// The dragged wheel's value as its drag reads it: own units, but the normalised value for the
// drive wheel of a machine whose main knob is not "drive".
float faceGestureValue(const MachineEditor& e)
{
    const juce::RangedAudioParameter* p = e.faceGestureParameter;
    if (p == nullptr)
        return 0.0f;
    if (e.faceDrag == 1 && !e.isDefaultDriveId())
        return juce::jlimit(0.0f, 1.0f, p->getValue());
    return ownUnits(*p);
}

// Anchors a wheel drag at the press and opens its gesture on the parameter id names in the tree
// in use; the drag keeps that parameter until its release.
void beginFaceGesture(MachineEditor& e, const juce::String& id, const juce::MouseEvent& event)
{
    e.endFaceGesture();
    e.dragStartY = event.position.y;
    e.dragFine = event.mods.isShiftDown();
    e.faceGestureParameter = e.findHostParameter(id);
    if (e.faceGestureParameter == nullptr)
        return;
    e.dragStartValue = faceGestureValue(e);
    e.faceGestureParameter->beginChangeGesture();
}

} // namespace

// --- Keys --------------------------------------------------------------------------------------

bool MachineEditor::keyPressed(const juce::KeyPress& key)
{
    wake();
    if (demo != nullptr && demo->keyPressed(key))
        return true;
    if (tutorial != nullptr && screenPageId() == 0 && tutorial->keyPressed(key))
        return true;
    if (screenPageId() != 0)
        return pageKeyPressed(key);
    // While the demo waits, plays or shows its end screen the machine's settings are its own.
    if (demo != nullptr && (demo->running || demo->ended || demo->waiting))
        return false;
    const int code = key.getKeyCode();
    if (key.getModifiers().isCtrlDown() && (code == 'Z' || code == 'z'))
    {
        if (key.getModifiers().isShiftDown())
            redo();
        else
            undo();
        return true;
    }
    return scene != nullptr && scene->keyPressed(key);
}

// --- The face mouse ----------------------------------------------------------------------------

void MachineEditor::endFaceGesture()
{
    if (faceGestureParameter == nullptr)
        return;
    // The gesture ends on the parameter it began on, even when the tree in use changed meanwhile
    // (the demo started): a gesture begun on one tree is never ended on another.
    juce::RangedAudioParameter* p = faceGestureParameter;
    faceGestureParameter = nullptr;
    p->endChangeGesture();
}

void MachineEditor::mouseDown(const juce::MouseEvent& event)
{
    faceDrag = 0;
    if (zoomed)
        return;
    const juce::Point<double> f = facePoint(*this, event);

    if (faceLayout != nullptr)
    {
        const auto& eq = faceLayout->eqButtonArea;
        if (eqPresent && eq[2] > 0.0f && f.x >= eq[0] && f.x <= eq[0] + eq[2] && f.y >= eq[1] && f.y <= eq[1] + eq[3])
        {
            stepEq();
            return;
        }
        const auto& follow = faceLayout->followButtonArea;
        if (host->getFollowParameterId() != nullptr && f.x >= follow[0] && f.x < follow[0] + follow[2] && f.y >= follow[1]
            && f.y < follow[1] + follow[3])
        {
            toggleFollow();
            return;
        }
    }

    switch (faceHitArea(f.x, f.y))
    {
        case FaceArea::powerButton:
            faceDrag = 3;
            powerHeld = true;
            repaintEditor(getLocalBounds());
            return;
        case FaceArea::characterSlider:
            if (!characterPresent)
                return;
            faceDrag = 2;
            mouseDrag(event);
            return;
        case FaceArea::driveWheel:
            faceDrag = 1;
            beginFaceGesture(*this, driveId, event);
            return;
        case FaceArea::outputWheel:
            faceDrag = 4;
            beginFaceGesture(*this, outputId, event);
            mouseDrag(event);
            return;
        case FaceArea::mixWheel:
            faceDrag = 5;
            beginFaceGesture(*this, "mix", event);
            mouseDrag(event);
            return;
        case FaceArea::followButton:
        case FaceArea::none:
            return;
    }
}

void MachineEditor::mouseDrag(const juce::MouseEvent& event)
{
    if (faceDrag == 2)
    {
        const int n = characterPositions;
        const double step = kSliderTravel / (n - 1);
        const int i = std::clamp(static_cast<int>(std::lround((facePoint(*this, event).x - kSliderLeft) / step)), 0, n - 1);
        if (!characterPresent || i == static_cast<int>(std::lround(parameterValue(characterId))))
            return;
        setParameterValue(characterId, static_cast<float>(i));
        screen.flashMessage(characterKnobText());
        repaintEditor(getLocalBounds());
        return;
    }
    if (faceDrag != 1 && faceDrag != 4 && faceDrag != 5)
        return;
    juce::RangedAudioParameter* p = faceGestureParameter;
    // Once another tree comes into use (the demo started mid-drag) the drag moves nothing more:
    // the face shows that tree now, and the user's value stays where the drag left it.
    const juce::String id = faceDrag == 1 ? juce::String(driveId) : faceDrag == 4 ? juce::String(outputId) : juce::String("mix");
    if (p == nullptr || findHostParameter(id) != p)
        return;

    const double k = editorScale(getWidth());
    // Switching fine mode mid-drag continues from the value reached, without a jump.
    const bool fine = event.mods.isShiftDown();
    if (fine != dragFine)
    {
        dragStartValue = faceGestureValue(*this);
        dragStartY = event.position.y;
        dragFine = fine;
    }
    const double dy = k > 0.0 ? (dragStartY - event.position.y) / k : 0.0;
    const double scale = dragFine ? kFineFactor : 1.0;

    if (faceDrag == 1)
    {
        const double v = std::clamp(dragStartValue + dy * kDriveSpan / kDriveStroke * scale, -30.0, 48.0);
        setOwnUnits(*p, static_cast<float>(v));
        hoverText = mainWheelText(static_cast<float>(v));
        lastDriveChange = nowSeconds();
        repaintEditor(designAreaToPixels(786.75, 338.0, 31.5, 64.0));
        return;
    }

    const bool mix = faceDrag == 5;
    const double span = mix ? kMixSpan : kOutputSpan;
    const double v = mix ? std::clamp(dragStartValue + span * dy / kSmallStroke * scale, 0.0, 100.0)
                         : std::clamp(dragStartValue + span * dy / kSmallStroke * scale, -24.0, 24.0);
    setOwnUnits(*p, static_cast<float>(v));
    hoverText = mix ? "MIX " + juce::String(static_cast<int>(std::lround(v))) + "%" : "OUTPUT " + signedDecibels(v);
    repaintEditor(designAreaToPixels(773.45, 435.0, 58.1, 41.0));
}

void MachineEditor::mouseUp(const juce::MouseEvent& event)
{
    if (faceDrag == 1 || faceDrag == 4 || faceDrag == 5)
        endFaceGesture();
    else if (faceDrag == 3)
    {
        powerHeld = false;
        const juce::Point<double> f = facePoint(*this, event);
        if (faceHitArea(f.x, f.y) == FaceArea::powerButton)
            setParameterValue("bypass", host->isBypassed() ? 0.0f : 1.0f);
        repaintEditor(getLocalBounds());
    }
    faceDrag = 0;
    hoverText = {};
}

void MachineEditor::mouseDoubleClick(const juce::MouseEvent& event)
{
    if (zoomed)
        return;
    const juce::Point<double> f = facePoint(*this, event);
    const char* id = nullptr;
    float value = 0.0f;
    switch (faceHitArea(f.x, f.y))
    {
        case FaceArea::driveWheel: id = "drive", value = 12.0f; break;
        case FaceArea::outputWheel: id = "output", value = 0.0f; break;
        case FaceArea::mixWheel: id = "mix", value = 100.0f; break;
        default: return;
    }
    juce::RangedAudioParameter* p = findHostParameter(id);
    if (p != nullptr && p == faceGestureParameter)
    {
        // The second press of the double-click opened a drag gesture on this wheel: the reset is
        // written inside it (one gesture for the host, one undo step), and the drag continues
        // from the reset value, so that a tremble of the pointer does not undo it.
        setOwnUnits(*p, value);
        dragStartValue = faceGestureValue(*this);
        dragStartY = event.position.y;
        dragFine = event.mods.isShiftDown();
    }
    else
        setParameterValue(id, value);
    repaintEditor(getLocalBounds());
}

// --- Undo and redo -------------------------------------------------------------------------------

void MachineEditor::undo()
{
    const juce::String label = host->getUndo().undo();
    screen.flashMessage(label.isEmpty() ? juce::String("NOTHING TO UNDO") : "UNDO: " + label);
    wake();
    repaintEditor(getLocalBounds());
}

void MachineEditor::redo()
{
    const juce::String label = host->getUndo().redo();
    screen.flashMessage(label.isEmpty() ? juce::String("NOTHING TO REDO") : "REDO: " + label);
    wake();
    repaintEditor(getLocalBounds());
}

// --- Chrome and header items ----------------------------------------------------------------------

int MachineEditor::chromeItemAt(double x, double y)
{
    ChromeItemsLayout layout;
    layout.settingsInHeader = faceFlags[4];
    // The type name's length moves only the header gear.
    layout.typeNameLength = layout.settingsInHeader ? static_cast<int>(typeNameText().size()) : 0;
    layout.pauseControl = scene != nullptr && scene->hasMotionControls();
    layout.undoHistory = true; // this machine's host always has one
    return vantle::chromeItemAt(x, y, layout);
}

int MachineEditor::headerItemAt(double x, double y)
{
    if (!(y >= 1.0 && y <= 16.0))
        return 0;
    std::vector<HeaderSceneItem> items;
    if (scene != nullptr)
        for (const SceneItem& item : scene->sceneItems())
            items.push_back({ item.label.length(), item.icon != 0 });
    return vantle::headerItemAt(x, y, static_cast<int>(typeNameText().size()), items.data(), items.size());
}

void MachineEditor::stepType(int direction)
{
    const int n = host->getTypeMenuSize();
    if (n <= 0)
        return;
    const int current = static_cast<int>(std::lround(parameterValue("source")));
    int position = -1;
    for (int p = 0; p < n; ++p)
        if (host->getTypeAtMenuPosition(p) == current)
            position = p;
    const int next = position >= 0 ? ((position + n + direction) % n + n) % n : (direction < 1 ? n - 1 : 0);
    setParameterValue("source", static_cast<float>(host->getTypeAtMenuPosition(next)));
}

void MachineEditor::openMissionAt(int index)
{
    if (host->openMission(index))
    {
        if (scene != nullptr)
            scene->syncFromParameters();
    }
    else
        screen.flashMessage("COULD NOT LOAD");
}

std::string MachineEditor::characterKnobText()
{
    const int i = static_cast<int>(std::lround(parameterValue(characterId)));
    const char* label = host->getCharacterLabel();
    const char* name = host->getCharacterName(i);
    return std::string(label != nullptr ? label : "") + ": " + (name != nullptr ? name : "");
}

// --- The face's follow and eq buttons --------------------------------------------------------------

void MachineEditor::toggleFollow()
{
    const char* id = host->getFollowParameterId();
    if (id == nullptr || findHostParameter(id) == nullptr)
        return;
    const bool was = isFollowOn();
    setParameterValue(id, was ? 0.0f : 1.0f);
    screen.flashMessage(was ? "FOLLOW OFF" : "FOLLOW ON");
    followEvent = { nowSeconds(), !was, 0 };
    if (!animTimer.isTimerRunning())
        animTimer.startTimer(kAnimTimerMs);
    repaintEditor(faceAnimationArea());
}

int MachineEditor::eqIndex()
{
    if (!eqPresent)
        return 0;
    const long v = std::lround(parameterValue(eqId));
    if (v < 0)
        return 0;
    return static_cast<int>(std::min<long>(v, std::max(1, static_cast<int>(host->getNumEqStates()) - 1)));
}

void MachineEditor::stepEq()
{
    if (findHostParameter(eqId) == nullptr)
        return;
    const int n = std::max(static_cast<int>(host->getNumEqStates()), 2);
    const int state = (eqIndex() + 1) % n;
    setParameterValue(eqId, static_cast<float>(state));
    const char* text = host->getEqStateText(state);
    screen.flashMessage(text != nullptr ? text : "");
    eqEvent = { nowSeconds(), state > 0, state };
    if (!animTimer.isTimerRunning())
        animTimer.startTimer(kAnimTimerMs);
    repaintEditor(faceAnimationArea());
}

} // namespace vantle
