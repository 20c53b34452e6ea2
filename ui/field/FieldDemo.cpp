// The demo verbs' arithmetic and the tutorial's anchors on the field.
#include "field/FieldDemo.h"

#include "motion/TargetBox.h"

#include <algorithm>
#include <cmath>

namespace rsface {

namespace {

// The same limits appear in FieldGestures.cpp for dragged targets, so a change here must be made
// there too.
constexpr double kMinHz = 40.0, kMaxHz = 12000.0;
constexpr double kMinDb = 0.5, kMaxDb = 30.0;

vantle::AnchorRect anchorRect(double x, double y, double w, double h)
{
    vantle::AnchorRect r;
    r.space = 0;
    r.elliptic = true;
    r.x = static_cast<float>(x);
    r.y = static_cast<float>(y);
    r.w = static_cast<float>(w);
    r.h = static_cast<float>(h);
    r.margin = -1.0f;
    return r;
}

TargetBox boxOf(const ZoneTarget& t) noexcept
{
    return targetBox(t.shape, t.frequencyHz, t.widthOctaves, t.gainDb);
}

/// The first present target (index order) that `wanted` accepts, −1 none.
template <typename Wanted>
int firstPresent(const ZoneModel& model, Wanted wanted)
{
    // Presence is tested first, so a predicate never sees an empty slot. ofKind in fieldAnchor
    // relies on this, since a gain of 0 would otherwise pass as defend.
    for (int i = 0; i < ZoneModel::kZones; ++i)
        if (model.target[static_cast<std::size_t>(i)].isPresent() && wanted(i))
            return i;
    return -1;
}

} // namespace

int demoTargetIndex(const std::vector<double>& args) noexcept
{
    // The negated range test also rejects NaN and keeps the cast in range. 3.9 names target 3,
    // while −0.5 gives −1 instead of truncating to 0.
    if (args.empty() || !(args[0] >= 0.0 && args[0] < ZoneModel::kZones))
        return -1;
    return static_cast<int>(args[0]);
}

double flingTravel(double duration, double elapsed) noexcept
{
    if (!(duration > 0.0) || !(elapsed > 0.0))
        return 0.0;
    const double a = std::min(duration / 3.0, 0.05);
    // Both branches give a/2 at elapsed = a, so the path has no jump. A duration of 0.3 gives a =
    // 0.05, thus 0.025 at 0.05 s and 0.275 at the end. Elapsed time is not capped at the duration.
    return elapsed >= a ? elapsed - a / 2.0 : elapsed * elapsed / (2.0 * a);
}

double keptGain(double gainDb, double fallbackSign) noexcept
{
    // NaN fails both comparisons and takes the fallback's sign, and a fallback of 0 counts as
    // positive.
    const double sign = gainDb > 0.0 ? 1.0 : gainDb < 0.0 ? -1.0 : (fallbackSign < 0.0 ? -1.0 : 1.0);
    const double magnitude = std::isfinite(gainDb) ? std::fabs(gainDb) : kMinDb;
    return sign * std::clamp(magnitude, kMinDb, kMaxDb);
}

double raiseGain(double startDb, double endDb, double progress) noexcept
{
    const double u = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    // Smoothstep: at u = 0.25 the factor is 2.5 × 0.0625 = 0.15625, so a raise from 0 to 20 dB
    // stands at 3.125.
    const double gain = startDb + (endDb - startDb) * (3.0 - 2.0 * u) * u * u;
    // A raise from an empty slot may pass through amounts below 0.5 dB, so only the upper limit
    // applies to it.
    if (startDb == 0.0)
        return std::clamp(gain, -kMaxDb, kMaxDb);
    // At exactly 0 the side the raise travels to decides (the start's for a raise to 0).
    return keptGain(gain, endDb != 0.0 ? endDb : startDb);
}

ZoneTarget throwPoint(const ZoneTarget& start, double vx, double vy, double travelSeconds) noexcept
{
    ZoneTarget t = start;
    t.frequencyHz = std::clamp(start.frequencyHz * std::exp2(vx * travelSeconds), kMinHz, kMaxHz);
    // vy acts on the magnitude, so a positive value moves a defend target away from zero: −6 dB at
    // vy = 4 for 0.5 s becomes −8 dB.
    const double magnitude = std::clamp(std::fabs(start.gainDb) + vy * travelSeconds, kMinDb, kMaxDb);
    t.gainDb = start.gainDb < 0.0 ? -magnitude : magnitude;
    return t;
}

int defaultLegacyRate(int move) noexcept
{
    switch (move)
    {
        case 2: return 2;
        case 3: return 5;
        case 4: return 1;
        default: return 4;
    }
}

std::vector<vantle::AnchorRect> fieldAnchor(const ZoneModel& model, std::string_view name)
{
    std::vector<vantle::AnchorRect> rects;
    if (name == "all")
    {
        for (const ZoneTarget& t : model.target)
            if (t.isPresent())
            {
                const TargetBox b = boxOf(t);
                rects.push_back(anchorRect(b.centreX - b.halfWidth, b.centreY - b.halfHeight, 2.0 * b.halfWidth,
                                           2.0 * b.halfHeight));
            }
        return rects;
    }

    const auto any = [](int) { return true; };
    const auto selected = [&](int i) { return model.selected[static_cast<std::size_t>(i)]; };
    int chosen = -1;
    if (name == "attack" || name == "defend")
    {
        const bool attack = name == "attack";
        const auto ofKind = [&](int i) { return (model.target[static_cast<std::size_t>(i)].gainDb > 0.0) == attack; };
        chosen = firstPresent(model, [&](int i) { return selected(i) && ofKind(i); });
        if (chosen < 0)
            chosen = firstPresent(model, ofKind);
    }
    else if (name == "object")
    {
        chosen = firstPresent(model, [&](int i) { return model.moving[static_cast<std::size_t>(i)]; });
        if (chosen < 0)
            chosen = firstPresent(model, selected);
    }
    else
        return rects;
    // The last fallback, shared by "attack", "defend" and "object": a tutorial step still gets a
    // rectangle when no target matches its name.
    if (chosen < 0)
        chosen = firstPresent(model, any);
    if (chosen < 0)
        return rects;

    const TargetBox b = boxOf(model.target[static_cast<std::size_t>(chosen)]);
    // The larger half extent sets both sides, so a box with halves 10 and 4 yields a 20 by 20
    // square on the same centre.
    const double r = std::max(b.halfWidth, b.halfHeight);
    rects.push_back(anchorRect(b.centreX - r, b.centreY - r, 2.0 * r, 2.0 * r));
    return rects;
}

} // namespace rsface
