// The structural part of the engine settings: a change of any field needs a chain reconfiguration
// (with a fade); everything else in the settings is handed to the chains on every piece.
#pragma once

#include "engine/EngineSettings.h"

#include <array>
#include <cstdint>

namespace ravelstrike {

/// Compared field by field; the only comparison the engine makes on configurations.
struct EngineConfig
{
    std::int32_t stageType = 0;  ///< stage type 0..95 of the type
    std::int32_t oversample = 0; ///< 0 four-times oversampling, 1 off (unchanged from the settings)
    std::array<std::int32_t, 4> zoneType { -1, -1, -1, -1 }; ///< per target its own stage type, −1 none
    std::int32_t type = 0;       ///< the settings' type, unclamped
    bool autoLevel = true;       ///< auto level on
    std::int32_t stereo = 0;     ///< 0 stereo, 1 mid, 2 side
    std::int32_t character = 1;  ///< 0 GENTLE, 1 NORMAL, 2 BRUTAL
    bool limit = true;           ///< output limiter on

    /// The configuration of a settings record. Any thread; allocates nothing.
    static EngineConfig fromSettings(const EngineSettings& settings) noexcept;

    friend bool operator==(const EngineConfig& a, const EngineConfig& b) noexcept
    {
        return a.stageType == b.stageType && a.oversample == b.oversample && a.zoneType == b.zoneType
            && a.type == b.type && a.autoLevel == b.autoLevel && a.stereo == b.stereo
            && a.character == b.character && a.limit == b.limit;
    }
    friend bool operator!=(const EngineConfig& a, const EngineConfig& b) noexcept { return !(a == b); }
};

} // namespace ravelstrike
