// The fifteen built-in missions behind the empty one (programs 1..15): their names, motion records
// and the constant tables of plain parameter values that decide the fourteen that carry one.
#pragma once

#include "PluginState.h"
#include "engine/EngineSettings.h"

#include <juce_core/juce_core.h>

#include <array>

namespace ravelstrike {

inline constexpr int kFactoryMissionCount = 15; ///< built-in missions; program = index + 1

/// One entry of a built-in mission's table: a parameter id and its plain value. An id that names
/// no parameter ("lawMode") is carried but never applied.
struct FactoryMissionEntry
{
    const char* id;
    float value;
};

/// A built-in mission as `makeFactoryMission` fills it. Made on demand, never kept.
struct FactoryMission
{
    juce::String name;        ///< the host's program name; empty for no mission
    juce::String displayName; ///< the mission label shown and stored once applied; empty for none
    /// The mission's drive settings. For a mission with a table they mirror the table; only a
    /// mission without one ("Sub Guard") is applied from them.
    EngineSettings settings {};
    std::array<MissionMove, 4> motion {}; ///< per target, as mission files store it
    std::int32_t collide = -1;            ///< −1 leaves "collide" alone, else its choice
    const FactoryMissionEntry* table = nullptr; ///< constant data; null for none
    int tableCount = 0;
    /// The move controls are derived from `motion` as the mission is applied.
    bool deriveMoveControls = true;

    /// Gives every target whose amount is exactly 0 the layout's default position (focus 1000,
    /// 120, 3000, 8000 Hz; width 2.0, 1.5, 1.5, 1.5 octaves for targets 1..4).
    void fillTargetDefaults() noexcept;
};

/// Puts the defaults into every field of `record`, then the values of built-in mission `index`
/// 0..14 (any other index leaves the defaults: empty names, no table); a record that ends without
/// a table gets `fillTargetDefaults`. Returns `record`. Any thread.
FactoryMission& makeFactoryMission (FactoryMission& record, int index);

/// The stored code of a target "source" choice (its stage type + 1: 85 for "Hot", 96 for
/// "Quake"); 0 for choice 0 and any value outside 1..18.
int legacyTypeCode (int choice) noexcept;

/// The display name of built-in mission `index` 0..14 ("FATBIT" .. "SUB GUARD"), as the screen shows
/// it and a state stores it; empty outside 0..14. Any thread.
juce::String factoryMissionDisplayName (int index);

/// The host's name of built-in mission `index` 0..14 ("FATBIT" .. "Sub Guard"); empty outside.
juce::String factoryMissionName (int index);

} // namespace ravelstrike
