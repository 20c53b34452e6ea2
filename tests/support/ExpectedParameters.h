// The plug-in's parameter list as its design lays it down (host order, kinds, ranges, defaults,
// labels, automation and choice names), written out independently of the layout code so that the
// in-process tests and the host tests check the layout against it.
#pragma once

#include <string>
#include <vector>

namespace expected {

// Builds a list of parameter descriptions for tests to compare with the plug-in's layout.
// parameters() walks the host order from first to last and fills the list through the makers
// floating, choice and boolean, which set kind, range and plain default together. target() does
// the same for settings that repeat per target, deriving id and name from the target number and a
// suffix. The choice texts sit in shared static lists whose order is part of the expectation,
// since a choice's default is an index into them.
enum class Kind { floating, choice, boolean };

// The three makers below fill these fields by position, so a field added or moved here has to be
// matched in each of them.
struct Parameter
{
    std::string id, name;
    Kind kind = Kind::floating;
    float start = 0.0f, end = 1.0f; ///< plain range; a choice's is 0..count − 1, a switch's 0..1
    float defaultValue = 0.0f;      ///< plain units; a choice's index, a switch's 0 or 1
    std::string label;
    bool automatable = true;
    std::vector<std::string> choices;
};

inline const std::vector<std::string>& typeNames()
{
    static const std::vector<std::string> names { "Warm", "Hot", "Fuzz", "Punch", "Fold", "Diode", "Crush",
                                                  "Blown", "Octave", "Clean", "Chime", "Stack", "Lead", "Smash",
                                                  "Smear", "Choke", "Ghost", "Swarm", "Quake" };
    return names;
}

// Same as main takes index 0 and Fold is left out, so Warm to Punch move from 0..3 in typeNames()
// to 1..4 here, while Diode (5) to Quake (18) have the same index in both lists.
inline const std::vector<std::string>& targetTypeChoices()
{
    static const std::vector<std::string> names { "Same as main", "Warm", "Hot", "Fuzz", "Punch", "Diode",
                                                  "Crush", "Blown", "Octave", "Clean", "Chime", "Stack", "Lead",
                                                  "Smash", "Smear", "Choke", "Ghost", "Swarm", "Quake" };
    return names;
}

inline const std::vector<std::string>& noteNames()
{
    // Runs from the longest note to the shortest, a full stop meaning dotted and T triplet, which
    // is why the kinds interleave: 2 BARS T lasts 1 1/3 bars and so stands between 1 BAR. (1 1/2)
    // and 1 BAR.
    static const std::vector<std::string> names { "4 BARS.", "4 BARS", "2 BARS.", "4 BARS T", "2 BARS", "1 BAR.",
                                                  "2 BARS T", "1 BAR", "1/2.", "1 BAR T", "1/2", "1/4.",
                                                  "1/2T", "1/4", "1/8.", "1/4T", "1/8", "1/16.",
                                                  "1/8T", "1/16", "1/32.", "1/16T", "1/32", "1/32T" };
    return names;
}

inline Parameter floating (std::string id, std::string name, float start, float end, float def, std::string label)
{
    return { std::move (id), std::move (name), Kind::floating, start, end, def, std::move (label), true, {} };
}

inline Parameter choice (std::string id, std::string name, std::vector<std::string> choices, int def)
{
    // Taken before the list is moved away below. Three choices give a top of 2; the count becomes
    // a float before the subtraction, so an empty list would give -1 rather than a wrapped
    // unsigned number.
    const float top = static_cast<float> (choices.size()) - 1.0f;
    return { std::move (id), std::move (name), Kind::choice, 0.0f, top, static_cast<float> (def), "", true, std::move (choices) };
}

inline Parameter boolean (std::string id, std::string name, bool def, bool automatable = true)
{
    return { std::move (id), std::move (name), Kind::boolean, 0.0f, 1.0f, def ? 1.0f : 0.0f, "", automatable, {} };
}

/// The parameter of target n (1..4) with a suffix, from the per-target table.
inline Parameter target (int n, const std::string& suffix)
{
    const std::string id = "z" + std::to_string (n) + "_" + suffix;
    const std::string name = "Target " + std::to_string (n) + " ";
    // Index into the four focus defaults, so n must stay within 1..4: target 2 reads 120 Hz, while
    // n = 0 would wrap to a huge index.
    const auto i = static_cast<std::size_t> (n - 1);
    if (suffix == "focus")
        return floating (id, name + "Focus", 40.0f, 12000.0f, std::vector<float> { 1000.0f, 120.0f, 3000.0f, 8000.0f }[i], "Hz");
    if (suffix == "width")
        return floating (id, name + "Width", 0.25f, 6.0f, n == 1 ? 2.0f : 1.5f, "oct");
    if (suffix == "db")
        return floating (id, name + "Attack / Defend", -30.0f, 30.0f, 0.0f, "dB");
    if (suffix == "source")
        return choice (id, name + "Type", targetTypeChoices(), 0);
    if (suffix == "shape")
        return choice (id, name + "Shape", { "Bell", "Low Shelf", "High Shelf" }, 0);
    if (suffix == "nofollow")
        return boolean (id, name + "Don't Follow", false);
    if (suffix == "eq")
        return boolean (id, name + "EQ", false);
    // The one per-target setting that hosts may not automate.
    if (suffix == "on")
        return boolean (id, name + "On", true, false);
    if (suffix == "movedepth")
        return floating (id, name + "Move Depth", 0.0f, 100.0f, 50.0f, "%");
    if (suffix == "moverate")
        return floating (id, name + "Move Rate", 0.05f, 20.0f, 0.4f, "Hz");
    if (suffix == "movesync")
        return boolean (id, name + "Move Sync", true);
    // Reached by any suffix not matched above, so a new suffix needs its own branch before this
    // line. Default 7 is 1 BAR.
    return choice (id, name + "Move Note", noteNames(), 7); // "movenote"
}

/// All 67 parameters in host order.
inline std::vector<Parameter> parameters()
{
    std::vector<Parameter> list {
        floating ("drive", "Drive", -30.0f, 48.0f, 12.0f, "dB"),
        choice ("source", "Type", typeNames(), 0),
        choice ("character", "Character", { "Gentle", "Normal", "Brutal" }, 1),
        choice ("oversample", "Oversample", { "4x", "Off" }, 0),
        boolean ("bypass", "Power", false),
    };
    // Appends all the given suffixes for target 1, then all for target 2, and so on. One call
    // therefore groups by target, and separate calls group by suffix.
    const auto eachTarget = [&list] (std::initializer_list<const char*> suffixes) {
        for (int n = 1; n <= 4; ++n)
            for (const char* suffix : suffixes)
                list.push_back (target (n, suffix));
    };
    eachTarget ({ "focus", "width", "db", "source" });
    for (auto p : { boolean ("autolevel", "Auto Level", true),
                    floating ("output", "Output", -24.0f, 24.0f, 0.0f, "dB"),
                    floating ("mix", "Mix", 0.0f, 100.0f, 100.0f, "%"),
                    choice ("stereo", "Stereo", { "Stereo", "Mid", "Side" }, 0),
                    boolean ("cabauto", "Cab Auto", true),
                    floating ("cab", "Cab", 0.0f, 100.0f, 100.0f, "%") })
        list.push_back (p);
    eachTarget ({ "shape" });
    for (auto p : { boolean ("limit", "Limit", false),
                    choice ("friction", "Friction", { "Sticky", "Floaty", "Forever" }, 1),
                    boolean ("motionpause", "Motion Paused", false),
                    boolean ("songlock", "Song Lock", false),
                    choice ("collide", "Collide", { "Off", "Bounce", "Explode" }, 1),
                    boolean ("follow", "Follow", false) })
        list.push_back (p);
    // Two calls keep the four nofollow entries together ahead of the four eq entries; a single
    // call with both suffixes would alternate them and change the host order.
    eachTarget ({ "nofollow" });
    eachTarget ({ "eq" });
    list.push_back (boolean ("nothrow", "Throwing Off", false, false));
    list.push_back (boolean ("followatk", "Follow Adds Attack", false, false));
    eachTarget ({ "on" });
    // Here the order is by target: z1_movedepth, z1_moverate, z1_movesync, z1_movenote, then
    // z2_movedepth. These 16 entries follow 51 others and bring the list to 67.
    eachTarget ({ "movedepth", "moverate", "movesync", "movenote" });
    return list;
}

} // namespace expected
