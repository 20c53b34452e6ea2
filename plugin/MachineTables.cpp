// The host interface's constant tables. The type menu order is derived from the groups below, so
// the headings and the menu can never disagree.
#include "MachineTables.h"

#include <algorithm>

namespace ravelstrike {
namespace {

// A row has no number of its own: its position in kTypes is the type, so rows must not be
// reordered or removed.
struct TypeRow
{
    const char* name;
    const char* blurb;
};

constexpr std::array<TypeRow, kTypeCount> kTypes { {
    { "WARM", "ROUND TUBE GLOW" },
    { "HOT", "TAPE SQUASH, DARK TOP" },
    { "FUZZ", "HARD SPITTY FUZZ" },
    { "PUNCH", "PREAMP BITE, HITS JUMP" },
    { "FOLD", "FOLDS WHEN PUSHED" },
    { "DIODE", "ONE-SIDED RASP" },
    { "CRUSH", "LO-FI SAMPLER CRUNCH" },
    { "BLOWN", "SQUARE FUZZ, SPUTTERS" },
    { "OCTAVE", "OCTAVE-UP FUZZ" },
    { "CLEAN", "CLEAN, BREAKS UP LATE" },
    { "CHIME", "CLASS A CHIME, SAGS" },
    { "STACK", "BRITISH-STYLE CRUNCH" },
    { "LEAD", "HIGH GAIN, CASCADED" },
    { "SMASH", "PUMPS WITH THE GROOVE" },
    { "SMEAR", "HITS DRAGGED INTO A BLUR" },
    { "CHOKE", "STARVED FUZZ, GASPS" },
    { "GHOST", "OCTAVE GHOST ON TOP" },
    { "SWARM", "LOWS SWELL, TOP CRACKLES" },
    { "QUAKE", "EVERY KICK CHOKES THE TOP" },
} };

/// The menu's groups in order; the first type of each carries the heading. -1 ends a group.
struct TypeGroup
{
    const char* heading;
    // Unused places must be written as -1. Places left out of the initialiser would become 0,
    // which the menu builder would take for type 0.
    std::array<std::int32_t, 6> types;
};

// The lists hold 3 + 5 + 1 + 4 + 5 = 18 types, exactly kTypeMenuSize, with type 4 in none of them.
// A type added here needs that constant raised as well, or the last type no longer fits into the
// menu.
constexpr std::array<TypeGroup, 5> kGroups { {
    { "TUBE & TAPE", { 0, 1, 3, -1, -1, -1 } },
    { "FUZZ", { 2, 5, 7, 8, 15, -1 } },
    { "LO-FI", { 6, -1, -1, -1, -1, -1 } },
    { "AMPS", { 9, 10, 11, 12, -1, -1 } },
    { "VESK", { 13, 14, 16, 17, 18, -1 } },
} };

constexpr std::array<const char*, kCharacterCount> kCharacters { "GENTLE", "NORMAL", "BRUTAL" };
// The order is the switch number that switchParameterId takes.
constexpr std::array<const char*, kSwitchCount> kSwitchIds { "songlock", "collide", "nothrow", "followatk" };

// Keeps the table lookups in range: -1 becomes 0 and 25 becomes 18.
int clampType (int type) noexcept
{
    return std::clamp (type, 0, kTypeCount - 1);
}

// Sprites are assigned by slot number, and slots not named here stay as the declaration of `face`
// leaves them.
vantle::FaceLayout makeFaceLayout() noexcept
{
    vantle::FaceLayout face;
    face.caseImages = { "qk_case_on_2x_jpg", "qk_case_on_1x_jpg", "qk_case_off_2x_jpg", "qk_case_off_1x_jpg" };
    // The follow button's looks: down, down while off, three press frames per follow state, burst.
    face.sprites[1] = { "qk_down_eq0_fol1_2x_png", 792.0f, 253.0f, 55.0f, 74.0f };
    face.sprites[9] = { "qk_fol_down_off_2x_png", 795.0f, 251.0f, 68.0f, 67.0f };
    face.sprites[40] = { "qk_fpress02_eq0_fol0_2x_png", 793.0f, 253.0f, 54.0f, 45.0f };
    face.sprites[41] = { "qk_fpress02_eq0_fol1_2x_png", 792.0f, 253.0f, 55.0f, 74.0f };
    face.sprites[48] = { "qk_fpress08_eq0_fol0_2x_png", 793.0f, 253.0f, 54.0f, 45.0f };
    face.sprites[49] = { "qk_fpress08_eq0_fol1_2x_png", 792.0f, 253.0f, 55.0f, 74.0f };
    face.sprites[56] = { "qk_fpress15_eq0_fol0_2x_png", 793.0f, 253.0f, 54.0f, 45.0f };
    face.sprites[57] = { "qk_fpress15_eq0_fol1_2x_png", 792.0f, 253.0f, 55.0f, 74.0f };
    face.sprites[68] = { "qk_burst_g_2x_png", 778.0f, 260.0f, 80.0f, 80.0f };
    face.eqButtonArea = { 0.0f, 0.0f, 0.0f, 0.0f }; // this face has no EQ button
    face.followButtonArea = { 797.5f, 263.75f, 40.0f, 42.5f };
    face.frameMs = 24;
    face.burstHoldMs = 40;
    face.burstFadeMs = 260;
    face.burstPeak = 1.6f;
    return face;
}

} // namespace

const vantle::MachineInfo& machineInfo() noexcept
{
    static const vantle::MachineInfo info { "CinderHollow", "CinderHollow", 0, { 1.0f, 0.639f, 0.141f }, "DRIVE" };
    return info;
}

const vantle::FaceLayout& faceLayout() noexcept
{
    // Initialised by the first call, with other threads waiting until it is done; later calls
    // return the same object, so the reference stays valid.
    static const vantle::FaceLayout face = makeFaceLayout();
    return face;
}

const char* typeDisplayName (int type) noexcept
{
    // Type 4 has a name here although the menu leaves it out, so a stored type 4 still shows as
    // "FOLD".
    return kTypes[static_cast<std::size_t> (clampType (type))].name;
}

const char* typeBlurb (int type) noexcept
{
    return kTypes[static_cast<std::size_t> (clampType (type))].blurb;
}

const char* typeMenuHeading (int type) noexcept
{
    // The type is deliberately compared unclamped: -1 matches no group and gives null, while
    // clamping would turn it into 0 and return "TUBE & TAPE". Type 2 leads its group and gets
    // "FUZZ"; type 5 in the same group gets null.
    for (const auto& group : kGroups)
        if (group.types[0] == type)
            return group.heading;
    return nullptr;
}

bool typeHasCab (int type) noexcept
{
    // This range repeats the "AMPS" group by number and is not derived from it, so a change to
    // that group has to be made here too.
    return type >= 9 && type <= 12;
}

const std::array<std::int32_t, kTypeMenuSize>& typeMenuOrder() noexcept
{
    // Flattens the groups in order, skipping the -1 places, so the menu begins 0, 1, 3, 2, 5, 7.
    // The size test keeps surplus types from being written past the end; with too few types the
    // remaining positions would stay 0.
    static const auto order = [] {
        std::array<std::int32_t, kTypeMenuSize> built {};
        std::size_t next = 0;
        for (const auto& group : kGroups)
            for (const auto type : group.types)
                if (type >= 0 && next < built.size())
                    built[next++] = type;
        return built;
    }();
    return order;
}

const char* characterDisplayName (int index) noexcept
{
    return kCharacters[static_cast<std::size_t> (std::clamp (index, 0, kCharacterCount - 1))];
}

const char* switchParameterId (int n) noexcept
{
    // Unlike the name lookups this does not clamp, so a caller can count n upwards until it gets
    // null.
    return n >= 0 && n < kSwitchCount ? kSwitchIds[static_cast<std::size_t> (n)] : nullptr;
}

} // namespace ravelstrike
