// The records the machine hands the front end through its host interface: its description and
// face, the spectrum view over the scope feed, the mission list entries, the demo script and the
// tutorial steps. Plain values (the spectrum view points at the processor's own atomics).
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace vantle {

/// The machine's static description.
struct MachineInfo
{
    const char* productName = "";           ///< product name; also the tutorial marker's name
    const char* appName = "";               ///< application name the editor's settings file takes
    std::int32_t defaultScheme = 0;         ///< screen scheme while the settings file holds none
    std::array<float, 3> phosphor {};       ///< RGB 0..1 of the default scheme's phosphor
    const char* mainKnobLabel = "";         ///< label of the main wheel, upper case
};

/// One overlay picture of the face: a named embedded image (null for none) at a rectangle in
/// face units of the 870-unit face.
struct FaceSprite
{
    const char* image = nullptr;
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
};

/// The machine's static face description, in face units.
struct FaceLayout
{
    static constexpr int spriteCount = 69;

    std::array<const char*, 4> caseImages {};  ///< on 2x, on 1x, off 2x, off 1x
    std::array<FaceSprite, spriteCount> sprites {}; ///< indexed by the face state the editor defines
    std::array<float, 4> eqButtonArea {};      ///< x, y, w, h; all zero: no EQ button
    std::array<float, 4> followButtonArea {};  ///< x, y, w, h; all zero: no follow button
    std::int32_t frameMs = 0;                  ///< press animation frame length, ms
    std::int32_t burstHoldMs = 0;              ///< burst held at its peak, ms
    std::int32_t burstFadeMs = 0;              ///< burst fade after the hold, ms
    float burstPeak = 0.0f;                    ///< burst strength at full
};

/// An inset picture on the face; all zero (no image) when the machine has none.
struct FaceInsetImage
{
    const char* image = nullptr;
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
};

/// Where the front end reads the scope feed: pointers at the processor's atomics, which the audio
/// thread writes. A reader loads each value (relaxed); it never reads them as plain values.
struct SpectrumView
{
    const std::atomic<float>* ring = nullptr;               ///< mono pre-drive samples
    std::int32_t ringSize = 0;                              ///< length of the ring
    const std::atomic<std::int32_t>* writeIndex = nullptr;  ///< ring position written next
    const std::atomic<std::uint32_t>* written = nullptr;    ///< samples written, wrapping
    const std::atomic<float>* residualDb = nullptr;         ///< targetCount residual levels, dB
    const std::atomic<float>* bandLevelDb = nullptr;        ///< targetCount band levels, dB
    const std::atomic<float>* targetAmountDb = nullptr;     ///< targetCount level excesses, dB
    std::int32_t targetCount = 0;
};

/// One entry of the mission list.
struct MissionEntry
{
    juce::String name;   ///< built-in: its name; user: the file's base name
    juce::String label;  ///< display label, upper case
    bool isUser = false; ///< a user mission file
    juce::String path;   ///< full path of a user mission file; empty for a built-in one
    std::int32_t program = 0; ///< program 1..15 of a built-in mission; 0 for a user mission
};

/// One timed action of the demo script.
struct DemoAction
{
    double time = 0.0;         ///< script time in seconds when it begins
    std::string verb;          ///< lower-case verb
    std::vector<double> args;  ///< numeric arguments; missing trailing ones take the verb's defaults
    std::string text;          ///< text argument (menu path, type name, key name)
};

/// One step of the demo script.
struct DemoStep
{
    double start = 0.0;               ///< script time in seconds when the step becomes current
    std::string caption;              ///< upper case; empty for none
    std::vector<DemoAction> actions;  ///< in script time, not offsets from `start`
    std::string placement;            ///< "top", "bottom", "bottom-right", "left" or "right"
};

/// The demo script; no steps means the machine has no demo.
struct DemoScript
{
    std::vector<DemoStep> steps;
    std::string endTitle;  ///< title of the end screen
    std::string endText;   ///< text of the end screen
};

/// One tutorial step.
struct TutorialStep
{
    std::string title;                 ///< caption title, UTF-8
    std::string text;                  ///< body text, typed out
    std::vector<std::string> anchors;  ///< anchor names highlighted together
    std::int32_t anchorShape = 0;      ///< 0 as resolved, 1 all rectangles, 2 all ellipses
    bool restoreFollow = false;        ///< leaving puts "follow" back to its value at the start
    std::string leaveMessage;          ///< flash when leaving switched follow off; empty for none
};

} // namespace vantle
