// The pure rules of the field's parameter sink: the screen's TARGET wording, the window's throw
// scale, the home frequency of a followed target and the motion commands the sink pushes.
#pragma once

#include "motion/MotionCommand.h"

#include <string>
#include <string_view>

namespace rsface {

/// The text with every "ZONES" turned into "TARGETS", then every remaining "ZONE" into
/// "TARGET" (the model speaks of zones; the screen shows targets). No state, any thread.
std::string targetWording(std::string_view text);

/// How much further a throw carries in a window `editorWidthPixels` wide than at the design
/// width of 870: the ratio held to 0.75..3 (0.75 for a width that is not finite).
double throwWindowScale(double editorWidthPixels) noexcept;

/// The stored "focus" of a target shown at frequencyHz while the follow analysis shifts it by
/// shiftOctaves: frequencyHz / 2^shift held to 40..12000 Hz (frequencyHz itself, held, when the
/// shift is not finite).
double homeFrequency(double frequencyHz, double shiftOctaves) noexcept;

/// Kind 1: target index thrown from frequencyHz and |gainDb| with the pointer's velocity
/// (octaves and dB per second) scaled by `windowScale` and mapped by `flingVelocity`.
MotionCommand throwCommand(int index, double frequencyHz, double gainDb, double octavesPerSecond,
                           double dbPerSecond, double windowScale) noexcept;
/// Kind 2: target index stops where it is.
MotionCommand stopCommand(int index) noexcept;
/// Kind 6: moving target index switches between attack and defend.
MotionCommand flipCommand(int index) noexcept;

} // namespace rsface
