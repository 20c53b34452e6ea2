// The stored characterisations of the drive chain's 96 stage types and of the voice stages, with
// their default settings at 48 kHz: what Stage::characteriseStage measures of them, kept as
// generated data (tools/characterise writes it, a test reruns it and compares) so that no
// preparation measures 112 stages again.
#pragma once

#include "stages/Stage.h"

namespace kerv::vesk {

/// Stage type 0..95 (clamped), as the chain makes it (see makeStageOfType). Any thread.
const Stage::Characterisation& storedCharacterisation(int stageType) noexcept;
/// The voice stage of voice 0..8 (clamped) at a character: 0 the gentle stage, any other value the
/// brutal one (see makeVoiceStage). Any thread.
const Stage::Characterisation& storedVoiceCharacterisation(int voice, int character) noexcept;

namespace generated {
extern const Stage::Characterisation kStageTypeCharacterisations[96];
extern const Stage::Characterisation kVoiceStageCharacterisations[9][2];
} // namespace generated

} // namespace kerv::vesk
