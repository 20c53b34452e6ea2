// The stage factories: every stage type 0..95 is made by number (0..74 the library and the
// measured curves, 75..95 the product stages and the lane kinds), in unique ownership.
#pragma once

#include "stages/ProductStages.h"
#include "stages/Stage.h"

#include <memory>

namespace kerv::vesk {

/// Stage types 0..74: the simple stages, Saturn modes, DecapA, J37 and the measured curves
/// (type − 11). A negative type makes the Tube stage; a type above 74 makes type 74. Allocates:
/// not the audio thread.
std::unique_ptr<Stage> makeStage(int type);

/// The Tube stage (type 0). Allocates.
std::unique_ptr<Stage> makeTubeStage();

/// A Saturn stage of mode 0..3 (types 5..8); the mode is clamped. Allocates.
std::unique_ptr<Stage> makeSaturnStage(int mode);

} // namespace kerv::vesk

namespace kerv::ravelstrike {

/// Number of product kinds: stage types 75..95 are 75 + kind.
inline constexpr int kProductKindCount = 21;

/// Stage type 75 + kind: 0 Lo-Fi Crush, 1 Hot Tape, 2 Punch, 3 Blown, 4 Octave, 5..8 amp kinds,
/// 9..14 target kinds, 15..20 mangle kinds; any other kind makes Lo-Fi Crush. Allocates.
std::unique_ptr<kerv::vesk::Stage> makeProductStage(int kind);

/// Number of stage types a drive chain plays: 0..74 the library, 75..95 the product kinds.
inline constexpr int kStageTypeCount = 75 + kProductKindCount;

/// Stage type 0..95 (0..74 as makeStage, 75 + kind as makeProductStage; out of range as they
/// clamp). Allocates.
std::unique_ptr<kerv::vesk::Stage> makeStageOfType(int stageType);

/// A Punch stage with its default settings (type 77), typed so that its settings can be set
/// before it is prepared. Allocates.
std::unique_ptr<PunchStage> makePunchStage();

} // namespace kerv::ravelstrike
