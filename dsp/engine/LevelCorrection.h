// Level corrections of the drive engine: the per-type lane correction handed to the chains and the
// auto-level make-up gain, as pure functions of the settings and constant tables.
#pragma once

#include "engine/EngineSettings.h"

namespace ravelstrike {

/// Lane level correction in dB for the settings' drive, type, character and cabinet. Any thread.
double laneLevelCorrection(const EngineSettings& settings) noexcept;
/// Character correction A in dB (0 at NORMAL, for FOLD, the amp types and types outside 0..18).
double characterLevelCorrectionA(int type, int character, double driveDb) noexcept;
/// Character correction B in dB (BLOWN has its own points below 12 dB, down to −30 dB).
double characterLevelCorrectionB(int type, int character, double driveDb) noexcept;
/// Residual correction C in dB over −30..48 dB that auto level keeps.
double characterLevelCorrectionC(int type, int character, double driveDb) noexcept;
/// Extra auto-level trim in dB (BLOWN; SMEAR and QUAKE at BRUTAL); 0 for everything else.
double autoLevelTrim(int type, int character, double driveDb) noexcept;
/// The engine's auto-level make-up gain in dB for the settings. Any thread.
double autoLevelGainDb(const EngineSettings& settings) noexcept;

} // namespace ravelstrike
