// The front-end framework's choice catalogue: the choice names of a machine's parameter arranged
// into headed groups, some of them hidden. Needs nothing of the processor.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace vantle {

/// One group of a catalogue result.
struct ChoiceGroup
{
    juce::String heading;    ///< may be empty
    std::vector<int> shown;  ///< indices into the names passed in, in the order they were met
    std::vector<int> hidden; ///< indices of names of this group that are hidden
};

/// The groups of `names` for the catalogue row of (machineId, parameterId), in the order the
/// groups were made, empty groups left out; an empty list for a pair the catalogue does not know.
/// Identifiers and names are compared byte for byte. Any thread (allocates).
std::vector<ChoiceGroup> choiceGroups (const juce::String& machineId, const juce::String& parameterId,
                                       const juce::StringArray& names);

} // namespace vantle
