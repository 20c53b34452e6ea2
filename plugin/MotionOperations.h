// Writing a target's move controls from a legacy rate and depth: what a set-move motion command
// mirrors into the parameters, so that the controls show the move it starts.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ravelstrike {

/// Sets target `target`'s "movedepth", "moverate", "movesync" and "movenote" in `tree` from a
/// legacy rate index (0..6 synced 1/16 to 4 bars, 7 free; others synced at 5 beats) and a legacy
/// depth index (0 → 25 %, 1 → 50 %, otherwise 100 %), each snapped to its range and notifying
/// the host, inside a change gesture when `withGesture`. A target outside 0..3 has no such
/// parameters and changes nothing. Message thread.
void setTargetMove (juce::AudioProcessorValueTreeState& tree, int target, int legacyRate, int legacyDepth,
                    bool withGesture);

} // namespace ravelstrike
