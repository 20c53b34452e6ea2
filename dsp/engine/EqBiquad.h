// The drive chain's biquad: normalised coefficients, a direct-form-I state per channel, and the
// target designs (peaking bell in octaves, constant-peak band-pass).
#pragma once

#include "stages/DspMath.h"

#include <cstddef>

namespace ravelstrike {

/// Five coefficients with a0 normalised to 1. The default is the identity.
struct EqBiquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    /// True for exactly {1, 0, 0, 0, 0}.
    bool isIdentity() const noexcept
    {
        return b0 == 1.0 && b1 == 0.0 && b2 == 0.0 && a1 == 0.0 && a2 == 0.0;
    }
};

/// Direct-form-I memory of one biquad on one channel.
struct BiquadState
{
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};

/// Direct-form-I memories of one biquad on both channels side by side ([channel] in each), laid
/// out for two-lane steps.
struct BiquadStatePair
{
    alignas(16) double x1[2] {};
    alignas(16) double x2[2] {};
    alignas(16) double y1[2] {};
    alignas(16) double y2[2] {};
};

/// One direct-form-I step; the stored y1 is flushed to 0 below 1e-25, the returned y is not.
inline double biquadProcess(const EqBiquad& c, BiquadState& s, double x) noexcept
{
    return kerv::vesk::dsp::biquadStep(c, s, x);
}

/// One direct-form-I step without flushing (the main path's emphasis and defend filters).
inline double biquadProcessUnflushed(const EqBiquad& c, BiquadState& s, double x) noexcept
{
    return kerv::vesk::dsp::biquadStep(c, s, x, 0.0);
}

/// A section left out of a cascade (the identity) whose memory follows the signal, x1 = y1 = x,
/// so that a section that starts later begins from the recent past; returns x.
inline double biquadFollow(BiquadState& s, double x) noexcept
{
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = x;
    return x;
}

/// The unflushed step (or, for an identity, the following memory) of channel c (0 or 1) of side-by-
/// side memories: the scalar form of the two-lane pair steps.
inline double pairChannelStep(const EqBiquad& f, BiquadStatePair& m, std::size_t c, double x, bool identity) noexcept
{
    BiquadState s { m.x1[c], m.x2[c], m.y1[c], m.y2[c] };
    const double y = identity ? biquadFollow(s, x) : biquadProcessUnflushed(f, s, x);
    m.x1[c] = s.x1;
    m.x2[c] = s.x2;
    m.y1[c] = s.y1;
    m.y2[c] = s.y2;
    return y;
}

/// The exact inverse of c as a biquad of its own, for a c whose b0 is not 0: numerator and
/// denominator swapped and divided by b0 once, so that every step multiplies by the kept 1/b0
/// (within a few ULP of dividing by b0 per step).
inline EqBiquad inverseOf(const EqBiquad& c) noexcept
{
    const double r = 1.0 / c.b0;
    return { r, c.a1 * r, c.a2 * r, c.b1 * r, c.b2 * r };
}

/// Peaking bell of `gainDb` at `centreHz` (clamped to 10 Hz..0.45·rate), `widthOct` octaves wide;
/// 0 dB gives the exact identity.
EqBiquad designTargetEq(double centreHz, double widthOct, double gainDb, double rate) noexcept;

/// Band-pass of 0 dB at `centreHz` (clamped as above); widths below half an octave count as half.
EqBiquad designBandPass(double centreHz, double widthOct, double rate) noexcept;

} // namespace ravelstrike
