// The choice catalogue's family grouping over the real stage names, the pairs it does not know,
// and the old per-target type list with its conversion to today's choices.
#include "ChoiceCatalogue.h"
#include "LegacyTargetTypes.h"
#include "stages/StageFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace
{
// Both ends count: run (1, 5) yields 1, 2, 3, 4, 5. A last far below first would turn the size_t
// cast into a huge size.
std::vector<int> run (int first, int last)
{
    std::vector<int> v ((std::size_t) (last - first + 1));
    std::iota (v.begin(), v.end(), first);
    return v;
}

// Both vectors hold indices into the name list given to choiceGroups, not stage types.
struct Group { const char* heading; std::vector<int> shown, hidden; };

void expectGroups (const std::vector<vantle::ChoiceGroup>& groups, const std::vector<Group>& expected, const char* what)
{
    // The size must match before the loop indexes expected by g. A failed ASSERT leaves this
    // helper only, so the caller still checks its remaining ids.
    ASSERT_EQ (groups.size(), expected.size()) << what;
    for (std::size_t g = 0; g < groups.size(); ++g)
    {
        EXPECT_EQ (groups[g].heading, expected[g].heading) << what;
        EXPECT_EQ (groups[g].shown, expected[g].shown) << what << ": " << expected[g].heading;
        EXPECT_EQ (groups[g].hidden, expected[g].hidden) << what << ": " << expected[g].heading;
    }
}

// "Same as main" followed by the names of library stage types 0..74, as the old list offered them.
juce::StringArray targetTypeNames()
{
    // The leading entry shifts everything by one: type t becomes choice t + 1, so type 74 is
    // choice 75, the last index expected below.
    juce::StringArray names { "Same as main" };
    for (int type = 0; type < 75; ++type)
        names.add (kerv::vesk::makeStage (type)->name());
    return names;
}

TEST (ChoiceCatalogue, GroupsTheStageNamesByFamily)
{
    // Each choice from 0 to 75 occurs once across the groups. Choice 46, which is type 45, is the
    // one hidden entry.
    const std::vector<Group> expected {
        { "", { 0 }, {} },           { "Vesk", run (1, 5), {} },     { "Clones", run (6, 11), {} },
        { "Soft", run (12, 20), {} }, { "Hard", run (21, 26), {} },   { "Lean", run (27, 31), {} },
        { "Half", { 32, 33 }, {} },  { "Rectify", run (34, 45), {} }, { "Swell", { 47, 48, 49 }, { 46 } },
        { "Fold", run (50, 61), {} }, { "Step", run (62, 64), {} },   { "Gap", { 65 }, {} },
        { "Bent", run (66, 75), {} },
    };
    const auto names = targetTypeNames();
    for (const char* id : { "z1_source", "source", "z4_source", "z7_source" })
        expectGroups (vantle::choiceGroups ("ravelstrike", id, names), expected, id);
}

TEST (ChoiceCatalogue, UnknownPairsAndEmptyListsGiveNothing)
{
    // The list holds a name that would form a group, so an empty result comes from the id pair.
    // Only the last check empties the list instead.
    const juce::StringArray names { "Same as main", "Vesk Tube" };
    EXPECT_TRUE (vantle::choiceGroups ("ravelstrike", "character", names).empty());
    EXPECT_TRUE (vantle::choiceGroups ("ravelstrike", "z1_sourc", names).empty());
    EXPECT_TRUE (vantle::choiceGroups ("ravelstrike", "z1_sources", names).empty());
    EXPECT_TRUE (vantle::choiceGroups ("ravelstrike", "y1_source", names).empty());
    EXPECT_TRUE (vantle::choiceGroups ("ravelStrike", "source", names).empty());
    EXPECT_TRUE (vantle::choiceGroups ("othermachine", "source", names).empty());
    EXPECT_TRUE (vantle::choiceGroups ("ravelstrike", "z1_source", {}).empty());
}

TEST (ChoiceCatalogue, ClonesNeedTheirWholePrefix)
{
    // Clones comes first although index 0 belongs to Saturnine, so group order is not simply the
    // order of first appearance, and expectGroups compares by position.
    const juce::StringArray names { "Saturnine", "J-37 (Dirtiest 7.5)", "Saturn", "Decapod", "Rectify 11", "Soft 3", "Swell 1" };
    // "Decap" needs no blank after it, "Saturn " does; a group holding only a hidden name stays.
    const std::vector<Group> expected { { "Clones", { 1, 3 }, {} }, { "Saturnine", { 0 }, {} }, { "Saturn", { 2 }, {} },
                                        { "Rectify", { 4 }, {} },   { "Soft", { 5 }, {} },       { "Swell", {}, { 6 } } };
    expectGroups (vantle::choiceGroups ("ravelstrike", "source", names), expected, "prefixes");
}

TEST (LegacyTargetTypes, ListsTheOldStageTypes)
{
    const auto& list = ravelstrike::legacyTargetTypes();
    // The same address twice shows that the list is kept between calls; the next check compares
    // its contents with a fresh build.
    EXPECT_EQ (&list, &ravelstrike::legacyTargetTypes());
    EXPECT_EQ (list, ravelstrike::buildLegacyTargetTypes());
    ASSERT_EQ (list.size(), 90u);
    // Type 45 and types 76 to 79 are among those absent: 45 + 29 + 16 entries make the 90 asserted
    // above.
    auto want = run (0, 44);
    for (int t : run (46, 74))
        want.push_back (t);
    for (int t : run (80, 95))
        want.push_back (t);
    EXPECT_EQ (list, want);
}

TEST (LegacyTargetTypes, OldIndicesBecomeTodaysChoices)
{
    struct Case { int oldIndex, choice; };
    // Choice 0 answers both indices outside the list (-4, 91) and some inside it (3, 12, 46).
    // Index 90 is the last that still maps.
    const Case cases[] = {
        { 1, 1 },  { 3, 0 },  { 4, 3 },  { 33, 5 }, { 46, 0 },  { 75, 9 },   { 78, 12 }, { 79, 2 },
        { 81, 5 }, { 84, 8 }, { 85, 13 }, { 90, 18 }, { 0, 0 }, { 91, 0 }, { -4, 0 }, { 12, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ravelstrike::legacyTypeIndexToChoice (c.oldIndex), c.choice) << "old index " << c.oldIndex;
}
} // namespace
