// The field's living part: follow dots, the four targets in their attack and defend looks (each
// with its own animation state), and the strokes, blobs, rings and sparks that onsets set off.
// Time runs on the field clock, advanced by the clamped frame delta, so speeds do not follow the
// frame rate. The particle vectors stay within their reserved caps and are compacted in place.
#include "field/DriveField.h"

#include "field/FieldGeometry.h"
#include "screen/ScreenRaster.h"
#include "screen/ScreenScheme.h"
#include "screen/ScreenState.h"

#include <algorithm>
#include <cmath>

namespace rsface {

namespace {

// Advances the field's animation by one frame and draws it in a fixed order. drawScene turns the
// frame delta into a clamped step, then draws rings, follow dots, the four targets and finally
// strokes, blobs and sparks. drawTarget compares onset counters with the values remembered in its
// look; a fresh onset either brightens a defend target or goes through addEvent, which fills the
// particle lists that the later steps draw in the same frame. The raster and the mixed colours are
// shared members that must be set before drawScene runs.
constexpr double kPi = 3.14159265358979323846;

/// Removes the items whose life is over, keeping the order and the storage.
template <typename T>
void removeDead(std::vector<T>& items) noexcept
{
    // Written as a negated comparison so that a NaN life also counts as over. Erasing shrinks the
    // size but leaves the capacity, so later pushes below the caps need no allocation.
    items.erase(std::remove_if(items.begin(), items.end(), [](const T& item) { return !(item.life > 0.0f); }),
                items.end());
}

/// True when every value a follow dot is drawn from is finite and on a drawable scale.
bool isDrawableDot(const FieldDot& d) noexcept
{
    // The frequency is tested before fieldX is called on it, and the short circuit keeps that
    // order. The onset strength is not covered here; drawTarget replaces a non-finite one itself.
    return std::isfinite(d.frequencyHz) && isCoordinate(d.width) && std::isfinite(d.level) && std::isfinite(d.presence)
           && std::isfinite(d.attack) && isCoordinate(fieldX(d.frequencyHz));
}

} // namespace

// Linear search over the valid dots. The id 0 stands for no dot, so it yields null even when a
// stored dot carries it; with duplicate ids the first wins. The pointer refers into dots and must
// not be kept across frames.
const FieldDot* DriveField::findDot(std::uint32_t id) const noexcept
{
    // The count is filled in from outside, so it is clamped to the array's size before it is used
    // as a bound.
    const int n = std::clamp(dotCount, 0, 4);
    for (int k = 0; k < n && id != 0; ++k)
        if (dots[static_cast<std::size_t>(k)].id == id)
            return &dots[static_cast<std::size_t>(k)];
    return nullptr;
}

// Runs the numbered steps once per frame. Rings come before the targets, so a ring spawned by an
// onset is first seen on the next frame, while strokes, blobs and sparks show on the frame of the
// onset.
void DriveField::drawScene(const vantle::ScreenState& state, const vantle::ScreenScheme&)
{
    // A stall of 2 s moves the animation by only 0.25 s, and a negative or non-finite delta
    // freezes it for that frame instead of spoiling the clock.
    const double dt = std::isfinite(state.frameDelta) ? std::clamp(state.frameDelta, 0.0, 0.25) : 0.0;
    // The blob and spark speeds are given per sixtieth of a second: a 1/60 s frame gives n = 1, a
    // 1/30 s frame n = 2.
    const double n = dt * 60.0; // sixtieths of a second
    clock += dt;

    // 1. Rings fade over 4 s.
    for (FieldRing& ring : rings)
        ring.life -= static_cast<float>(0.25 * dt);
    removeDead(rings);
    for (const FieldRing& ring : rings)
        drawEllipse(ring.x, ring.y, ring.radius, ring.radius, 0.18f * ring.life, nullptr);

    // 2. and 3. The follow dots fade in and out with the follow switch.
    followFade += ((followOn ? 1.0 : 0.0) - followFade) * std::min(dt / 0.1, 1.0);
    // The eased fade approaches 0 without quite reaching it, so a small threshold decides when the
    // dots are gone.
    if (followFade > 0.01)
        drawDots(state);

    // 4. The targets.
    for (int i = 0; i < 4; ++i)
        drawTarget(i, state, dt);

    // 5. to 7. Strokes, blobs, sparks.
    drawStrokes();
    drawBlobs(n);
    drawSparks(n);
}

// Draws each usable dot as a circle with four ticks, its brightness taken from level, attack,
// presence and the follow fade. Reads the bindings in targetDotId only for the colour and changes
// no state.
void DriveField::drawDots(const vantle::ScreenState& state) noexcept
{
    const int count = std::clamp(dotCount, 0, 4);
    for (int k = 0; k < count; ++k)
    {
        const FieldDot& dot = dots[static_cast<std::size_t>(k)];
        if (!isDrawableDot(dot))
            continue;
        // The colour of the target bound to it: attack first.
        const float* colour = nullptr;
        // The outer pass takes positive gains first, then negative ones, and the inner loop stops
        // once a colour is found. A dot bound to both an attack and a defend target therefore gets
        // the attack colour; an unbound one keeps null.
        for (const double sign : { 1.0, -1.0 })
            for (std::size_t i = 0; i < 4 && colour == nullptr && dot.id != 0; ++i)
            {
                const vantle::ScreenTarget& t = state.targets[i];
                if (t.present && targetDotId[i] == dot.id && t.gainDb * sign > 0.0)
                    colour = sign > 0.0 ? attackColour : defendColour;
            }
        double weight = 1.0;
        if (dot.id == 0 || (dot.id != hoveredDotId && dot.id != dragDotId))
        {
            // Example: level 0.2 and attack 0.5 give a = 0.6 and s = 0.45 + 0.108 = 0.558, which
            // becomes the weight. A hovered dot, or the one nearest the dragged target, skips this
            // and keeps weight 1, so it stays visible when quiet.
            const double a = std::min(3.0 * dot.level, 1.0);
            const double s = 0.9 * dot.attack + 0.18 * a;
            weight = std::max(std::min(s, 1.2), 0.12 * a);
        }
        double level = weight * dot.presence;
        // Tested before the follow fade is applied, so a faint dot does not drop out early while
        // the field fades. The negated form also skips a NaN.
        if (!(level >= 0.03))
            continue;
        level *= followFade;
        const float v = static_cast<float>(level);
        const FieldPoint p = targetToDot(dot);
        const int x = roundDot(p.x), y = roundDot(p.y);
        drawEllipse(p.x, p.y, 3.0, 3.0, v, colour);
        for (int d = 5; d <= 6; ++d)
        {
            plotIn(*raster, x + d, y, v, colour);
            plotIn(*raster, x - d, y, v, colour);
            plotIn(*raster, x, y + d, v, colour);
            plotIn(*raster, x, y - d, v, colour);
        }
        if (dot.attack > 0.3)
            plotIn(*raster, x, y, 1.1f * v, colour);
    }
}

// Updates one target's look, then draws from it. The order matters: the binding decides which
// onset counter is read, the onset drives the kick or hit, the motion gives the drawn geometry,
// and a stroke starts from that geometry.
void DriveField::drawTarget(int index, const vantle::ScreenState& state, double dt)
{
    const std::size_t i = static_cast<std::size_t>(index);
    const vantle::ScreenTarget& target = state.targets[i];
    TargetLook& look = looks[i];
    if (!target.present || target.gainDb == 0.0)
    {
        // Clearing initialised as well makes the next appearance adopt the current onset counter,
        // so onsets counted meanwhile do not fire.
        look = TargetLook {}; // a re-dropped target starts fresh
        return;
    }
    if (!isDrawableTarget(target))
        return; // a bad record draws nothing and changes nothing

    const bool attack = target.gainDb > 0.0;
    const bool dragged = state.draggedTarget == index;
    const bool hot = dragged || state.hoveredTarget == index;
    const bool off = targetOff[i];
    const bool sound = soundPresent && !state.bypassed;
    const double band = unitClamp(target.bandLevel);
    const double glow = unitClamp(target.driveGlow);
    const TargetBox box = targetBox(target.shape, target.frequencyHz, target.widthOctaves, target.gainDb);
    // The height is capped at 18 dots before the scale is applied, so a pressed defend target can
    // exceed the cap slightly.
    const double halfHeight = std::min(box.halfHeight, 18.0);

    // 1. and 2. First frame, then the eased fades.
    if (!look.initialised)
    {
        // The first frame takes over present values instead of easing toward them: no stale onset
        // fires and the fades do not run. The phase offset of 1.7 radians per index keeps the
        // targets from bobbing in step.
        look.initialised = true;
        look.prevTargetOnsets = targetOnsetCount[i];
        look.phase = 1.7 * index;
        look.eqFade = eqOn[i] ? 1.0 : 0.0;
        look.glowFade = glow;
    }
    const double eqGoal = eqOn[i] ? 1.0 : 0.0;
    const double eqStep = dt / 0.12;
    // A linear ramp taking 0.12 s for the full range, stopped exactly at its goal by min and max.
    // The glow below eases exponentially instead.
    look.eqFade = look.eqFade < eqGoal ? std::min(look.eqFade + eqStep, eqGoal) : std::max(look.eqFade - eqStep, eqGoal);
    look.glowFade += (glow - look.glowFade) * std::min(dt / 0.3, 1.0);

    // 3. Binding to a follow dot.
    const FieldDot* dot = followOn ? findDot(targetDotId[i]) : nullptr;
    // An unusable dot counts as no binding, so the target falls back to its own onsets and
    // position.
    if (dot != nullptr && !isDrawableDot(*dot))
        dot = nullptr;
    const bool bound = dot != nullptr;
    if (bound)
    {
        // Losing the dot sets dotId to 0, so binding again, even to the same dot, restarts the
        // lock flash.
        if (look.dotId != dot->id)
            look.lockTime = clock;
        look.dotId = dot->id;
    }
    else
        look.dotId = 0;

    // 4. Onsets: of the bound dot, else of the target itself.
    bool fired = false;
    int kind = 0;
    double strength = 0.0;
    if (bound)
    {
        // On the first frame with a dot only its counter is adopted. Moving from a dot at count 5
        // to one at count 9 is a change of dot, not an onset.
        if (look.lastDotId != dot->id)
        {
            look.lastDotId = dot->id;
            look.lastDotOnsets = dot->onsetCount;
        }
        else if (dot->onsetCount != look.lastDotOnsets)
        {
            // The counter is taken over even without sound, so an onset during silence is not
            // replayed later. Comparing for inequality survives wraparound, and several onsets
            // within one frame fire once.
            look.lastDotOnsets = dot->onsetCount;
            fired = sound;
            kind = attack ? 2 : 3;
            strength = std::max(std::isfinite(dot->onsetStrength) ? dot->onsetStrength : 0.0, 0.5);
        }
    }
    else
    {
        look.lastDotId = 0;
        if (targetOnsetCount[i] != look.prevTargetOnsets && sound)
        {
            fired = true;
            kind = attack ? 0 : 1;
            const double s = targetOnsetStrength[i];
            strength = std::max(std::isfinite(s) ? s : 0.0, 0.2);
        }
    }
    // Updated while bound too; otherwise releasing the dot would fire for onsets the target
    // counted in the meantime.
    look.prevTargetOnsets = targetOnsetCount[i];
    // The counters have already moved on, so an onset during a drag or while off is dropped rather
    // than postponed.
    if (off || dragged)
        fired = false;

    // 5. Activity follows the sound in the target's band, faster up than down.
    const double activityGoal = sound ? std::min(1.8 * band, 1.0) : 0.0;
    // Time constants of 0.4 s rising and 1.6 s falling; the min keeps a long frame from
    // overshooting the goal. The goal itself is full from a band level of about 0.56.
    const double activityRate = activityGoal > look.activity ? std::min(dt / 0.4, 1.0) : std::min(dt / 1.6, 1.0);
    look.activity += (activityGoal - look.activity) * activityRate;

    if (attack)
    {
        // 6. Attack: an onset kicks the box up, it bobs with the activity.
        if (fired)
        {
            look.kickTime = clock;
            look.kickStrength = strength;
        }
        // The kick rises linearly for 0.03 s, then decays exponentially until it is cut at 0.6 s,
        // where about 0.006 is left. On the onset frame t is 0, so the movement starts one frame
        // later. The initial kickTime far in the past gives k = 0.
        const double t = clock - look.kickTime;
        double k = 0.0;
        if (t >= 0.0 && t < 0.03)
            k = t / 0.03;
        else if (t >= 0.03 && t < 0.6)
            k = std::exp(-9.0 * (t - 0.03));
        // At the peak, strength 1 gives 5 dots and strength 0.5 gives 3.5.
        look.kick = (3.0 * look.kickStrength + 2.0) * k;
        look.phase += 0.8 * dt * look.activity;
        look.wobbleX = 0.0;
        look.scale = 1.0;
        // Both terms are zero or negative, so the box only ever lifts from its place, as y grows
        // downward. The bob is at most half a dot and vanishes without activity.
        look.wobbleY = -0.3 * look.kick - (0.5 * std::sin(look.phase) + 0.5) * 0.5 * look.activity;
        look.pulse = k;
    }
    else
    {
        // 7. Defend: pressed by the level in its band (or of its dot), breathing while free.
        look.kick = 0.0;
        const double source = sound ? (bound ? unitClamp(dot->level) : band) : 0.0;
        // Levels up to 0.12 exert no pressure and about 0.68 already gives full pressure; a source
        // of 0.5 aims at 0.684.
        look.pressure += (std::clamp((source - 0.12) * 1.8, 0.0, 1.0) - look.pressure) * std::min(2.5 * dt, 1.0);
        look.pressureShown = look.pressure;
        look.pulse = 0.7 * look.pressure;
        // Free motion fades as pressure builds, so a fully pressed shield stops drifting and its
        // phase stands still.
        const double m = (1.0 - look.pressure) * look.activity;
        look.phase += 0.45 * dt * m;
        const double r = std::min(4.0 * dt, 1.0);
        look.wobbleX += (1.7 * m * std::sin(look.phase) - look.wobbleX) * r;
        look.scale += (1.0 + 0.12 * look.pressure - look.scale) * r;
        // Pressure pushes the shield down by up to 1.2 dots, with the slow vertical drift on top.
        // Like the other offsets it is eased, so changes of pressure do not make it jump.
        look.wobbleY += (0.4 * m * std::sin(0.63 * look.phase + 1.0) + 1.2 * look.pressure - look.wobbleY) * r;
    }

    // 8. A dragged target sits still; an off one shows no pressure or pulse.
    if (dragged)
        look.wobbleX = look.wobbleY = 0.0;
    // Only the drawn values are cleared. The eased pressure keeps following the sound, so
    // switching the target on again shows the current state.
    if (off)
        look.pressureShown = look.kick = look.pulse = 0.0;

    // 9. Drawn geometry.
    const double cx = box.centreX + look.wobbleX;
    const double cy = box.centreY + look.wobbleY;
    const double w = box.halfWidth * look.scale;
    const double h = halfHeight * look.scale;
    const int markX = roundDot(cx);
    const int markY = roundDot(cy);
    const double offFactor = off ? 0.35 : 1.0;
    // Outline level: 0.84 at rest, 1.0 when hovered or dragged, up to 1.6 with a full pulse as
    // well, and 0.35 of that when off.
    const float L = static_cast<float>((0.6 * look.pulse + 1.0) * (hot ? 1.0 : 0.84) * offFactor);
    const float* targetColour = attack ? attackColour : defendColour;
    const FieldPoint dotAt = bound ? targetToDot(*dot) : FieldPoint {};

    // 10. The onset's effect: a hit for a defend target, a stroke with its particles for attack.
    if (fired && (kind == 1 || kind == 3))
    {
        look.hitTime = clock;
        look.hitStrength = std::clamp(strength, 0.2, 1.0);
    }
    // Checked here although addEvent has its own cap, because addEvent spawns particles even when
    // it cannot keep the stroke.
    if (fired && (kind == 0 || kind == 2) && events.size() < kMaxEvents)
    {
        FieldEvent e;
        if (kind == 0)
        {
            e.x0 = static_cast<float>(cx);
            e.y0 = static_cast<float>(cy - 18.0);
            e.x1 = static_cast<float>(cx);
            e.y1 = static_cast<float>(cy);
        }
        else
        {
            // The lower bound avoids a division by zero when the dot lies on the target's centre;
            // the direction is then zero too.
            const double d = std::max(std::hypot(dotAt.x - cx, dotAt.y - cy), 1e-6);
            const double ux = (dotAt.x - cx) / d, uy = (dotAt.y - cy) / d;
            // Distance from the centre to the box edge along the direction to the dot. With w =
            // 10, h = 5 and a dot 30 dots to the right, edge is 10, d - edge - 1 is 19 and reach
            // is clamped to 18. A dot inside the box gives reach 0, a stroke of no length.
            const double edge = std::min(w / std::max(std::fabs(ux), 1e-6), h / std::max(std::fabs(uy), 1e-6));
            const double reach = std::clamp(d - edge - 1.0, 0.0, 18.0);
            e.x0 = static_cast<float>(dotAt.x - reach * ux);
            e.y0 = static_cast<float>(dotAt.y - reach * uy);
            e.x1 = static_cast<float>(dotAt.x);
            e.y1 = static_cast<float>(dotAt.y);
        }
        e.target = index;
        e.attack = attack;
        e.strength = static_cast<float>(std::min(std::fabs(target.gainDb) / 30.0, 1.0));
        e.kind = kind;
        e.dotId = bound ? dot->id : 0;
        e.size = static_cast<float>(std::clamp(strength, 0.2, 1.0));
        addEvent(e);
    }

    // 11. The stem down to the axis, or the tether to a dot far below.
    if (!bound)
        raster->drawDashedLine(markX, 162, markX, roundDot(box.bottom + look.wobbleY) + 1,
                               static_cast<float>(0.25 * offFactor), 4, nullptr);
    else if (dotAt.y - 6.0 > cy + h + 1.0)
        raster->drawDashedLine(markX, roundDot(cy + h + 1.0), markX, roundDot(dotAt.y - 6.0),
                               static_cast<float>(0.2 * offFactor), 4, nullptr);

    if (attack)
    {
        // 12. Attack look: corner brackets lifted by the kick, spike, centre plus and fizz.
        const double heat = look.eqFade * look.glowFade;
        float c[3];
        heatColour(attackColour, heat, c);
        // One offset serves all four corners and both axes, so the brackets shake as a unit. No
        // noise is drawn at a glow of 0.3 or less.
        const int jitter = glow > 0.3 ? roundDot((2.0 * raster->nextNoise() - 1.0) * 1.5 * glow) : 0;
        const int arm = std::max(static_cast<int>(std::min(w, h) / 2.0), 2);
        const double topEdge = std::max(22.0, cy - h);
        const double bottomEdge = std::min(167.0, cy + h);
        const int inset = roundDot(3.0 * look.eqFade);
        for (const int sx : { -1, 1 })
            for (const int sy : { -1, 1 })
            {
                const int x = jitter + roundDot(cx + sx * w);
                const int lift = sy < 0 ? -roundDot(look.kick) : 0;
                // Only the top corners take the kick's lift. The clamp is repeated because jitter
                // and lift come after the edges were limited to the field's rows.
                const int y = std::clamp(jitter + roundDot(sy < 0 ? topEdge : bottomEdge) + lift, 22, 167);
                solidLine(*raster, x, y, x - sx * (arm - 1), y, L, c);
                solidLine(*raster, x, y, x, y - sy * (arm - 1), L, c);
                if (look.eqFade > 0.0)
                {
                    // The EQ's second set of brackets slides inward from the first as the fade
                    // grows, reaching 3 dots at full fade.
                    const int ix = x - sx * inset, iy = y - sy * inset;
                    const float v = static_cast<float>(L * look.eqFade);
                    solidLine(*raster, ix, iy, ix - sx * (arm - 1), iy, v, c);
                    solidLine(*raster, ix, iy, ix, iy - sy * (arm - 1), v, c);
                }
            }
        if (!off)
        {
            if (look.kick > 0.6)
                solidLine(*raster, roundDot(cx), roundDot(topEdge), roundDot(cx), roundDot(topEdge - 1.3 * look.kick),
                     static_cast<float>(0.8 * look.pulse + 0.6), c);
            // The centre turns from the phosphor colour toward a hot red with the heat.
            const float* centreColour = nullptr;
            // Declared outside the branch because centreColour may point at it until the fizz loop
            // has finished.
            float hotColour[3];
            if (heat > 0.02)
            {
                const float toward[3] { std::min(1.25f * attackColour[0], 1.0f), 0.75f * attackColour[1],
                                        0.75f * attackColour[2] };
                const float u = static_cast<float>(unitClamp(heat));
                for (int k = 0; k < 3; ++k)
                    hotColour[k] = phosphor[k] + (toward[k] - phosphor[k]) * u;
                centreColour = hotColour;
            }
            plusSign(*raster, markX, markY, 3, hot ? 1.0f : 0.8f, centreColour);
            const double a = std::max(w - 3.0, 0.0);
            const double b = std::max(std::max((bottomEdge - topEdge) / 2.0, 1.0) - 3.0, 0.0);
            // The number of specks grows with the inner area and the glow: a = 7, b = 5 and glow
            // 0.5 give 14 × 10 × 0.12 × 0.5 = 8.4, cut to 8.
            const int count = static_cast<int>(2.0 * a * 0.12 * glow * 2.0 * b);
            for (int k = 0; k < count; ++k)
            {
                // Drawn into named values first, since the order in which function arguments are
                // evaluated is not fixed and would change which noise value goes where.
                const double r1 = raster->nextNoise(), r2 = raster->nextNoise(), r3 = raster->nextNoise();
                plotIn(*raster, floorDot((2.0 * r1 - 1.0) * a + cx),
                       floorDot((2.0 * r2 - 1.0) * b + (topEdge + bottomEdge) / 2.0),
                       static_cast<float>(0.3 * r3 + 0.25), centreColour);
            }
        }
    }
    else
    {
        // 13. Defend look: the shield's outline, its hit ring, the dotted fill, the chords where
        // the field's edge cuts it, and the arcs of pressure.
        const DefendEnvelope env = defendEnvelope(clock - look.hitTime, look.hitStrength);
        const float outline = static_cast<float>(env.brightness * L);
        const float fill = static_cast<float>(0.35 * look.pulse + 0.35 + env.fillBoost);
        drawEllipse(cx, cy, w, h, outline, defendColour);
        if (look.eqFade > 0.0)
            drawEllipse(cx, cy, std::max(w - 3.0 * look.eqFade, 1.0), std::max(h - 3.0 * look.eqFade, 1.0),
                        static_cast<float>(L * look.eqFade), defendColour);
        // An unbound shield wears the hit ring itself; for a bound one the ring is drawn around
        // the dot further down.
        if (env.ringRadius >= 0.0 && !bound)
            drawEllipse(cx, cy, w + env.ringRadius, h + env.ringRadius, static_cast<float>(env.ringLevel), defendColour);
        if (!off)
        {
            for (double r = 2.0 - h; r < h - 1.0; r += 3.0)
            {
                const double q = r / h;
                // Half the ellipse's width at this row, less one dot to stay inside the outline.
                // With w = 10, h = 5 and r = 3, q is 0.6 and c is 7. Near the tips c can fall to 0
                // or below, and the row stays empty.
                const double c = w * std::sqrt(std::max(1.0 - q * q, 0.0)) - 1.0;
                // Rows are 3 apart, so their parity alternates and every second one shifts by a
                // dot, which staggers the pattern.
                const int shift = floorDot(r) & 1;
                const int y = floorDot(cy + r);
                for (double x = -c; x < c; x += 1.0)
                    if (static_cast<long long>(x) % 3 == 0)
                        raster->plot(floorDot(cx + x + shift), y, fill);
            }
            if (look.pulse > 0.1)
                drawEllipse(cx, cy, w + 2.0, h + 2.0, static_cast<float>(0.4 * look.pulse), defendColour);
        }
        for (const int row : { 21, 168 })
        {
            // The ellipse runs past the field's top or bottom row while that row cuts it.
            const bool crosses = row == 21 ? (cy - h < 21.0 && cy + h > 21.5) : (cy + h >= 169.0 && cy - h < 168.5);
            if (!crosses)
                continue;
            // Measured at the middle of the row. With cy = 25, h = 10 and w = 12, row 21 gives q =
            // -0.35 and a half chord of about 11.2 dots.
            const double q = (row + 0.5 - cy) / h;
            const double half = w * std::sqrt(std::max(1.0 - q * q, 0.0));
            solidLine(*raster, floorDot(cx - half), row, floorDot(cx + half), row, outline, defendColour);
        }
        if (bound)
        {
            // A hit can light the arcs without any pressure: brightness 1.5 gives 0.7 × 1.5 =
            // 1.05. At rest and unpressed the value is 0 and they are not drawn.
            const double a = std::max(1.4 * (env.brightness - 1.0), look.pressureShown) * env.brightness;
            for (int k = 0; k <= 24; ++k)
            {
                // Runs from 1.08π to 1.92π, where the sine is negative, so the arc lies above the
                // dot.
                const double theta = (0.84 * k / 24.0 + 1.08) * kPi;
                const double cs = std::cos(theta), sn = std::sin(theta);
                if (a > 0.05)
                {
                    plotIn(*raster, floorDot(dotAt.x + 8.0 * cs), floorDot(dotAt.y + 8.0 * sn), static_cast<float>(0.9 * a),
                           defendColour);
                    plotIn(*raster, floorDot(dotAt.x + 9.0 * cs), floorDot(dotAt.y + 9.0 * sn), static_cast<float>(0.5 * a),
                           defendColour);
                }
                if (env.ringRadius >= 0.0)
                {
                    const double rr = 8.0 + env.ringRadius;
                    plotIn(*raster, floorDot(dotAt.x + rr * cs), floorDot(dotAt.y + rr * sn),
                           static_cast<float>(env.ringLevel), defendColour);
                }
            }
        }
        else if (look.pressureShown > 0.05)
        {
            for (int k = 0; k <= 24; ++k)
            {
                // From 0.08π to 0.92π the sine is positive, so this arc curves below its centre.
                // With its centre 4 dots above the lower edge and a radius of 7, it reaches 3 dots
                // past that edge.
                const double theta = (0.84 * k / 24.0 + 0.08) * kPi;
                plotIn(*raster, floorDot(cx + 7.0 * std::cos(theta)), floorDot(cy + h - 4.0 + 7.0 * std::sin(theta)),
                       static_cast<float>(0.8 * look.pressureShown), defendColour);
            }
        }
    }

    // 14. Following marks beside a target that follows its dot.
    if (bound && following[i])
    {
        // Needs the binding as well as the flag, so the marks vanish when the follow switch is off
        // or the dot is unusable.
        raster->plot(roundDot(cx - w - 3.0), markY, 0.5f);
        raster->plot(roundDot(cx + w + 3.0), markY, 0.5f);
    }

    // 15. Lock flash: corners closing in on the box for 0.3 s after it locked onto a new dot.
    if (look.dotId != 0 && clock - look.lockTime < 0.3)
    {
        const double u = (clock - look.lockTime) / 0.3;
        // The gap closes quadratically from 11 dots to 1 while the level falls from 1.3 to 0;
        // halfway they are 3.5 dots and 0.65.
        const double g = 1.0 + 10.0 * (1.0 - u) * (1.0 - u);
        const float v = static_cast<float>(1.3 * (1.0 - u));
        for (const int sx : { -1, 1 })
            for (const int sy : { -1, 1 })
            {
                const int x = roundDot(cx + sx * (w + g)), y = roundDot(cy + sy * (h + g));
                solidLine(*raster, x, y, x - sx * 2, y, v, targetColour);
                solidLine(*raster, x, y, x, y - sy * 2, v, targetColour);
            }
    }
}

// Derives each stroke's life from its time stamp rather than counting it down. A stroke added this
// frame has u = 0 and is drawn at full level, so even a frame longer than 40 ms shows it once.
void DriveField::drawStrokes() noexcept
{
    for (FieldEvent& e : events)
    {
        const double u = (clock - e.time) / 0.04;
        if (!(u >= 0.0 && u < 1.0))
        {
            e.life = 0.0f;
            continue;
        }
        e.life = static_cast<float>(1.0 - u);
        solidLine(*raster, truncDot(e.x0), truncDot(e.y0), truncDot(e.x1), truncDot(e.y1),
             static_cast<float>(0.84 * (1.0 - u)), e.attack ? attackColour : defendColour);
    }
    // A fresh stroke has zero life until it is drawn; only those drawn this frame live on.
    removeDead(events);
}

// Grows and fades each blob, then compacts the list after the loop so nothing is erased while
// iterating.
void DriveField::drawBlobs(double n) noexcept
{
    // A power of the step keeps growth independent of the frame rate: n = 1 covers 40% of the
    // remaining distance, and two steps of n = 0.5 cover the same.
    const float grow = static_cast<float>(1.0 - std::pow(0.6, n));
    for (FieldBlob& b : blobs)
    {
        b.radius += (b.targetRadius - b.radius) * grow;
        b.life -= static_cast<float>(0.07 * n);
        if (!(b.life > 0.0f))
            continue;
        raster->fillDisk(truncDot(b.x), truncDot(b.y), roundDot(0.6 * b.radius), 1.3f * b.life);
        drawEllipse(b.x, b.y, b.radius + 1.0, b.radius + 1.0, b.life, b.kind == 2 ? defendColour : attackColour);
    }
    removeDead(blobs);
}

// Moves each spark with its present velocity and only then adds the downward pull, so the pull
// acts from the next frame on.
void DriveField::drawSparks(double n) noexcept
{
    for (FieldSpark& s : sparks)
    {
        s.x += static_cast<float>(s.vx * n);
        s.y += static_cast<float>(s.vy * n);
        s.life -= static_cast<float>(0.035 * n);
        s.vy += static_cast<float>(0.06 * n);
        const int y = truncDot(s.y);
        // A spark that leaves the rows 22 to 166 ends for good, even one that left at the top and
        // would fall back in.
        if (!(s.life > 0.0f) || y < 22 || y > 166)
        {
            s.life = 0.0f;
            continue;
        }
        const float* colour = s.kind == 1 ? attackColour : (s.kind == 2 ? defendColour : nullptr);
        plotIn(*raster, truncDot(s.x), y, 1.2f * s.life, colour);
    }
    removeDead(sparks);
}

// Everything scales with the event's size, and a full list skips only its own kind of particle.
// Noise is taken from the raster, two values per spark, so a burst shifts the sequence for
// whatever is drawn after it.
void DriveField::spawnParticles(const FieldEvent& e) noexcept
{
    const float s = e.size;
    if (blobs.size() < kMaxBlobs)
    {
        FieldBlob b;
        b.x = e.x1;
        b.y = e.y1;
        b.radius = 0.0f;
        b.targetRadius = e.attack ? 6.0f * s + 2.0f : 3.0f * s + 1.5f;
        b.life = 1.0f;
        b.kind = e.attack ? 1 : 2;
        blobs.push_back(b);
    }
    if (e.attack && e.kind == 2)
    {
        if (rings.size() < kMaxRings)
            rings.push_back({ e.x1, e.y1, 2.0f * s + 1.0f, 1.0f });
        // Shake adds up over simultaneous onsets but is held at 3. It is raised even when the ring
        // list is full; a 15 dB target adds 0.5.
        if (raster != nullptr)
            raster->shake = std::min(raster->shake + e.strength, 3.0f);
    }
    // Size 0.2 gives one spark, size 1 gives three.
    const int count = static_cast<int>(std::lround(2.0 * s + 1.0));
    for (int k = 0; k < count && sparks.size() < kMaxSparks && raster != nullptr; ++k)
    {
        const double r1 = raster->nextNoise(), r2 = raster->nextNoise();
        const double angle = 6.283 * r1, speed = r2 + 0.4;
        FieldSpark spark;
        spark.x = e.x1;
        spark.y = e.y1;
        spark.vx = static_cast<float>(std::cos(angle) * speed);
        // Subtracting 0.5 tilts the burst upward, as y grows downward, before the pull in
        // drawSparks brings the sparks down.
        spark.vy = static_cast<float>(std::sin(angle) * speed - 0.5);
        spark.life = 0.8f;
        spark.kind = e.attack ? 1 : 2;
        sparks.push_back(spark);
    }
}

// Takes a copy so it can stamp it. The time must be this frame's clock, because drawStrokes drops
// a stroke whose age is outside 0 to 40 ms. Particles are spawned even if the stroke itself finds
// no room.
void DriveField::addEvent(FieldEvent event) noexcept
{
    event.time = clock;
    event.life = 0.0f;
    if (events.size() < kMaxEvents)
        events.push_back(event);
    spawnParticles(event);
}

} // namespace rsface
