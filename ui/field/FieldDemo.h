// The arithmetic of the demo's target verbs (the fling's pointer path, the raise's ease, the
// throw's flight, a move's default rate) and the tutorial's anchors on the field, free of any
// window system so that every rule is testable on the model alone.
#pragma once

#include "field/ZoneModel.h"
#include "guide/AnchorRect.h"

#include <string_view>
#include <vector>

namespace rsface {

/// The target a verb names in args[0]: the value truncated when 0 ≤ args[0] < 4, else −1 (also
/// for a missing or non-finite argument). No state, any thread.
int demoTargetIndex(const std::vector<double>& args) noexcept;

/// Seconds of pointer travel after `elapsed` seconds of a fling lasting `duration`: a short
/// acceleration over a = min(duration / 3, 0.05), then constant speed (elapsed − a/2). 0 for a
/// duration or elapsed time that is not positive. No state, any thread.
double flingTravel(double duration, double elapsed) noexcept;

/// An amount in dB that a demo verb may write for a target it keeps: the sign of `gainDb` (of
/// `fallbackSign` when gainDb is 0) with the magnitude held to 0.5..30, the amounts a target has
/// on the field, so that no write empties the slot on the way through 0. No state, any thread.
double keptGain(double gainDb, double fallbackSign) noexcept;

/// The raise's amount at progress 0..1 (clamped) from `startDb` to `endDb` with a smoothstep
/// ease, held to ±30 dB; for a present start (not 0) the amount is kept (`keptGain`, the end's
/// sign at 0), so that crossing zero steps from −0.5 to +0.5 dB. No state, any thread.
double raiseGain(double startDb, double endDb, double progress) noexcept;

/// Where a throw has flown after `travelSeconds` from startHz and startDb at vx octaves and vy
/// dB per second: the frequency held to 40..12000 Hz, the magnitude to 0.5..30 dB with the sign
/// of the start (attack for a start of 0).
ZoneTarget throwPoint(const ZoneTarget& start, double vx, double vy, double travelSeconds) noexcept;

/// The legacy rate a move starts at when the script names none: PUMP (2) "1/4", WANDER (3)
/// "2 BARS", KICK (4) "1/8", any other "1 BAR".
int defaultLegacyRate(int move) noexcept;

/// The tutorial's rectangles on the field for `name`, in screen dots (space 0), elliptic, with the
/// default margin: "all" one box per present target; "attack" and "defend" a square around the
/// first selected present target of that kind, else the first present one of that kind, else the
/// first present target; "object" the first present moving target, else the first present
/// selected one, else the first present one. Empty with no present target and for other names.
/// Boxes are those of the parameter-side records.
std::vector<vantle::AnchorRect> fieldAnchor(const ZoneModel& model, std::string_view name);

} // namespace rsface
