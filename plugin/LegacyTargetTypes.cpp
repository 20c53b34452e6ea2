// The old per-target type list, rebuilt from the stage library's names and the choice catalogue.
#include "LegacyTargetTypes.h"

#include "ChoiceCatalogue.h"
#include "ParameterLayout.h"
#include "stages/StageFactory.h"
#include "stages/TypeMap.h"

#include <algorithm>
#include <set>

namespace ravelstrike {

namespace {
constexpr int kLibraryStageTypes = 75;  // stage types 0..74
constexpr int kFirstTargetStageType = 80;
constexpr int kLastStageType = 95;
} // namespace

// The position in the returned list is what an old index means, so the order of the two appending
// loops and each type left out decide how stored indices resolve.
std::vector<int> buildLegacyTargetTypes()
{
    // Name 0 belongs to no stage type, which puts stage type n at name n + 1; the hidden indices
    // are lowered by one below for that reason.
    juce::StringArray names { "Same as main" };
    for (int stageType = 0; stageType < kLibraryStageTypes; ++stageType)
        names.add (juce::String::fromUTF8 (kerv::vesk::makeStage (stageType)->name()));

    std::set<int> excluded;
    for (const auto& group : vantle::choiceGroups ("ravelstrike", "z1_source", names))
        for (const int index : group.hidden)
            excluded.insert (index - 1);

    std::vector<int> list;
    for (int stageType = 0; stageType < kLibraryStageTypes; ++stageType)
        if (excluded.count (stageType) == 0)
            list.push_back (stageType);
    for (int stageType = kFirstTargetStageType; stageType <= kLastStageType; ++stageType)
        list.push_back (stageType);
    return list;
}

const std::vector<int>& legacyTargetTypes()
{
    static const std::vector<int> list = buildLegacyTargetTypes();
    return list;
}

int legacyTypeIndexToChoice (int oldIndex)
{
    const auto& list = legacyTargetTypes();
    if (oldIndex < 1 || oldIndex > static_cast<int> (list.size()))
        return 0;
    // With stage type 45 alone left out, old index 46 reads list[45], which is stage type 46, and
    // old index 90 reads the last entry, 95.
    const int stageType = list[static_cast<std::size_t> (oldIndex - 1)];

    // Target types are tried first, and a match's position plus one is the choice; the character
    // types serve only stage types not found here.
    const auto& targetTypes = targetStageTypes();
    const auto found = std::find (targetTypes.begin(), targetTypes.end(), stageType);
    if (found != targetTypes.end())
        return static_cast<int> (found - targetTypes.begin()) + 1;

    // Type 4 is passed over, so a stage type that it alone uses ends as choice 0.
    for (int type = 0; type < kerv::ravelstrike::kTypeCount; ++type)
        if (type != 4 && kerv::ravelstrike::characterStageType (type) == stageType)
            return targetTypeToChoice (type);
    return 0;
}

} // namespace ravelstrike
