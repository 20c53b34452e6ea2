// The sink's pure rules; the scene applies them to the processor's parameters and rings.
#include "field/ZoneSinkRules.h"

#include "field/ZoneModel.h"

#include <algorithm>
#include <cmath>

namespace rsface {

namespace {

void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // The search resumes after the inserted text, so a replacement that contains the searched word
    // is not matched again; an empty search word would never end the loop.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

MotionCommand command(std::int32_t kind, int index) noexcept
{
    MotionCommand c;
    c.kind = kind;
    c.target = index;
    return c; // x, y, vx, vy 0, move 0, legacy rate 4, depth 1, keep false, sign 1
}

} // namespace

std::string targetWording(std::string_view text)
{
    std::string out(text);
    replaceAll(out, "ZONES", "TARGETS");
    replaceAll(out, "ZONE", "TARGET");
    return out;
}

double throwWindowScale(double editorWidthPixels) noexcept
{
    if (!std::isfinite(editorWidthPixels))
        return 0.75;
    // 1740 pixels give 2.0; widths under 652.5 stay at 0.75 and widths over 2610 at 3.
    return std::clamp(editorWidthPixels / 870.0, 0.75, 3.0);
}

double homeFrequency(double frequencyHz, double shiftOctaves) noexcept
{
    // A target shown at 2000 Hz with a shift of +1 octave has its home at 1000 Hz.
    const double home = std::isfinite(shiftOctaves) ? frequencyHz / std::exp2(shiftOctaves) : frequencyHz;
    return std::clamp(home, 40.0, 12000.0);
}

MotionCommand throwCommand(int index, double frequencyHz, double gainDb, double octavesPerSecond,
                           double dbPerSecond, double windowScale) noexcept
{
    MotionCommand c = command(MotionCommand::throwTarget, index);
    // Scaling comes before the non-linear mapping: at scale 2, 400 dots/s maps as 800, to about
    // 418 rather than twice 120.
    const FlingVelocity v = flingVelocity(windowScale * octavesPerSecond, windowScale * dbPerSecond);
    // Position is in log2 of Hz, matching a velocity in octaves; the floor of 1 Hz keeps the
    // logarithm finite for zero or negative input.
    c.x = std::log2(std::max(frequencyHz, 1.0));
    c.y = std::fabs(gainDb);
    c.vx = v.octavesPerSecond;
    c.vy = v.dbPerSecond;
    return c;
}

MotionCommand stopCommand(int index) noexcept
{
    // Position and velocity stay 0, so the command does not say where the target stops.
    return command(MotionCommand::stop, index);
}

MotionCommand flipCommand(int index) noexcept
{
    return command(MotionCommand::flip, index);
}

} // namespace rsface
