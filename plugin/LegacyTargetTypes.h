// The stage types that the old per-target type list offered, which saved states and mission files
// of the old target format index into, and the conversion of such an index to today's choice.
#pragma once

#include <vector>

namespace ravelstrike {

/// Builds the old list: library stage types 0..74 except those the choice catalogue hides for a
/// target's "source" (stage type 45), then stage types 80..95; 90 entries. Makes and releases 75
/// stages: message thread or a state thread, never the audio thread.
std::vector<int> buildLegacyTargetTypes();

/// The old list, built on first use (thread-safe) and kept until the module unloads.
const std::vector<int>& legacyTargetTypes();

/// Choice 0..18 of a target's "source" for a 1-based index into the old list; 0 ("Same as main")
/// for an index outside 1..90 or a stage type without a counterpart among today's types.
int legacyTypeIndexToChoice (int oldIndex);

} // namespace ravelstrike
