// The scene's construction and teardown, its "follow" listener, selection, drop pulses and the one
// way to the per-target parameters (looked up through the host interface on every access).
#include "field/juce/DriveScene.h"

#include "ParameterLayout.h"
#include "RavelStrikeProcessor.h"
#include "editor/juce/MachineEditor.h"
#include "motion/TargetBox.h"

#include <cmath>

DriveScene::DriveScene (vantle::MachineEditor& owner, RavelStrikeProcessor& machine)
    : editor (owner), processor (machine)
{
    // The display follows the tree in use (the demo's while it runs); the listener always sits
    // on the processor's own parameter, whose changes are the user's.
    const auto* shown = static_cast<vantle::MachineHost&> (processor).getValueTreeState().getParameter ("follow");
    followWasOn = shown != nullptr && ravelstrike::readPlainValue (*shown) >= 0.5f;

    followParameter = processor.parameters.getParameter ("follow");
    if (followParameter != nullptr)
        followParameter->addListener (this);
}

DriveScene::~DriveScene()
{
    endOpenGestures(); // the host sees an end for every begin, on the object it began on
    if (followParameter != nullptr)
        followParameter->removeListener (this);
}

void DriveScene::parameterGestureChanged (int, bool gestureIsStarting)
{
    if (gestureIsStarting)
        followGesture.store (true, std::memory_order_relaxed);
}

rsface::FieldScene* DriveScene::fieldScene()
{
    return &field;
}

double DriveScene::editorTime() const
{
    return editor.editorTimeNow(); // the one clock the frame state and the tick use
}

bool DriveScene::hitTestField (double x, double y)
{
    return rsface::isOnField (x, y);
}

void DriveScene::setClock (double seconds)
{
    zones.clock = seconds;
}

bool DriveScene::isAnythingMoving()
{
    for (const bool m : zones.moving)
        if (m)
            return true;
    return false;
}

int DriveScene::selectionMask()
{
    int mask = 0;
    for (int i = 0; i < rsface::ZoneModel::kZones; ++i)
        if (zones.isSelected (i))
            mask |= 1 << i;
    return mask;
}

void DriveScene::setSelectionMask (int mask)
{
    zones.selected = {};
    for (int i = 0; i < rsface::ZoneModel::kZones; ++i)
        if ((mask & (1 << i)) != 0 && zones.target[static_cast<std::size_t> (i)].isPresent())
        {
            zones.selected[static_cast<std::size_t> (i)] = true;
            zones.selectedAt[static_cast<std::size_t> (i)] = zones.clock;
        }
}

juce::RangedAudioParameter* DriveScene::targetParameter (int index, const char* suffix)
{
    return static_cast<vantle::MachineHost&> (processor).getTargetParameter (index, suffix);
}

double DriveScene::readTargetParameter (int index, const char* suffix)
{
    if (const auto* p = zoneParameter (index, suffix))
    {
        // A host may have stored a value that is not finite; it reads as the default.
        if (!std::isfinite (p->getValue()))
            return p->convertFrom0to1 (p->getDefaultValue());
        return ravelstrike::readPlainValue (*p);
    }
    // The host has no such parameter: the layout's default, as the processor's own tree holds it.
    if (const auto* own = processor.parameters.getParameter (ravelstrike::targetParameterId (index, suffix)))
        return own->convertFrom0to1 (own->getDefaultValue());
    return 0.0;
}

bool DriveScene::readTargetSwitch (int index, const char* suffix)
{
    return readTargetParameter (index, suffix) >= 0.5;
}

void DriveScene::writeTargetParameter (int index, const char* suffix, double plain)
{
    auto* p = zoneParameter (index, suffix);
    if (p == nullptr || !std::isfinite (plain))
        return;
    ravelstrike::setPlainNotifying (*p, static_cast<float> (plain), true);
}

void DriveScene::writeTargetSwitch (int index, const char* suffix, bool on)
{
    if (auto* p = zoneParameter (index, suffix))
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost (on ? 1.0f : 0.0f);
        p->endChangeGesture();
    }
}

void DriveScene::setZoneParameter (int index, const char* suffix, double plain)
{
    auto* p = zoneParameter (index, suffix);
    if (p == nullptr || !std::isfinite (plain))
        return;
    ravelstrike::setPlainNotifying (*p, static_cast<float> (plain), false);
}

int DriveScene::targetSourceType (double sourceValue) noexcept
{
    // A value that is not finite or beyond any choice names no type.
    if (!(std::fabs (sourceValue) < 1.0e6))
        return std::isnan (sourceValue) || sourceValue > 0.0 ? -2 : -1;
    return ravelstrike::targetChoiceToType (static_cast<int> (std::lround (sourceValue)));
}

int DriveScene::sourceValueForType (int type) noexcept
{
    return type == -1 ? 0 : ravelstrike::targetTypeToChoice (type);
}

void DriveScene::startPulse (int index, double delay)
{
    if (index < 0 || index >= rsface::ZoneModel::kZones)
        return;
    const rsface::ZoneTarget& t = zones.target[static_cast<std::size_t> (index)];
    const rsface::TargetBox box = rsface::targetBox (t.shape, t.frequencyHz, t.widthOctaves, t.gainDb);
    Pulse& p = pulses[static_cast<std::size_t> (pulseIndex)];
    p.startTime = editorTime() + delay;
    p.x = rsface::fieldXForFrequency (t.frequencyHz);
    p.y = box.centreY;
    p.attack = t.gainDb > 0.0;
    pulseIndex = (pulseIndex + 1) % 4;
}
