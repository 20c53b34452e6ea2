// The built-in missions' display names, in program order.
#include "FactoryMissions.h"

#include <array>

namespace ravelstrike {

juce::String factoryMissionDisplayName (int index)
{
    static constexpr std::array<const char*, kFactoryMissionCount> names {
        "FATBIT", "DIRTROAD", "SUPER HOT", "WOW", "DRIVER", "CHAOS", "PHASER", "TREMOCAB",
        "ROBBOWUB", "KEYWARMER", "GHOSTGTR", "PICKGTR", "BASSDRIVE", "DRUMCRAFT", "SUB GUARD"
    };
    if (index < 0 || index >= kFactoryMissionCount)
        return {};
    return names[static_cast<std::size_t> (index)];
}

} // namespace ravelstrike
