// Target bell and band-pass designs of the drive chain.
#include "engine/EqBiquad.h"

#include <algorithm>
#include <cmath>

namespace ravelstrike {
namespace {
// Turns a centre, a width in octaves and, for the bell, a gain into normalised biquad
// coefficients; both designs keep no state.
constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfLn2 = 0.34657359027997264; // ln 2 / 2
} // namespace

EqBiquad designTargetEq(double centreHz, double widthOct, double gainDb, double rate) noexcept
{
    if (gainDb == 0.0)
        return {};
    // The gain at the centre is a squared, hence 40: 12 dB gives a ≈ 1.995 and a peak of ≈ 3.98.
    const double a = std::pow(10.0, gainDb / 40.0);
    // Holds w at or below 0.9π, so sin(w) stays positive for the division by sw.
    const double f = std::min(std::max(centreHz, 10.0), 0.45 * rate);
    const double w = 2.0 * kPi * f / rate;
    const double sw = std::sin(w);
    // w / sw offsets the bilinear transform's narrowing towards Nyquist; the cap of 12 keeps sinh
    // finite.
    const double alpha = sw * std::sinh(std::min(12.0, kHalfLn2 * widthOct * w / sw));
    const double norm = 1.0 + alpha / a;
    EqBiquad c;
    c.b0 = (1.0 + alpha * a) / norm;
    c.b1 = -2.0 * std::cos(w) / norm;
    c.b2 = (1.0 - alpha * a) / norm;
    c.a1 = c.b1;
    c.a2 = (1.0 - alpha / a) / norm;
    return c;
}

EqBiquad designBandPass(double centreHz, double widthOct, double rate) noexcept
{
    const double f = std::min(std::max(centreHz, 10.0), 0.45 * rate);
    const double w = 2.0 * kPi * f / rate;
    const double sw = std::sin(w);
    // The half-octave floor keeps alpha above 0; at 0, b0 and b2 would vanish and mute the band.
    const double alpha = sw * std::sinh(std::min(12.0, std::max(0.5, widthOct) * kHalfLn2 * w / sw));
    EqBiquad c;
    c.b0 = alpha / (1.0 + alpha);
    c.b1 = 0.0;
    c.b2 = -alpha / (1.0 + alpha);
    c.a1 = -2.0 * std::cos(w) / (1.0 + alpha);
    c.a2 = (1.0 - alpha) / (1.0 + alpha);
    return c;
}

} // namespace ravelstrike
