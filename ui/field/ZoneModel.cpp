// The target model's operations: selection, deletion, the hit test, the attack/defend flip and
// the drag bookkeeping, each reporting its target changes to the sink in a fixed order.
#include "field/ZoneModel.h"

#include "motion/TargetBox.h"

#include <cmath>

namespace rsface {

bool isOnField(double x, double y) noexcept
{
    // Written as ranges that hold, so that NaN falls outside.
    return x >= kFieldLeft && x <= kFieldRight && y >= kFieldTop && y <= kFieldBottom;
}

FlingVelocity flingVelocity(double octavesPerSecond, double dbPerSecond) noexcept
{
    constexpr double dotsPerOctave = 22.87827967046257;
    constexpr double dotsPerDb = 4.533333333333333;
    const double s = std::hypot(octavesPerSecond * dotsPerOctave, dbPerSecond * dotsPerDb);
    if (!(s > 0.0) || !std::isfinite(s))
        return {};
    // Slow flicks keep 30 % of their speed; fast ones grow steeply up to the engine's cap. Both
    // branches give 120 at 400 dots per second.
    const double mapped = s <= 400.0 ? 0.3 * s : std::fmin(640.0, 120.0 * std::pow(s / 400.0, 1.8));
    const double k = mapped / s;
    return { octavesPerSecond * k, dbPerSecond * k };
}

ZoneTarget& ZoneModel::effective(int i) noexcept
{
    return moving[i] && live[i] ? liveTarget[i] : target[i];
}

const ZoneTarget& ZoneModel::effective(int i) const noexcept
{
    return moving[i] && live[i] ? liveTarget[i] : target[i];
}

int ZoneModel::selectedCount() const noexcept
{
    int n = 0;
    for (int i = 0; i < kZones; ++i)
        n += isSelected(i) ? 1 : 0;
    return n;
}

bool ZoneModel::isSelected(int i) const noexcept
{
    return isIndex(i) && selected[i] && target[i].isPresent();
}

void ZoneModel::stopZone(int i, ZoneSink& sink)
{
    if (!isIndex(i))
        return;
    sink.zoneStopped(i);
    moving[i] = trailing[i] = live[i] = false;
}

void ZoneModel::deleteZone(int i, ZoneSink& sink)
{
    if (!isIndex(i))
        return;
    sink.zoneGrabbed(i);
    if (moving[i])
        stopZone(i, sink);
    target[i].gainDb = 0.0;
    selected[i] = false;
    sink.zoneMoved(i, target[i].frequencyHz, target[i].widthOctaves, 0.0);
    sink.zoneReleased(i);
}

int ZoneModel::deleteSelected(ZoneSink& sink)
{
    std::array<bool, kZones> doomed {};
    int n = 0;
    for (int i = 0; i < kZones; ++i)
        if (isSelected(i))
        {
            doomed[i] = true;
            ++n;
        }
    // All gestures open before any target changes, so the host sees one edit of n targets.
    for (int i = 0; i < kZones; ++i)
        if (doomed[i])
            sink.zoneGrabbed(i);
    for (int i = 0; i < kZones; ++i)
        if (doomed[i] && moving[i])
            stopZone(i, sink);
    for (int i = 0; i < kZones; ++i)
        if (doomed[i])
        {
            target[i].gainDb = 0.0;
            sink.zoneMoved(i, target[i].frequencyHz, target[i].widthOctaves, 0.0);
        }
    for (int i = 0; i < kZones; ++i)
        if (doomed[i])
            sink.zoneReleased(i);
    selected = {};
    return n;
}

ZoneModel::Hit ZoneModel::hitTest(double x, double y) const noexcept
{
    Hit result;
    if (!isOnField(x, y))
        return result;
    constexpr double margin = 2.0;
    double best = 1e9;
    for (int i = 0; i < kZones; ++i)
    {
        const ZoneTarget& t = target[i];
        if (!t.isPresent())
            continue;
        const TargetBox b = targetBox(t.shape, t.frequencyHz, t.widthOctaves, t.gainDb);
        if (x < b.left - margin || x > b.right + margin || y < b.top - margin || y > b.bottom + margin)
            continue;
        // Nearest centre relative to each box's size, so a small target inside a big one can
        // still be picked; strict comparison leaves a tie with the lower index.
        const double d = std::hypot((x - b.centreX) / (b.halfWidth + margin),
                                    (y - b.centreY) / (b.halfHeight + margin));
        if (d < best)
        {
            best = d;
            result = { i, true };
        }
    }
    return result;
}

void ZoneModel::toggleAttackDefend(const int* indices, int count, ZoneSink& sink)
{
    std::array<bool, kZones> listed {};
    for (int k = 0; indices != nullptr && k < count; ++k)
        if (isIndex(indices[k]))
            listed[indices[k]] = true;
    std::array<bool, kZones> flip {};
    for (int i = 0; i < kZones; ++i)
        flip[i] = listed[i] && target[i].isPresent();

    for (int i = 0; i < kZones; ++i)
        if (flip[i])
            sink.zoneGrabbed(i);
    for (int i = 0; i < kZones; ++i)
    {
        if (!flip[i])
            continue;
        ZoneTarget& e = effective(i);
        e.gainDb = -e.gainDb;
        if (&e != &target[i])
            target[i].gainDb = -target[i].gainDb;
        sink.zoneMoved(i, e.frequencyHz, e.widthOctaves, e.gainDb);
    }
    for (int i = 0; i < kZones; ++i)
        if (flip[i])
            sink.zoneReleased(i);

    bool anyDefend = false;
    for (int i = 0; i < kZones; ++i)
        anyDefend = anyDefend || (listed[i] && effective(i).gainDb < 0.0);
    if (count < 2)
        sink.zoneMessage(anyDefend ? "DEFEND" : "ATTACK");
    else
        sink.zoneMessage(anyDefend ? "ZONES: DEFEND" : "ZONES: ATTACK");
}

void ZoneModel::beginDrag(int i, double x, double y, bool fine)
{
    if (!isIndex(i))
        return;
    drag.pressTime = clock;
    drag.anchorX = drag.lastX = x;
    drag.anchorY = drag.lastY = y;
    drag.index = i;
    drag.pressed = 1;
    drag.origin = drag.current = effective(i);
    drag.fine = fine;
    for (int j = 0; j < kZones; ++j)
        drag.groupStart[j] = effective(j);
}

bool ZoneModel::releaseDrag(int i, ZoneSink& sink)
{
    if (drag.index < 0 || !isIndex(i))
        return false;
    const bool primary = i == drag.index;
    if (!primary && !(drag.group && isSelected(i)))
        return false;
    selected[i] = false;
    if (drag.grabbed)
        sink.zoneReleased(i);
    if (!primary)
        return true;
    if (drag.group)
        for (int j = 0; j < kZones; ++j)
            if (isSelected(j))
            {
                drag.index = j;
                return true;
            }
    // Without a group, or with no selected target left to take over: nothing is dragged any
    // more, and a later release of the same target must not be sent twice.
    drag = {};
    return true;
}

void ZoneModel::endWheelGesture(ZoneSink& sink)
{
    for (int i = 0; i < kZones; ++i)
        if (wheel.grabbed[i])
        {
            wheel.grabbed[i] = false;
            sink.zoneReleased(i);
        }
    wheel.group = false;
    wheel.index = -1;
}

} // namespace rsface
