// Look-ups into the stored characterisations (generated/StageCharacterisations.cpp).
#include "stages/StageCharacterisations.h"

#include <algorithm>

namespace kerv::vesk {

// Both look-ups return references into constant tables, and an index out of range reads the
// nearest end entry.
const Stage::Characterisation& storedCharacterisation(int stageType) noexcept
{
    return generated::kStageTypeCharacterisations[std::clamp(stageType, 0, 95)];
}

const Stage::Characterisation& storedVoiceCharacterisation(int voice, int character) noexcept
{
    // Characters −1 and 2 both read column 1, so this index needs no clamp.
    return generated::kVoiceStageCharacterisations[std::clamp(voice, 0, 8)][character == 0 ? 0 : 1];
}

} // namespace kerv::vesk
