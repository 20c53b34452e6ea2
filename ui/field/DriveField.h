// The spectrum field's drawing: the grid lit by the input spectrum, the frequency lines, hints,
// trails, the targets with their follow dots and particles, ripples, pulses and selection, drawn
// into the dot raster once per frame. Plain C++ (no framework), message thread only.
#pragma once

#include "screen/FieldScene.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vantle {
class ScreenRaster;
struct ScreenState;
struct ScreenScheme;
struct ScreenTarget;
} // namespace vantle

namespace rsface {

/// The band word of a frequency in Hz: "SUBS" below 70, "THUMP" below 150, "BASS" below 300,
/// "BODY" below 700, "MIDS" below 1500, "BITE" below 4000, "EDGE" below 8000, else "AIR".
const char* bandName(double frequencyHz) noexcept;

/// A frequency as the screen writes it: "440" below 1000 Hz (rounded), "1.5K" below 10 kHz,
/// "12K" above. A value that is not finite reads as 0.
std::string frequencyText(double frequencyHz);

/// A target's caption, e.g. "DEFEND 1.0KHZ 12DB 1.5OCT" (DEFEND for a negative gain, else
/// ATTACK; the gain rounded to whole dB, the width to a tenth of an octave). At most 63 bytes.
std::string zoneCaption(double frequencyHz, double widthOctaves, double gainDb);

/// Colour shifted toward red by heat (clamped to 0..1): red × (1 + heat/4) (at most 1), green and
/// blue × (1 − heat/4). rgb and out hold three floats and may be the same.
void heatColour(const float* rgb, double heat, float* out) noexcept;

/// The defend look's answer to a hit t seconds ago: a ring shrinking from 5 dots for 0.15 s, then
/// the outline 1.5 times brighter until 0.21 s, easing back to normal by 0.46 s.
struct DefendEnvelope
{
    double ringRadius = -1.0; ///< dots; below 0: no ring
    double ringLevel = 0.0;
    double brightness = 1.0;  ///< factor on the outline level
    double fillBoost = 0.0;   ///< added to the fill level
};

/// The envelope at t seconds after a hit of strength (0..1); before the hit or from 0.46 s on, the rest values.
DefendEnvelope defendEnvelope(double t, double strength) noexcept;

/// The field's copy of one follow-analysis track.
struct FieldDot
{
    std::uint32_t id = 0;          ///< 0: none
    double frequencyHz = 1000.0;
    double width = 1.8;            ///< track width, also the dot's height on the gain axis (dB)
    double level = 0.0;            ///< 0..1
    double presence = 0.0;         ///< 0..1
    double attack = 0.0;           ///< 0..1, how percussive the track is
    std::uint32_t onsetCount = 0;  ///< advances by one per onset of the track
    double onsetStrength = 0.5;    ///< strength of the last onset, 0..1
};

/// Per-target animation state, kept from frame to frame while the target exists.
struct TargetLook
{
    double activity = 0.0;        ///< eased sound activity, 0..1
    double phase = 0.0;           ///< bob and wobble phase, radians
    double kickTime = -1e9;       ///< field clock of the last attack onset
    double kickStrength = 0.0;
    double kick = 0.0;            ///< current upward kick, dots
    double pressure = 0.0;        ///< eased band pressure of a defend target
    double pressureShown = 0.0;   ///< pressure as drawn (0 while the target is off)
    double wobbleX = 0.0, wobbleY = 0.0; ///< drawing offset, dots
    double scale = 1.0;           ///< size factor of the drawn box
    double pulse = 0.0;           ///< brightness pulse
    std::uint32_t prevTargetOnsets = 0; ///< last seen onset counter of the target
    std::uint32_t lastDotId = 0;  ///< dot whose onsets are being counted
    std::uint32_t lastDotOnsets = 0;    ///< last seen onset counter of that dot
    std::uint32_t dotId = 0;      ///< dot the target is bound to as drawn
    double lockTime = -1e9;       ///< field clock when dotId last changed to a new dot
    bool initialised = false;     ///< set on the first frame the target is present
    double hitTime = -1e9;        ///< field clock of the last defend onset
    double hitStrength = 0.0;     ///< 0.2..1
    double eqFade = 0.0;          ///< 0..1, follows the target's EQ flag
    double glowFade = 0.0;        ///< 0..1, follows the target's drive glow
};

/// A lightning stroke of an attack onset; shown for 40 ms.
struct FieldEvent
{
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0; ///< dots; (x1, y1) is where the particles start
    float life = 0;
    std::int32_t target = 0;
    bool attack = true;
    float strength = 0;            ///< min(|gain| / 30, 1)
    std::int32_t kind = 0;         ///< 0/1 own onset of an attack/defend target, 2/3 onset of its bound dot
    std::uint32_t dotId = 0;
    double time = 0;               ///< field clock
    float size = 0;                ///< 0.2..1
};

/// A growing disk; about 0.24 s.
struct FieldBlob
{
    float x = 0, y = 0, radius = 0, targetRadius = 0, life = 0;
    std::int32_t kind = 1; ///< 1 attack, 2 defend
};

/// A fading circle; 4 s.
struct FieldRing
{
    float x = 0, y = 0, radius = 0, life = 0;
};

/// A falling spark; about 0.38 s or until it leaves the field's rows.
struct FieldSpark
{
    float x = 0, y = 0, vx = 0, vy = 0, life = 0;
    std::int32_t kind = 1; ///< 1 attack, 2 defend
};

/// A point in dots.
struct FieldPoint
{
    double x = 0.0, y = 0.0;
};

/// The field drawing. The scene fills the public inputs before every frame (the follow dots, the
/// per-target onset counters and flags); render draws from them and the frame state, and keeps
/// the animation state (looks, particles, clock). Message thread only.
class DriveField final : public FieldScene
{
public:
    static constexpr std::size_t kMaxEvents = 48;
    static constexpr std::size_t kMaxBlobs = 24;
    static constexpr std::size_t kMaxRings = 60;
    static constexpr std::size_t kMaxSparks = 300;

    bool followOn = false;     ///< the follow switch is on
    bool soundPresent = false; ///< the machine is on and its input is above the noise floor
    std::array<FieldDot, 4> dots {};
    std::int32_t dotCount = 0; ///< valid dots, 0..4
    std::array<std::uint32_t, 4> targetOnsetCount {};  ///< onset counter of each target
    std::array<double, 4> targetOnsetStrength {};      ///< strength of each target's last onset
    std::array<std::uint32_t, 4> targetDotId {};       ///< dot target i is bound to, 0 none
    std::array<bool, 4> following {};  ///< target i is bound to a dot and follows it
    std::uint32_t hoveredDotId = 0;     ///< dot nearest the pointer, 0 none
    std::uint32_t dragDotId = 0;        ///< dot nearest the dragged target, 0 none
    std::array<bool, 4> eqOn {};        ///< target present with its EQ and on switches on
    std::array<bool, 4> targetOff {};   ///< the target is switched off
    std::vector<FieldEvent> events;     ///< at most kMaxEvents
    std::vector<FieldBlob> blobs;       ///< at most kMaxBlobs
    std::vector<FieldRing> rings;       ///< at most kMaxRings
    std::vector<FieldSpark> sparks;     ///< at most kMaxSparks
    std::array<TargetLook, 4> looks {};
    double followFade = 0.0;            ///< 0..1 visibility of the dots
    double clock = 0.0;                 ///< field clock, seconds; advances by the clamped frame delta

    /// Reserves the particle vectors at their caps, so that no frame allocates.
    DriveField();

    /// One frame of the field into raster (clip rows 21..168, left as they are) from state, in
    /// the colours mixed from scheme. Allocates nothing.
    void render(vantle::ScreenRaster& raster, const vantle::ScreenState& state,
                const vantle::ScreenScheme& scheme) override;

    /// Drops every particle (keeping the storage) and returns the looks to their first values.
    void reset() override;

    /// Ellipse outline into the raster being rendered (the raster's own ellipse rule); colour of
    /// three floats or null (max rule). Only during render.
    void drawEllipse(double cx, double cy, double rx, double ry, float level, const float* colour) noexcept;

    /// Field position of a follow dot: x of its frequency, y of its width on the gain axis.
    static FieldPoint targetToDot(const FieldDot& dot) noexcept;

    /// The targets, dots and particles of one frame (render's step 6): advances the clock and the
    /// animation by the frame delta and draws. Only during render.
    void drawScene(const vantle::ScreenState& state, const vantle::ScreenScheme& scheme);

    /// The particle burst of one stroke from its end point (x1, y1): a blob, a ring and shake for
    /// a bound attack onset (kind 2), sparks; each kind only while below its cap. The ring's shake
    /// and the sparks' noise go to the raster of the last render (none before the first render).
    void spawnParticles(const FieldEvent& event) noexcept;

    /// Stamps event with the clock and zero life, keeps it (while below the cap) and spawns its particles.
    void addEvent(FieldEvent event) noexcept;

private:
    void drawGrid(const vantle::ScreenState& state) noexcept;
    void drawHints(const vantle::ScreenState& state);
    void drawTrails(const vantle::ScreenState& state) noexcept;
    void drawRipples(const vantle::ScreenState& state) noexcept;
    void drawPulses(const vantle::ScreenState& state) noexcept;
    void drawSelection(const vantle::ScreenState& state) noexcept;
    void drawMarquee(const vantle::ScreenState& state) noexcept;
    void drawPointer(const vantle::ScreenState& state) noexcept;

    void drawDots(const vantle::ScreenState& state) noexcept;
    void drawTarget(int i, const vantle::ScreenState& state, double dt);
    void drawStrokes() noexcept;
    void drawBlobs(double n) noexcept;
    void drawSparks(double n) noexcept;
    const FieldDot* findDot(std::uint32_t id) const noexcept;

    vantle::ScreenRaster* raster = nullptr; ///< the raster of the last render (its noise and shake)
    float attackColour[3] {};
    float defendColour[3] {};
    const float* phosphor = nullptr;        ///< the last render's scheme (the schemes are constants)
};

/// True when the frame state's target can be drawn: present, finite, gain within ±30 dB and not
/// 0, a positive width.
bool isDrawableTarget(const vantle::ScreenTarget& target) noexcept;

} // namespace rsface
