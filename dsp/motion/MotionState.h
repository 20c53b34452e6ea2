// The persistent motion record of the four targets, its one-line text form (versions 1 to 5),
// the field geometry the motion works in, and the small tables its settings are expressed in.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

/// Geometry of the spectrum field in motion units: x in octaves (log2 Hz), y in unsigned dB.
struct MotionField
{
    static constexpr double minX = 5.321928094887363;    ///< log2 40
    static constexpr double maxX = 13.550746785383243;   ///< log2 12000
    static constexpr double minY = 0.5;                  ///< dB
    static constexpr double maxY = 30.0;                 ///< dB
    static constexpr double dotsPerOctave = 22.87827967046257; ///< 76 · log10 2
    static constexpr double dotsPerDb = 68.0 / 15.0;
    /// The moves keep one dot inside the field.
    static constexpr double moveMinX = minX + 1.0 / dotsPerOctave;
    static constexpr double moveMaxX = maxX - 1.0 / dotsPerOctave;
    static constexpr double moveMinY = 49.0 / 68.0;      ///< 0.5 dB plus one dot
    static constexpr double moveMaxY = 2025.0 / 68.0;    ///< 30 dB minus one dot
    /// No target is ever faster than this, in dots per second.
    static constexpr double maxDotsPerSecond = 640.0;

    static constexpr double clampX(double x) noexcept { return x < minX ? minX : (x > maxX ? maxX : x); }
    static constexpr double clampY(double y) noexcept { return y < minY ? minY : (y > maxY ? maxY : y); }
};

/// One target's motion. The default record is the idle target, which follows its parameters.
struct MotionTarget
{
    bool active = false;      ///< the motion engine owns this target
    double x = 0.0;           ///< base position at motion time 0, octaves
    double y = 0.0;           ///< base amount at motion time 0, unsigned dB
    double vx = 0.0;          ///< velocity at motion time 0, octaves per beat
    double vy = 0.0;          ///< velocity at motion time 0, dB per beat
    std::int32_t move = 0;    ///< 0 OFF, 1 SWEEP, 2 PUMP, 3 WANDER, 4 KICK
    std::int32_t legacyRate = 4;  ///< legacy rate index 0..7, used while depth < 0
    std::int32_t legacyDepth = 1; ///< legacy depth index 0..2, used while depth < 0
    double entryX = 0.0;      ///< entry offset from the move path at motion time 0, octaves
    double entryY = 0.0;      ///< entry offset, dB
    double entryBeats = 0.0;  ///< length of the entry glide in beats; 0 for none
    double depth = -1.0;      ///< move depth 0..1; negative selects legacyDepth and legacyRate
    double rateHz = 0.4;      ///< free move rate, 0.05..20 Hz
    double noteBeats = 4.0;   ///< synced move period, 1/12..24 beats
    bool sync = true;         ///< the move runs at noteBeats instead of rateHz
    double phase = 0.0;       ///< phase of a free-rate move at motion time 0, cycles
};

/// The complete motion of the four targets against the song clock. Plain value; copy freely.
struct MotionState
{
    static constexpr int targetCount = 4;

    double originBeat = 0.0;       ///< song position (beats) of motion time 0
    double tempoBpm = 120.0;       ///< converts beats and seconds; within (1, 2000)
    bool reanchorPending = true;   ///< the next song-locked playing block moves originBeat
    std::int32_t friction = 1;     ///< 0 Sticky, 1 Floaty, 2 Forever
    std::array<MotionTarget, targetCount> targets {};
    bool paused = false;           ///< motion frozen at motion time 0
    double syncAnchorBeat = 0.0;   ///< song position from which synced and legacy moves count phase
    std::uint32_t knockedOutMask = 0; ///< bit i: target i was knocked out
    // The lock grid group: carried unchanged through copies and the text.
    bool gridOn = false;
    double gridBeats = 4.0;        ///< 0.25..64
    double gridOffsetBeats = 0.0;
    std::uint32_t gridMask = 0;
    std::array<double, targetCount> gridTimes {};

    /// Text form of the record, at the lowest version that holds every non-default group.
    /// Locale-independent; allocates (message thread).
    std::string write() const;

    /// Reads a text of version 1 to 5 into `out` and returns true; on any failure returns false
    /// and leaves `out` untouched. Out-of-range values are clamped or replaced by defaults;
    /// positions of active targets are kept on the field, velocities within the speed limit and
    /// beat values within ±1e7. Locale-independent; does not allocate.
    static bool parse(std::string_view text, MotionState& out) noexcept;

    /// Most beats any origin, anchor or grid value may lie from song position 0.
    static constexpr double beatLimit = 1.0e7;
};

/// The tables the motion settings are expressed in. Every lookup clamps its index.
struct MotionTables
{
    static constexpr int noteCount = 24;
    static constexpr int legacyRateCount = 8;

    /// Note lengths in beats, longest first: the choices of a target's note-length parameter.
    static constexpr std::array<double, noteCount> noteBeats {
        24.0, 16.0, 12.0, 32.0 / 3.0, 8.0, 6.0, 16.0 / 3.0, 4.0, 3.0, 8.0 / 3.0, 2.0, 1.5,
        4.0 / 3.0, 1.0, 0.75, 2.0 / 3.0, 0.5, 0.375, 1.0 / 3.0, 0.25, 0.1875, 1.0 / 6.0, 0.125, 1.0 / 12.0
    };
    static constexpr std::array<const char*, noteCount> noteNames {
        "4 BARS.", "4 BARS", "2 BARS.", "4 BARS T", "2 BARS", "1 BAR.", "2 BARS T", "1 BAR",
        "1/2.", "1 BAR T", "1/2", "1/4.", "1/2T", "1/4", "1/8.", "1/4T",
        "1/8", "1/16.", "1/8T", "1/16", "1/32.", "1/16T", "1/32", "1/32T"
    };
    /// Legacy rate periods in beats for indices 0..6; index 7 ("FREE") depends on the tempo.
    static constexpr std::array<double, legacyRateCount - 1> legacyRatePeriods {
        0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0
    };
    static constexpr std::array<const char*, legacyRateCount> legacyRateNames {
        "1/16", "1/8", "1/4", "1/2", "1 BAR", "2 BARS", "4 BARS", "FREE"
    };

    /// Length in beats of note index i (clamped to 0..23).
    static double noteLengthBeats(int i) noexcept;
    /// Name of note index i (clamped to 0..23).
    static const char* noteName(int i) noexcept;
    /// Name of legacy rate index i (clamped to 0..7).
    static const char* legacyRateName(int i) noexcept;
};
