// Small per-sample helpers shared by the stages and lanes: one-pole coefficients, the flush of
// tiny recursive values, the biquad step and the attack/release envelope follower.
#pragma once

#include <cmath>

namespace kerv::vesk::dsp {

inline constexpr double kPi = 3.14159265358979323846;

/// Per-sample glide coefficient for a time constant in ms at a rate in Hz.
inline double timeCoefficient(double ms, double rate) noexcept
{
    return 1.0 - std::exp(-1.0 / (0.001 * ms * rate));
}

/// One-pole low-pass coefficient for a corner in Hz at a rate in Hz (no clamp).
inline double onePoleCoefficient(double hz, double rate) noexcept
{
    return 1.0 - std::exp(-2.0 * kPi * hz / rate);
}

/// The floor below which the stages', lanes' and chain's recursive states are stored as 0.
inline constexpr double kStateFloor = 1e-25;

/// 0 for magnitudes below the floor (kStateFloor, or the one a filter names, such as the dry
/// allpasses' 1e-30), so recursive state never decays into denormals; NaN passes.
inline double flushed(double v, double floor = kStateFloor) noexcept
{
    return std::fabs(v) < floor ? 0.0 : v;
}

/// One direct-form-I biquad step, the one scalar form of every biquad here: any coefficient record
/// with b0, b1, b2, a1, a2 and any memory with x1, x2, y1, y2; y = (b0·x − a1·y1) + ((b1·x1 + b2·x2)
/// − a2·y2), grouped so that the new input and the last output are two operations from the result
/// (a cascade's sections wait on each other less). The stored y1 is flushed below `floor` (0 keeps
/// it as it is); returns y.
template <class Coefficients, class Memory>
inline double biquadStep(const Coefficients& c, Memory& m, double x, double floor = kStateFloor) noexcept
{
    const double y = (c.b0 * x - c.a1 * m.y1) + ((c.b1 * m.x1 + c.b2 * m.x2) - c.a2 * m.y2);
    m.x2 = m.x1;
    m.x1 = x;
    m.y2 = m.y1;
    m.y1 = floor > 0.0 ? flushed(y, floor) : y;
    return y;
}

/// One step of an envelope follower: attack coefficient when rising, release when falling; flushed.
inline void follow(double& envelope, double v, double attack, double release) noexcept
{
    envelope = flushed(envelope + (v - envelope) * (v > envelope ? attack : release));
}

} // namespace kerv::vesk::dsp
