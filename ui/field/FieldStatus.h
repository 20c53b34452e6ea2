// The per-frame rules of the field that need no framework: the target meters mapped onto 0..1,
// the drive glow's smoothing, the status line's texts, the trails, the motion engine's event
// counters and the sparks of a burst. The scene's tick applies them.
#pragma once

#include "field/DriveField.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rsface {

/// How hard a target drives, 0..1, from its residual and band levels in dB (meters of the
/// engine): 0 for a band below −80 dB or a residual at or below the low threshold, else the
/// residual's place between the thresholds (−10..−1 dB for an amp type, −18.7..−5.7 otherwise),
/// at most 1. A value that is not finite gives 0.
double driveGlow(double residualDb, double bandDb, bool ampType) noexcept;
/// A band level in dB mapped onto 0..1: −36 dB is 0, +6 dB is 1 (0 when not finite).
double bandLevel(double db) noexcept;
/// A target's amount (0..36) mapped onto 0..1 (0 when not finite).
double amountLevel(double amount) noexcept;
/// One frame of the glow's smoothing from `smoothed` toward g: 0.55 of the way up, 0.22 down,
/// snapping to 0 below 0.01 once g is 0.
double smoothGlow(double smoothed, double g) noexcept;

/// "1 TARGET SELECTED" or "n TARGETS SELECTED".
std::string selectionText(int count);
/// The frequency under dot column x as the status line says it ("20HZ" at x 14, "20KHZ" at 242).
std::string pointerFrequencyText(double x);

/// The field's frequency axis in Hz for a column of the spectrum (the inverse of fieldX).
double frequencyAtColumn(double x) noexcept;

/// Trail rules: points older than 0.8 s go from the front; with `record`, (x, y) is appended at
/// `now` when the trail is empty or its last point lies more than 0.4 dots away; at most 32
/// points are kept. Point is any record with time, x and y. Allocates only while the trail's
/// storage is still growing toward 33 points.
constexpr double kTrailSeconds = 0.8;
constexpr std::size_t kTrailPoints = 32;
template <class Point>
void recordTrail(std::vector<Point>& trail, double now, bool record, double x, double y)
{
    std::size_t old = 0;
    while (old < trail.size() && now - trail[old].time > kTrailSeconds)
        ++old;
    if (old > 0)
        trail.erase(trail.begin(), trail.begin() + static_cast<std::ptrdiff_t>(old));
    if (!record || !std::isfinite(x) || !std::isfinite(y))
        return;
    if (!trail.empty() && std::hypot(x - trail.back().x, y - trail.back().y) <= 0.4)
        return;
    if (trail.size() >= kTrailPoints)
        trail.erase(trail.begin());
    Point p {};
    p.time = now;
    p.x = x;
    p.y = y;
    trail.push_back(p);
}

/// The first event of an engine ring of 8 to take when `read` events were taken and the engine
/// has counted `counter`: read itself, or counter − 8 when more than 8 arrived since; a counter
/// behind `read` (another engine, a reset) takes none (returns counter).
std::uint32_t firstUnreadEvent(std::uint32_t read, std::uint32_t counter) noexcept;

/// The ten sparks of a burst at (x, y) dots, added while fewer than the field's cap exist.
void addBurstSparks(std::vector<FieldSpark>& sparks, double x, double y);

} // namespace rsface
