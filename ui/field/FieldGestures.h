// The field's pointer and key gestures on the target model, free of any window system: click
// counting, the drop, presses with their flips and selections, the dead zone, single and group
// drag arithmetic, the box selection, the release with its track ring and throw detection, and
// the wheel. The scene adds what needs the processor (held flags, the drop's extra gestures, dots).
#pragma once

#include "field/ZoneModel.h"
#include "field/ZoneSink.h"

#include <cstdint>

namespace rsface {

constexpr double kDotsPerOctave = 22.87827967046257; ///< the field's frequency axis
constexpr double kDotsPerDb = 4.533333333333333;     ///< the field's gain axis (68/15)

/// The press's click count from the event's own count (`eventClicks`) at `clock` seconds: a
/// count below 2 is taken as it is; a count of 2 or more that follows the previous event's count
/// by one within 0.6 s adds one to the running count; anything else starts at 1. Updates the
/// three tracking values and returns the running count (2 or more is a double click).
int countClick(int& lastEventClicks, int& clickCount, double& lastClickTime, int eventClicks,
               double clock) noexcept;

/// A press on the screen in dots, with its running click count and modifiers.
struct FieldPress
{
    double x = 0.0, y = 0.0;
    int clicks = 1;
    bool shift = false;
    bool alt = false;
};

/// Frequency in Hz of a target dropped at dot column x: the field's axis, held to 40..12000.
double dropFrequency(double x) noexcept;
/// Gain in dB of a target dropped at dot row y: attack, held to 4..30.
double dropGain(double y) noexcept;

/// A press: resets the drag and the box selection, ends the wheel gesture, then on the field
/// drops (double click on empty field), starts a box selection (single click on empty field),
/// deletes (double click on a target that is not the continuation of a drop), flips at once
/// (Alt) or grabs a target or the selection. A drag still grabbed (its release never came) is
/// released first. Returns the slot to prepare as a new target when the number of present
/// targets grew, else −1. A point that is not finite changes nothing and returns −1.
int pressField(ZoneModel& model, ZoneSink& sink, const FieldPress& press);

/// A pointer move with the button down: grows the box selection, or moves the dragged target
/// (after the 1.5-dot dead zone; Shift for one fifth as far, switched without a jump) or the
/// whole selection as one block within the field's limits, recording track samples. A point
/// that is not finite changes nothing.
void dragField(ZoneModel& model, ZoneSink& sink, double x, double y, bool shift);

/// Target j is held by the drag in progress: a drag exists, has moved (or is a drop whose
/// gestures are open, `dropOpen`) and j is its primary target or a selected present member of a
/// group drag.
bool isDragHeld(const ZoneModel& model, int j, bool dropOpen) noexcept;

/// A throw found in the track ring.
struct ThrowDetection
{
    bool found = false;
    double vx = 0.0, vy = 0.0; ///< pointer velocity, dots per second (y downwards)
};

/// The throw the drag's track ring shows at a release at `clock`: the newest sample at most
/// 0.07 s old, the oldest at most 0.1 s old, at least 0.015 s apart and faster than 45 dots/s.
ThrowDetection detectThrow(const ZoneModel::DragState& drag, double clock) noexcept;

/// A release: ends the grab (a quick click flips attack and defend, a Shift click toggles the
/// selection), throws when the pointer moved fast, and resets the drag and the box selection.
/// With `throwsBlocked` the thrown targets lose their motion flags again (the sink refused).
/// Returns the primary target of the ended drag, or −1.
int releaseField(ZoneModel& model, ZoneSink& sink, bool throwsBlocked);

/// A wheel step of `delta` (fine: Shift) at (x, y): width × 2^(3·delta), 2^(0.6·delta) fine,
/// within 0.25 (bell) or 1.0 (shelves) to 6 octaves, for the wheel's target (kept while the
/// wheel gesture lives) and, over one of several selected targets, the whole selection. True
/// when consumed (always during a drag); false with no target, a zero or non-finite delta or a
/// point that is not finite.
bool wheelField(ZoneModel& model, ZoneSink& sink, double x, double y, double delta, bool fine);

/// A key may act on the selection: some target selected, no drag, no box selection.
bool canActOnSelection(const ZoneModel& model) noexcept;
/// The first selected present target in index order, −1 none.
int firstSelected(const ZoneModel& model) noexcept;
/// Selects every present target (stamped with the clock when newly selected), deselects the rest.
void selectAllPresent(ZoneModel& model) noexcept;

} // namespace rsface
