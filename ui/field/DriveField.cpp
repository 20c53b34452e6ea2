// The field's frame: its layers around the targets (grid, frequency lines, hints, trails, ripples,
// pulse sparks, selection, marquee, pointer) and the texts the status line and menu use. Every
// item of the frame state is checked before it is drawn: a bad one is skipped, the rest drawn.
#include "field/DriveField.h"

#include "field/FieldGeometry.h"
#include "screen/RasterEffects.h"
#include "screen/ScreenRaster.h"
#include "screen/ScreenScheme.h"
#include "screen/ScreenState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace rsface {

namespace {

constexpr double kTwoPi = 6.28318530717958647692;

/// An integer of a finite value, saturated to the int range (NaN gives 0).
int saturatedInt(double v) noexcept
{
    // NaN is the one value unequal to itself. It must leave here, because clamp would pass it on
    // to an undefined cast.
    if (!(v == v))
        return 0;
    return static_cast<int>(std::clamp(v, -2147483647.0, 2147483647.0));
}

} // namespace

// ---- text helpers ---------------------------------------------------------------------------

const char* bandName(double f) noexcept
{
    // Each limit belongs to the band above it, so exactly 70 Hz is THUMP.
    if (f < 70.0)
        return "SUBS";
    if (f < 150.0)
        return "THUMP";
    if (f < 300.0)
        return "BASS";
    if (f < 700.0)
        return "BODY";
    if (f < 1500.0)
        return "MIDS";
    if (f < 4000.0)
        return "BITE";
    if (f < 8000.0)
        return "EDGE";
    // Takes 8000 Hz and up, and NaN as well, since it fails every test above.
    return "AIR";
}

// 440 gives "440", 2500 gives "2.5K" and 12345 gives "12K". The branch is chosen before rounding,
// so 999.6 reads "1000" and not "1.0K".
std::string frequencyText(double f)
{
    if (!std::isfinite(f))
        f = 0.0;
    // The longest text is a saturated int of 11 characters with a K and the terminator, 13 bytes
    // in all.
    char text[16];
    if (f < 1000.0)
        std::snprintf(text, sizeof text, "%d", saturatedInt(std::round(f)));
    else if (f < 10000.0)
        std::snprintf(text, sizeof text, "%.1fK", f / 1000.0);
    else
        std::snprintf(text, sizeof text, "%dK", saturatedInt(std::round(f / 1000.0)));
    return text;
}

// The sign of the gain goes into the word and only its size into the number: 120 Hz, 1.5 octaves
// and -6 dB give "DEFEND 120HZ 6DB 1.5OCT". Zero gain reads ATTACK. A text too long for the buffer
// is cut by snprintf.
std::string zoneCaption(double frequencyHz, double widthOctaves, double gainDb)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s %sHZ %dDB %.1fOCT", gainDb < 0.0 ? "DEFEND" : "ATTACK",
                  frequencyText(frequencyHz).c_str(), saturatedInt(std::round(std::fabs(gainDb))), widthOctaves);
    return text;
}

// Full heat multiplies red by 1.25, capped at 1, and green and blue by 0.75. All three results are
// worked out before the first write, so out may be the same array as rgb.
void heatColour(const float* rgb, double heat, float* out) noexcept
{
    const float k = static_cast<float>(unitClamp(heat) * 0.25);
    const float r = std::min((1.0f + k) * rgb[0], 1.0f);
    const float g = rgb[1] * (1.0f - k);
    const float b = rgb[2] * (1.0f - k);
    out[0] = r;
    out[1] = g;
    out[2] = b;
}

// Three phases over 0.46 s: a ring closing in until 0.15, a full flash until 0.21, then a smooth
// fade. Times outside that span, and NaN, return the default envelope.
DefendEnvelope defendEnvelope(double t, double strength) noexcept
{
    DefendEnvelope e;
    if (!(t >= 0.0) || t >= 0.46)
        return e;
    if (t < 0.15)
    {
        const double p = t / 0.15;
        // The ring starts at a level between 0.5 and 1 by strength and always ends at 0.3. At full
        // strength, halfway through (t = 0.075), the radius is 2.5 and the level 0.65.
        const double a = unitClamp(strength) * 0.5 + 0.5;
        e.ringRadius = 5.0 * (1.0 - p);
        e.ringLevel = a + (0.3 - a) * p;
        return e;
    }
    double k = 1.0;
    if (t >= 0.21)
    {
        // The factor 4 maps the last 0.25 s onto 0 to 1 for a smoothstep. At t = 0.335, x and k
        // are both 0.5, so brightness is 1.25 and the fill boost 0.125.
        const double x = 4.0 * (t - 0.21);
        k = 1.0 - (3.0 - 2.0 * x) * x * x;
    }
    e.brightness = 1.0 + 0.5 * k;
    e.fillBoost = 0.25 * k;
    return e;
}

bool isDrawableTarget(const vantle::ScreenTarget& t) noexcept
{
    // The finite checks stand first, so fieldX sees only finite frequencies. A gain of exactly 0
    // counts as nothing to draw, and the width is also tested after scaling, because a finite
    // width can still be too large to place.
    return t.present && std::isfinite(t.frequencyHz) && std::isfinite(t.widthOctaves) && std::isfinite(t.gainDb)
           && t.gainDb != 0.0 && std::fabs(t.gainDb) <= 30.0 && t.widthOctaves > 0.0
           && isCoordinate(fieldX(t.frequencyHz)) && isCoordinate(t.widthOctaves * 22.87827967046257);
}

// ---- the field ------------------------------------------------------------------------------

DriveField::DriveField()
{
    // Room is set aside once, so adding up to these limits needs no allocation while frames are
    // drawn.
    events.reserve(kMaxEvents);
    blobs.reserve(kMaxBlobs);
    rings.reserve(kMaxRings);
    sparks.reserve(kMaxSparks);
}

void DriveField::reset()
{
    events.clear();
    blobs.clear();
    rings.clear();
    sparks.clear();
    // Back to default looks, so nothing from before the reset carries into the next frame.
    looks.fill(TargetLook {});
}

void DriveField::drawEllipse(double cx, double cy, double rx, double ry, float level, const float* colour) noexcept
{
    // Relies on the raster pointer that render stores, so it may be called only from within or
    // after a render.
    raster->drawEllipse(cx, cy, rx, ry, level, colour);
}

FieldPoint DriveField::targetToDot(const FieldDot& dot) noexcept
{
    // A negative width is placed as if it were 0.
    return { fieldX(dot.frequencyHz), fieldY(std::max(dot.width, 0.0)) };
}

// The order of the calls is the stacking order. The raster pointer and both target colours are set
// first because the layers read them as members, and the hints must follow the grid since they
// blank part of it.
void DriveField::render(vantle::ScreenRaster& r, const vantle::ScreenState& state, const vantle::ScreenScheme& scheme)
{
    // 1. The raster and the two target colours of the scheme.
    raster = &r;
    phosphor = scheme.phosphor;
    for (int c = 0; c < 3; ++c)
    {
        // The weights add up to more than 1, so a channel can pass full: with both scheme colours
        // at 1 this gives 1.2, and the defend colour 1.1.
        attackColour[c] = scheme.firstAccent[c] * 0.8f + scheme.phosphor[c] * 0.4f;
        defendColour[c] = scheme.secondAccent[c] * 0.85f + scheme.phosphor[c] * 0.25f;
    }

    drawGrid(state);     // 2. and 3.
    drawHints(state);    // 4.
    drawTrails(state);   // 5.
    drawScene(state, scheme); // 6.
    drawRipples(state);  // 7.
    drawPulses(state);   // 8.
    drawSelection(state); // 9.
    drawMarquee(state);  // 10.
    drawPointer(state);  // 11.
}

void DriveField::drawGrid(const vantle::ScreenState& state) noexcept
{
    // Plus signs lit by the spectrum column under them.
    for (int k = 0; k < 14; ++k)
    {
        // The 14 columns run from x = 20 to 228. A silent column still shows at 0.06 and a full
        // one reaches 0.76, so the grid never vanishes.
        const int x = 20 + 16 * k;
        const float level = static_cast<float>(unitClamp(state.spectrumColumns[static_cast<std::size_t>(k)]) * 0.7 + 0.06);
        for (int y = 28; y <= 160; y += 12)
            plusSign(*raster, x, y, 1, level);
    }
    // Dotted frequency lines.
    for (const double f : { 60.0, 120.0, 250.0, 500.0, 1500.0, 4000.0, 8000.0 })
    {
        const int x = static_cast<int>(fieldX(f));
        for (int y = 22; y <= 162; y += 4)
            raster->plot(x, y, 0.1f);
    }
}

void DriveField::drawHints(const vantle::ScreenState& state)
{
    if (!state.showHints)
        return;
    // Blanks columns 64 to 192 and rows 25 to 49, both ends included, so the grid doesn't show
    // through the letters. The fill writes straight into the level array without plot, so the box
    // must stay inside the raster.
    for (int y = 25; y <= 49; ++y)
        std::fill_n(raster->levels.data() + y * vantle::ScreenRaster::kWidth + 64, 192 - 64 + 1, 0.0f);
    raster->drawText("DOUBLE-CLICK: ATTACK", 68, 28, 0.55f, false, false);
    raster->drawText("CLICK IT: DEFEND", 80, 39, 0.4f, false, false);
}

void DriveField::drawTrails(const vantle::ScreenState& state) noexcept
{
    for (const vantle::ScreenTrail& trail : state.trails)
    {
        // Keeps the loops inside the trail's fixed arrays whatever count says. With 0 or 1 points
        // there is no segment to draw.
        const int count = std::clamp<int>(trail.count, 0, vantle::ScreenTrail::kMaxPoints);
        // A trail with a point that is not a position or an age in the future is skipped whole.
        bool valid = true;
        for (int k = 0; k < count; ++k)
            valid = valid && isCoordinate(trail.x[k]) && isCoordinate(trail.y[k]) && trail.age[k] >= 0.0f
                    && std::isfinite(trail.age[k]);
        if (!valid)
            continue;
        for (int k = 1; k < count; ++k)
        {
            // A segment is as old as its older end and is gone after 0.8 s.
            const double a = std::max(trail.age[k], trail.age[k - 1]) / 0.8;
            if (a >= 1.0)
                continue;
            const double dx = trail.x[k] - trail.x[k - 1];
            const double dy = trail.y[k] - trail.y[k - 1];
            const double dt = static_cast<double>(trail.age[k]) - trail.age[k - 1];
            double boost = 1.0;
            // Points of nearly the same age would make the speed blow up or divide by zero, so
            // they keep a boost of 1.
            if (std::fabs(dt) > 0.0001)
            {
                const double v = std::hypot(dx, dy) / std::fabs(dt); // dots per second
                // Faster strokes are brighter: near standstill gives 0.55, 120 dots per second
                // gives 1.0, and 520 or more gives 1.6.
                boost = std::clamp((v - 120.0) / 400.0, 0.0, 1.0) * 0.6 + std::min(v / 120.0, 1.0) * 0.45 + 0.55;
            }
            // The fade is quadratic: at half its life a segment has a quarter of its first level,
            // 0.075 instead of 0.3 before the boost.
            const float level = static_cast<float>((1.0 - a) * (1.0 - a) * 0.3 * boost);
            solidLine(*raster, roundDot(trail.x[k - 1]), roundDot(trail.y[k - 1]), roundDot(trail.x[k]), roundDot(trail.y[k]),
                 level);
        }
    }
}

void DriveField::drawRipples(const vantle::ScreenState& state) noexcept
{
    for (const vantle::ScreenRipple& ripple : state.ripples)
    {
        const double age = state.now - ripple.startTime;
        // Written as a negated range so that a NaN age is skipped, as is a ripple that starts in
        // the future.
        if (!(age >= 0.0 && age < 0.35) || !isCoordinate(ripple.x) || !isCoordinate(ripple.y)
            || !std::isfinite(ripple.strength))
            continue;
        const double u = age / 0.35;
        // Strength scales both size and brightness, from 0.6 at the lower limit through 1 at
        // strength 1 to about 1.17 at the upper limit.
        const double s = std::clamp(static_cast<double>(ripple.strength), 0.2, 4.0 / 3.0) * 0.5 + 0.5;
        // At strength 1 the outer ring grows from 2 to 13 dots over 0.35 s.
        const double radius = (11.0 * u + 2.0) * s;
        raster->drawEllipse(ripple.x, ripple.y, radius, 0.75 * radius, static_cast<float>((1.0 - u) * (1.0 - u) * 1.3 * s),
                            nullptr);
        // A smaller inner ring lives only for the first 0.21 s and fades linearly to nothing at
        // that point, so it ends without a jump.
        if (u < 0.6)
            raster->drawEllipse(ripple.x, ripple.y, 0.55 * radius, 0.4 * radius,
                                static_cast<float>((1.0 - u / 0.6) * 0.8 * s), nullptr);
        if (age < 0.08)
            plusSign(*raster, roundDot(ripple.x), roundDot(ripple.y), 1, static_cast<float>(1.4 * s));
    }
}

void DriveField::drawPulses(const vantle::ScreenState& state) noexcept
{
    for (const vantle::ScreenPulse& pulse : state.pulses)
    {
        const double age = state.now - pulse.startTime;
        // The start time also seeds the sparks, so it must convert to whole milliseconds.
        if (!(age >= 0.0 && age < 1.0) || !(std::fabs(pulse.startTime) < 1e15) || !isCoordinate(pulse.x)
            || !isCoordinate(pulse.y))
            continue;
        // Sparks aren't stored: every frame works them out again from this seed and the age, so
        // the same pulse must always give the same seed. The limit of 1e15 keeps the product
        // within llround's range, and the unsigned multiplication wraps harmlessly.
        const std::uint32_t seed = static_cast<std::uint32_t>(std::llround(pulse.startTime * 1000.0)) * 0x9E3779B1u;
        const float* colour = pulse.attack ? attackColour : defendColour;
        for (std::uint32_t j = 0; j < 36; ++j)
        {
            const std::uint32_t h = vantle::hashLowbias32(j * 7919u + seed);
            const std::uint32_t h2 = vantle::hashLowbias32(h ^ 0x9E3779B9u) >> 8;
            // Each spark lives 0.6 to 1.0 s, which is why the pulse as a whole can be dropped at
            // an age of 1.
            const double life = (h2 & 255u) / 255.0 * 0.4 + 0.6;
            if (age >= life)
                continue;
            // Separate bits of one hash give the direction (the low ten) and the speed (the next
            // ten, 25 to 95 dots per second), so the two don't move together.
            const double angle = (h & 1023u) / 1023.0 * kTwoPi;
            const double speed = ((h >> 10) & 1023u) / 1023.0 * 70.0 + 25.0;
            const double x = pulse.x + std::cos(angle) * speed * age;
            // Rows count downward, so -36 is a lift and the squared term the fall. A spark thrown
            // sideways rises 3 dots by 1/6 s and is back at its starting height at 1/3 s.
            const double y = pulse.y + (std::sin(angle) * speed - 36.0) * age + 108.0 * age * age;
            const int dy = floorDot(y);
            // Keeps the sparks inside the field's rows. The column is passed to the raster as it
            // is.
            if (dy >= 22 && dy <= 166)
                raster->plotColoured(floorDot(x), dy, static_cast<float>((1.0 - age / life) * 1.2), colour);
        }
    }
}

void DriveField::drawSelection(const vantle::ScreenState& state) noexcept
{
    for (std::size_t i = 0; i < 4; ++i)
    {
        const vantle::ScreenTarget& t = state.targets[i];
        if (!state.selected[i] || !isDrawableTarget(t))
            continue;
        const TargetBox box = targetBox(t.shape, t.frequencyHz, t.widthOctaves, t.gainDb);
        // Tall targets get brackets for at most 18 dots either side of the centre.
        const double halfHeight = std::min(box.halfHeight, 18.0);
        const double since = state.now - state.selectedAt[i];
        // Runs from 0 to 1 in the 0.15 s after selection. A time that isn't finite counts as
        // finished, so the brackets still appear at rest.
        const double p = std::isfinite(since) ? std::clamp(since / 0.15, 0.0, 1.0) : 1.0;
        // The brackets close in from 8 dots outside the box to 3, while their level below settles
        // from 1.2 to 0.9.
        const int pad = roundDot((1.0 - p) * 5.0) + 3;
        const int left = floorDot(box.centreX - box.halfWidth) - pad;
        const int right = static_cast<int>(std::ceil(box.centreX + box.halfWidth)) + pad;
        // Only the rows are limited, to 21 through 168, so the brackets of a target near the top
        // or bottom edge stay in view.
        const int top = std::max(floorDot(box.centreY - halfHeight) - pad, 21);
        const int bottom = std::min(static_cast<int>(std::ceil(box.centreY + halfHeight)) + pad, 168);
        // An arm is a quarter of the width but 2 to 5 dots long: a width of 12 gives 3, and 40
        // gives 5.
        const int arm = std::clamp((right - left) / 4, 2, 5);
        const float level = static_cast<float>((1.0 - p) * 0.3 + 0.9);
        for (const int x : { left, right })
            for (const int y : { top, bottom })
            {
                const int sx = x == left ? 1 : -1; // toward the box
                const int sy = y == top ? 1 : -1;
                // The corner dot counts toward the arm's length, hence the minus 1.
                solidLine(*raster, x, y, x + sx * (arm - 1), y, level);
                solidLine(*raster, x, y, x, y + sy * (arm - 1), level);
            }
    }
}

void DriveField::drawMarquee(const vantle::ScreenState& state) noexcept
{
    if (!state.marqueeActive || !isCoordinate(state.marqueeLeft) || !isCoordinate(state.marqueeTop)
        || !isCoordinate(state.marqueeRight) || !isCoordinate(state.marqueeBottom))
        return;
    const int a = roundDot(state.marqueeLeft), b = roundDot(state.marqueeRight);
    const int c = roundDot(state.marqueeTop), d = roundDot(state.marqueeBottom);
    // The marquee may be dragged in any direction. Sorting the edges makes every line start at the
    // top or left, so the dashes keep their phase when the drag crosses its starting point.
    const int left = std::min(a, b), right = std::max(a, b);
    const int top = std::min(c, d), bottom = std::max(c, d);
    // Two dots on, two off, counted from the left edge and from the top edge.
    raster->drawDashedLine(left, top, right, top, 0.9f, 4, nullptr);
    raster->drawDashedLine(left, bottom, right, bottom, 0.9f, 4, nullptr);
    raster->drawDashedLine(left, top, left, bottom, 0.9f, 4, nullptr);
    raster->drawDashedLine(right, top, right, bottom, 0.9f, 4, nullptr);
}

void DriveField::drawPointer(const vantle::ScreenState& state) noexcept
{
    const double x = state.pointerX, y = state.pointerY;
    // A negative index means no target, so the cross gives way while one is hovered or dragged.
    // The negated ranges also reject a NaN position before it reaches floorDot.
    if (!state.pointerInField || state.draggedTarget >= 0 || state.hoveredTarget >= 0 || !(x >= 12.0 && x <= 244.0)
        || !(y >= 22.0 && y <= 166.0))
        return;
    plusSign(*raster, floorDot(x), floorDot(y), 4, 0.35f);
}

} // namespace rsface
