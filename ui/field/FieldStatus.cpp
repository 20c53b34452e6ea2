// The field's per-frame rules without a framework (see FieldStatus.h).
#include "field/FieldStatus.h"

#include "field/FieldGeometry.h"
#include "field/ZoneSinkRules.h"

#include <algorithm>
#include <cstdio>

namespace rsface {

// Stateless arithmetic for one frame: level readings become 0..1 meter values, a glow eases toward
// its new value, status texts are composed, and an event counter and a spark list are brought up
// to date. The caller keeps what lasts between frames, handing in the previous glow, the read
// counter and the spark vector.
double driveGlow(double residualDb, double bandDb, bool ampType) noexcept
{
    const double lo = ampType ? -10.0 : -18.7;
    const double hi = ampType ? -1.0 : -5.7;
    if (!std::isfinite(residualDb) || !std::isfinite(bandDb) || bandDb < -80.0 || residualDb <= lo)
        return 0.0;
    return std::min((residualDb - lo) / (hi - lo), 1.0);
}

double bandLevel(double db) noexcept
{
    return unitClamp((db + 36.0) / 42.0);
}

double amountLevel(double amount) noexcept
{
    return unitClamp(amount / 36.0);
}

double smoothGlow(double smoothed, double g) noexcept
{
    // The result feeds the next frame, so a NaN let through here would stay in the glow for good.
    if (!std::isfinite(smoothed))
        smoothed = 0.0;
    if (!std::isfinite(g))
        g = 0.0;
    // From 0 toward 1 this gives 0.55, then 0.7975; the fall is slower.
    smoothed += (g - smoothed) * (g > smoothed ? 0.55 : 0.22);
    if (g == 0.0 && smoothed < 0.01)
        smoothed = 0.0;
    return smoothed;
}

std::string selectionText(int count)
{
    char text[40];
    if (count == 1)
        std::snprintf(text, sizeof text, "1 ZONE SELECTED");
    else
        std::snprintf(text, sizeof text, "%d ZONES SELECTED", count);
    return targetWording(text); // the model's words are ZONE; the screen says TARGET
}

double frequencyAtColumn(double x) noexcept
{
    // Three decades span 228 columns, 76 each, so x 90 is 200 Hz.
    return std::pow(10.0, std::log10(20.0) + (x - 14.0) * 3.0 / 228.0);
}

std::string pointerFrequencyText(double x)
{
    return frequencyText(frequencyAtColumn(x)) + "HZ";
}

std::uint32_t firstUnreadEvent(std::uint32_t read, std::uint32_t counter) noexcept
{
    // Unsigned subtraction survives the wrap: read 0xFFFFFFFE and counter 3 are 5 apart.
    const std::uint32_t ahead = counter - read; // counters wrap
    if (ahead > 0x80000000u)
        return counter;
    // With read 5 and counter 20, 15 are pending, so reading resumes at 12.
    return ahead > 8u ? counter - 8u : read;
}

void addBurstSparks(std::vector<FieldSpark>& sparks, double x, double y)
{
    for (int k = 0; k < 10 && sparks.size() < DriveField::kMaxSparks; ++k)
    {
        // Steps of 0.618 turn scatter the directions without randomness; k 2 lands at 0.236 of a
        // turn.
        const double turn = 0.618 * k;
        const double angle = (turn - std::floor(turn)) * 6.283;
        const double speed = 0.08 * (k & 3) + 0.3;
        FieldSpark s;
        s.x = static_cast<float>(x);
        s.y = static_cast<float>(y);
        s.vx = static_cast<float>(std::cos(angle) * speed);
        s.vy = static_cast<float>(std::sin(angle) * speed - 0.3);
        s.life = 0.55f;
        s.kind = 0; // uncoloured
        sparks.push_back(s);
    }
}

} // namespace rsface
