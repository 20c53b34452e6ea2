// The per-tick snapshot of the machine that every screen layer draws from: the editor fills it
// from the host, the scene completes its field part, the chrome and the field read it. Plain
// values only (no framework types), so the drawing code builds and is tested without JUCE.
#pragma once

#include "screen/ScreenPage.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vantle {

/// An extra header item of the scene: a text item (icon 0) or one of the header icons 1..3.
struct ScreenSceneItem
{
    std::string label;
    bool active = false;
    std::uint32_t icon = 0;
};

/// One target as the field draws it; positions as the target model holds them.
struct ScreenTarget
{
    bool present = false;       ///< the slot holds a target (gain ≠ 0)
    int shape = 0;              ///< 0 bell, 1 low shelf, 2 high shelf
    double frequencyHz = 1000.0;
    double widthOctaves = 1.5;
    double gainDb = 0.0;        ///< > 0 attack, < 0 defend
    double driveGlow = 0.0;     ///< 0..1, how hard the target drives (smoothed)
    double bandLevel = 0.0;     ///< 0..1, the level in the target's band
    double amount = 0.0;        ///< 0..1, the target's processing amount
};

/// A drop pulse of the field: sparks from (x, y) for a second after startTime (editor seconds).
struct ScreenPulse
{
    double startTime = -1e9;
    double x = 0.0, y = 0.0; ///< dots
    bool attack = true;      ///< attack colour, else defend colour
};

/// The recent path of one target, oldest point first.
struct ScreenTrail
{
    static constexpr int kMaxPoints = 32;
    std::int32_t count = 0;              ///< valid points, 0..32
    std::array<float, kMaxPoints> x {};  ///< dots
    std::array<float, kMaxPoints> y {};  ///< dots
    std::array<float, kMaxPoints> age {}; ///< seconds since the point was recorded
    bool attack = false;
};

/// A collision ripple of the field, drawn for 0.35 s after startTime (editor seconds).
struct ScreenRipple
{
    double startTime = -1e9;
    double x = 0.0, y = 0.0; ///< dots
    float strength = 1.0f;
};

/// A point where the field flickers for 0.24 s after startTime (editor seconds).
struct ScreenBurst
{
    double startTime = -1e9;
    double x = 0.0, y = 0.0; ///< dots
};

/// The frame state. A fresh record holds the defaults; the editor starts every tick from one.
/// Copies are made member by member. Message thread only.
struct ScreenState
{
    std::uint32_t schemeIndex = 0;    ///< colour scheme; 12 or more is used as 0
    double sampleRate = 48000.0;      ///< the host's sample rate, Hz
    double frameDelta = 1.0 / 30.0;   ///< seconds since the previous tick, 0..0.25
    bool bypassed = false;            ///< power off: the screen is dimmed
    std::string missionTitle = "NEW"; ///< mission name for the header
    bool missionUnnamed = true;       ///< the host reports no mission name: drawn dimmer
    std::string typeName = "WARM";    ///< current type name, padded to the longest type name
    std::vector<ScreenSceneItem> sceneItems; ///< the scene's extra header items
    std::int32_t hoverHeaderCode = 0; ///< header item under the pointer; 0 while a page is open
    ScreenPage page;                  ///< copy of the editor's open page (closed by default)
    std::array<ScreenTarget, 4> targets {};
    std::int32_t draggedTarget = -1;  ///< −1 none
    std::int32_t hoveredTarget = -1;  ///< −1 none
    std::array<float, 15> spectrumColumns {}; ///< 0..1; column j at dot x 20 + 16j
    bool pointerInField = false;      ///< the pointer hovers the field
    double pointerX = 0.0, pointerY = 0.0; ///< pointer position in dots
    std::string statusText;           ///< the status line; empty: none
    bool statusBright = false;        ///< the editor's own message: drawn brighter
    bool statusDim = false;           ///< a quiet hint: drawn dimmer
    bool showHints = true;            ///< the field shows its first-use hints
    std::array<ScreenPulse, 4> pulses {};
    std::array<bool, 4> selected {};  ///< target i is selected and present
    std::array<double, 4> selectedAt { -1e9, -1e9, -1e9, -1e9 }; ///< editor seconds of the selection
    bool marqueeActive = false;       ///< a box selection is being dragged
    double marqueeLeft = 0.0, marqueeTop = 0.0, marqueeRight = 0.0, marqueeBottom = 0.0; ///< dots
    std::array<ScreenTrail, 4> trails {};
    std::array<ScreenRipple, 6> ripples {};
    std::uint32_t frameCounter = 0;   ///< the editor's tick counter
    double now = 0.0;                 ///< the editor clock, seconds
    bool segmentFont = false;         ///< face option: normal text in the segment font
    bool haloText = false;            ///< face option: chrome text gets the halo pass
    double typeChangeAge = -1.0;      ///< seconds since the type changed; −1 once 2 s have passed
    bool typeChangeEffect = false;    ///< face option: glitch and fading name after a type change
    bool settingsInHeader = false;    ///< face option: the settings gear sits in the header
    bool zoomed = false;              ///< the editor shows the screen zoomed
    bool pauseControl = false;        ///< the scene has motion controls: the pause control is drawn
    bool motionPaused = false;        ///< motion is paused: the play sign is drawn
    bool settingsInFooter = false;    ///< the opposite of settingsInHeader
    std::int32_t hoverChromeCode = 0; ///< 1 gear, 2 pause, 3 undo, 4 redo; 0 while a page is open
    bool undoAvailable = false;       ///< the host has an undo history: the buttons are drawn
    bool canUndo = false;             ///< there is a step to undo
    bool canRedo = false;             ///< there is a step to redo
    std::int32_t pressedChromeCode = 0; ///< 3 or 4 for 180 ms after undo or redo was clicked
    std::array<ScreenBurst, 4> glitchBursts {};
};

} // namespace vantle
