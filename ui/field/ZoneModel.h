// The user-facing state of the four targets on the spectrum field (positions as the parameters
// and the motion engine give them, the selection, the gestures in progress) and the operations
// that change it. It owns no parameters: every target change goes out through a ZoneSink.
#pragma once

#include "field/ZoneSink.h"

#include <array>
#include <cstdint>

namespace rsface {

/// The field's extent in screen dots, bounds included.
constexpr double kFieldLeft = 12.0;
constexpr double kFieldRight = 244.0;
constexpr double kFieldTop = 22.0;
constexpr double kFieldBottom = 166.0;

/// True when (x, y) in screen dots lies on the field (bounds included); false for a point that
/// is not finite. No state, any thread.
bool isOnField(double x, double y) noexcept;

/// One target's position and shape.
struct ZoneTarget
{
    double frequencyHz = 1000.0; ///< centre, Hz
    double widthOctaves = 1.5;   ///< octaves
    double gainDb = 0.0;         ///< 0 the slot is free, > 0 attack, < 0 defend
    int shape = 0;               ///< 0 bell, 1 low shelf, 2 high shelf

    /// The slot holds a target (gain not 0).
    bool isPresent() const noexcept { return gainDb != 0.0; }
};

/// A throw's velocity as the motion engine takes it.
struct FlingVelocity
{
    double octavesPerSecond = 0.0;
    double dbPerSecond = 0.0;
};

/// The velocity (octavesPerSecond, dbPerSecond) mapped onto the speed of a throw, in the same
/// direction: the speed in dots per second s becomes 0.3·s up to 400 and 120·(s/400)^1.8 above,
/// at most 640. A zero or non-finite velocity gives (0, 0). No state, any thread.
FlingVelocity flingVelocity(double octavesPerSecond, double dbPerSecond) noexcept;

/// The four targets of the field with their selection and gesture state. Message thread only.
/// Every per-target array has entries 0..3; fields are public because the scene's gestures, tick
/// and drawing read and write them directly.
class ZoneModel
{
public:
    static constexpr int kZones = 4;

    /// Press and drag state; reset as a whole (`drag = {}`) at every press and every release.
    struct DragState
    {
        int index = -1;                   ///< primary dragged target, −1 none
        int pressed = 0;                  ///< 1 while a press on a target is in progress
        int phase = 0;                    ///< 0 pressed, not yet moved; 1 moving
        double anchorX = 0.0, anchorY = 0.0; ///< point movement is measured from, dots
        double lastX = 0.0, lastY = 0.0;  ///< last pointer point, dots
        double pressTime = 0.0;           ///< clock at the press, s
        ZoneTarget origin;                ///< primary target's effective position at the anchor
        ZoneTarget current;               ///< primary target's position now
        bool fine = false;                ///< Shift: fine movement
        bool grabbed = false;             ///< zoneGrabbed was sent; zoneReleased is due
        bool group = false;               ///< the selection moves with the primary target
        bool shiftPress = false;          ///< Shift press without a group: release toggles selection
        bool noClickToggle = false;       ///< a short click must not flip attack and defend
        std::array<ZoneTarget, kZones> groupStart {}; ///< effective positions at the anchor
        std::array<double, 16> trackX {}, trackY {}, trackTime {}; ///< primary's dots and clock
        int trackCount = 0;               ///< samples written; the next goes to trackCount mod 16
    };

    /// Box selection in progress.
    struct Marquee
    {
        bool active = false;
        bool additive = false;            ///< Shift: targets selected at the start stay selected
        double x0 = 0.0, y0 = 0.0;        ///< start corner, dots
        double x1 = 0.0, y1 = 0.0;        ///< current corner, dots
        std::array<bool, kZones> wasSelected {};
    };

    /// Wheel gesture in progress.
    struct WheelGesture
    {
        int index = -1;                   ///< target under the wheel, −1 none
        bool group = false;               ///< the whole selection changes width
        std::array<bool, kZones> grabbed {}; ///< zoneGrabbed sent, zoneReleased due
    };

    /// Result of a hit test.
    struct Hit
    {
        int index = -1;
        bool found = false;
    };

    std::array<bool, kZones> moving {};     ///< the motion engine moves the target
    std::array<bool, kZones> trailing {};   ///< the engine's second motion flag; a trail is recorded
    std::array<bool, kZones> live {};       ///< liveTarget holds the engine's live position
    std::array<ZoneTarget, kZones> liveTarget {}; ///< live position of a moving target
    double throwVelocityX = 0.0;            ///< pointer velocity of the last throw, dots/s
    double throwVelocityY = 0.0;
    std::uint32_t throwMask = 0;            ///< bit i: the last release threw target i
    std::array<ZoneTarget, kZones> target {}; ///< position as the parameters give it
    double sampleRate = 48000.0;            ///< the processor's rate as last read, Hz
    std::array<bool, kZones> selected {};   ///< meaningful only while the target is present
    std::array<double, kZones> selectedAt { -1e9, -1e9, -1e9, -1e9 }; ///< clock when selected, s
    double clock = 0.0;                     ///< editor time of the current mouse event, s
    DragState drag;
    Marquee marquee;
    WheelGesture wheel;
    int lastDropIndex = -1;                 ///< slot filled by the last drop, −1 none
    int lastDropClicks = 0;                 ///< click count of that drop

    /// Target i's effective position: the live one while it moves with a live position, else the
    /// parameter-side one. i must be 0..3.
    ZoneTarget& effective(int i) noexcept;
    const ZoneTarget& effective(int i) const noexcept;

    /// Number of targets that are selected and present.
    int selectedCount() const noexcept;
    /// i is 0..3, selected and present.
    bool isSelected(int i) const noexcept;

    /// zoneStopped(i), then i loses its three motion flags. Nothing for i outside 0..3.
    void stopZone(int i, ZoneSink& sink);
    /// Deletes target i in one gesture (stopping it first when it moves) and deselects it.
    /// Nothing for i outside 0..3.
    void deleteZone(int i, ZoneSink& sink);
    /// Deletes every selected present target in one gesture each (grabbed for all, stopped for
    /// the moving ones, moved to gain 0 for all, released for all, in index order), then clears
    /// the selection. Returns how many were deleted; with none, sends nothing.
    int deleteSelected(ZoneSink& sink);

    /// The present target whose parameter-side box, grown by 2 dots on every side, holds (x, y)
    /// and whose centre is nearest in box-normalised distance (a tie goes to the lower index).
    /// A point off the field or not finite hits nothing.
    Hit hitTest(double x, double y) const noexcept;

    /// Flips attack and defend of the present targets among the first count entries of indices
    /// (entries outside 0..3 and repeats are skipped), each in one gesture, and reports the
    /// result: "ATTACK"/"DEFEND" for count < 2, else "ZONES: ATTACK"/"ZONES: DEFEND" (DEFEND when
    /// any listed target ends defend).
    void toggleAttackDefend(const int* indices, int count, ZoneSink& sink);

    /// Starts a press on target i at (x, y) dots: anchor, last point, press time (the clock),
    /// origin and current, the Shift state and every target's group start. The rest of the drag
    /// state is left as it is (the press resets it first). Nothing for i outside 0..3.
    void beginDrag(int i, double x, double y, bool fine);

    /// Ends the drag for target i: the primary target, or a selected present member of a group
    /// drag. i is deselected and released when the drag had grabbed; a group's primary role
    /// passes to the next selected present target, and a drag left without targets is reset.
    /// False (nothing changes) when there is no drag or i takes no part in it.
    bool releaseDrag(int i, ZoneSink& sink);

    /// Releases every target the wheel gesture grabbed and ends the gesture.
    void endWheelGesture(ZoneSink& sink);

private:
    static bool isIndex(int i) noexcept { return i >= 0 && i < kZones; }
};

} // namespace rsface
