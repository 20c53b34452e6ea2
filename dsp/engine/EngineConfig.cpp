// Derivation of the structural configuration from a settings snapshot.
#include "engine/EngineConfig.h"

#include "stages/TypeMap.h"

#include <algorithm>

namespace ravelstrike {

EngineConfig EngineConfig::fromSettings(const EngineSettings& s) noexcept
{
    EngineConfig c;
    c.stageType = kerv::ravelstrike::characterStageType(s.type);
    c.oversample = s.oversample;
    for (std::size_t k = 0; k < 4; ++k)
    {
        const TargetSettings& t = s.targets[k];
        // An amount that is not a number counts as not 0.
        c.zoneType[k] = (t.on && !(t.amount == 0.0f)) ? t.zoneCode - 1 : -1;
        if (c.zoneType[k] < 0)
            c.zoneType[k] = -1;
    }
    c.type = s.type;
    c.autoLevel = s.autoLevel;
    c.stereo = std::clamp(s.stereo, 0, 2);
    c.character = std::clamp(s.character, 0, 2);
    c.limit = s.limit;
    return c;
}

} // namespace ravelstrike
