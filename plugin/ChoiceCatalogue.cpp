// The catalogue rows this product knows: the family grouping of the type lists of "ravelstrike".
#include "ChoiceCatalogue.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace vantle {

namespace {

// Sorts the names of a known parameter into headed groups by the family each name belongs to.
// choiceGroups checks the two ids, then familyGrouping asks familyKey for each heading and files
// the name's index under it. The views made by bytesOf borrow the string's storage, so that string
// must outlive them.
std::string_view bytesOf (const juce::String& text)
{
    return text.toRawUTF8();
}

/// The main "source" and the four target "source" ids: "z", any one byte, then "_source".
bool isFamilyGroupedParameter (std::string_view id)
{
    // Nine is 'z', one byte and the seven bytes of "_source", as in "z1_source". The size test
    // comes first, so front and substr never meet an id that is too short.
    return id == "source" || (id.size() == 9 && id.front() == 'z' && id.substr (2) == "_source");
}

/// The heading a name is filed under in the family grouping.
std::string_view familyKey (std::string_view name)
{
    static constexpr std::array<std::string_view, 5> unheaded { "Off", "-", "Source", "Drawn", "Same as main" };
    // These full names are matched before the split at the first space, which would otherwise file
    // "Hard Fuzz" under "Hard".
    static constexpr std::array<std::string_view, 5> vesk { "Vesk Tube", "Vesk Tape", "Wavefold", "Hard Fuzz", "Crush" };
    static constexpr std::array<std::string_view, 3> clonePrefixes { "Saturn ", "Decap", "J-37" };
    const auto isIn = [name] (const auto& set) { return std::find (set.begin(), set.end(), name) != set.end(); };

    if (isIn (unheaded))
        return {};
    if (isIn (vesk))
        return "Vesk";
    for (const auto prefix : clonePrefixes)
        if (name.substr (0, prefix.size()) == prefix)
            return "Clones";
    // "Tube 3" gives "Tube". With no space, find returns npos and the whole name becomes its own
    // heading.
    return name.substr (0, name.find (' '));
}

std::vector<ChoiceGroup> familyGrouping (const juce::StringArray& names)
{
    // Seeding these three fixes them at the front whatever order the names come in; other families
    // follow in the order they are first met.
    std::vector<ChoiceGroup> groups { { {}, {}, {} }, { "Vesk", {}, {} }, { "Clones", {}, {} } };
    for (int i = 0; i < names.size(); ++i)
    {
        const auto name = bytesOf (names.getReference (i));
        const auto key = familyKey (name);
        auto group = std::find_if (groups.begin(), groups.end(),
                                   [key] (const ChoiceGroup& g) { return bytesOf (g.heading) == key; });
        // Inserting can reallocate the vector, so the iterator it returns replaces the old one
        // before use.
        if (group == groups.end())
            group = groups.insert (groups.end(), { juce::String::fromUTF8 (key.data(), static_cast<int> (key.size())), {}, {} });
        (name == "Swell 1" ? group->hidden : group->shown).push_back (i);
    }
    // Removes seeded groups that received nothing. A group with only hidden names stays, such as
    // "Swell" when "Swell 1" is its sole member.
    groups.erase (std::remove_if (groups.begin(), groups.end(),
                                  [] (const ChoiceGroup& g) { return g.shown.empty() && g.hidden.empty(); }),
                  groups.end());
    return groups;
}

} // namespace

std::vector<ChoiceGroup> choiceGroups (const juce::String& machineId, const juce::String& parameterId,
                                       const juce::StringArray& names)
{
    if (bytesOf (machineId) == "ravelstrike" && isFamilyGroupedParameter (bytesOf (parameterId)))
        return familyGrouping (names);
    return {};
}

} // namespace vantle
