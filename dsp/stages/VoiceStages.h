// The voice stage set: for each of the first nine types a gentle stage (character GENTLE) and a
// brutal one (any other character), and the voice lane's one-pole tone coefficient.
#pragma once

#include "stages/Stage.h"

#include <memory>

namespace ravelstrike {

/// The stage of voice 0..8 (numbered like the types "Warm" .. "Octave") at a character: 0 the
/// gentle stage, any other value the brutal one; voice 4 ("Fold"), negative voices and voices
/// above 8 give the identity stage "voice". Settings are written here; the caller prepares and
/// characterises it. Allocates: preparation time only.
std::unique_ptr<kerv::vesk::Stage> makeVoiceStage(int voice, int character);

/// t/(t + 1) with t = tan(π·min(frequency, 0.45·rate)/rate): the coefficient of the voice lane's
/// one-pole tone filter; frequency ≥ 0 Hz, rate > 0 Hz.
double toneCoefficient(double frequency, double rate) noexcept;

} // namespace ravelstrike
