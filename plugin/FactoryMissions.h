// The fifteen built-in missions behind the empty one (programs 1..15). For now this holds their
// display names, which a restored state takes back from its program number.
#pragma once

#include <juce_core/juce_core.h>

namespace ravelstrike {

inline constexpr int kFactoryMissionCount = 15; ///< built-in missions; program = index + 1

/// The display name of built-in mission `index` 0..14 ("FATBIT" .. "SUB GUARD"), as the screen shows
/// it and a state stores it; empty outside 0..14. Any thread.
juce::String factoryMissionDisplayName (int index);

} // namespace ravelstrike
