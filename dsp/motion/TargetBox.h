// The box a target occupies on the dot field, shared by the field's hit tests and drawing and by
// the motion simulation's collisions. Pure geometry; depends on nothing else.
#pragma once

namespace rsface {

/// A target's box in field dots, in this order.
struct TargetBox
{
    double centreX;
    double centreY;
    double halfWidth;
    double halfHeight;
    double left;
    double right;
    double top;
    double bottom;
};

/// Dot column of frequencyHz on the field's axis: 76 dots per decade, 20 Hz at x 14 (floored at
/// 1 Hz). No state, any thread.
double fieldXForFrequency(double frequencyHz) noexcept;

/// Dot row of a gain of gainDb (the sign is ignored): 68/15 dots per dB up from row 164.
/// No state, any thread.
double fieldYForGain(double gainDb) noexcept;

/// Box of a target of shape 0 bell, 1 low shelf, 2 high shelf (other values clamp to 0..2),
/// at frequencyHz (floored at 1 Hz), widthOctaves wide, gainDb high (the sign is ignored).
/// No state, any thread.
TargetBox targetBox(int shape, double frequencyHz, double widthOctaves, double gainDb) noexcept;

} // namespace rsface
