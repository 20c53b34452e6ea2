// Target box geometry on the 256-dot-wide field: 14 + 76 dots per decade from 20 Hz, 164 dots
// at 0 dB rising 68/15 dots per dB.
#include "motion/TargetBox.h"

#include <algorithm>
#include <cmath>

namespace rsface {

double fieldXForFrequency(double frequencyHz) noexcept
{
    return 14.0 + (std::log10(std::fmax(frequencyHz, 1.0)) - std::log10(20.0)) * (228.0 / 3.0);
}

double fieldYForGain(double gainDb) noexcept
{
    return 164.0 - std::fabs(gainDb) * 4.533333333333333;
}

TargetBox targetBox(int shape, double frequencyHz, double widthOctaves, double gainDb) noexcept
{
    constexpr double dotsPerOctave = 22.87827967046257;
    const double gain = std::fabs(gainDb);
    const double x = fieldXForFrequency(frequencyHz);
    const double y = fieldYForGain(gainDb);
    const double w = std::max(3.0, widthOctaves * dotsPerOctave * 0.5);

    TargetBox b {};
    double h = w;
    const int kind = std::clamp(shape, 0, 2);
    if (kind == 0)
    {
        b.centreX = x;
        b.halfWidth = w;
        b.left = x - w;
        b.right = x + w;
    }
    else
    {
        // A shelf spans from its edge of the field to its frequency, at least 4 dots.
        b.left = kind == 1 ? 14.0 : x;
        b.right = kind == 1 ? x : 242.0;
        if (b.right - b.left < 4.0)
        {
            if (kind == 1)
                b.left = x - 4.0;
            else
                b.right = x + 4.0;
        }
        b.centreX = (b.left + b.right) / 2.0;
        b.halfWidth = (b.right - b.left) / 2.0;
        h = std::min(widthOctaves, 6.0) * dotsPerOctave * 0.25;
    }
    b.halfHeight = std::min(18.0, h * 0.4 + 4.0 + std::min(gain / 30.0, 1.0) * 6.0);
    b.centreY = y;
    b.top = y - b.halfHeight;
    b.bottom = y + b.halfHeight;
    return b;
}

} // namespace rsface
