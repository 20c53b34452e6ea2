// The per-block snapshot of every parameter the drive engine uses; the processor fills it, the
// motion engine moves its targets, built-in missions fill the same fields.
#pragma once

#include <array>
#include <cstdint>

namespace ravelstrike {

/// One target of the field as the engine sees it.
struct TargetSettings
{
    float focus = 1000.0f;  ///< centre frequency in Hz, 40..12000
    float width = 1.5f;     ///< band width in octaves, 0.25..6
    float amount = 0.0f;    ///< dB, −30..30: 0 not placed, above 0 attack, below 0 defend
    std::int32_t zoneCode = 0; ///< 0..96: 0 the main type, else 1 + the target's own stage type
    std::int32_t shape = 0; ///< 0 bell, 1 low shelf, 2 high shelf; snapshots always write 0
    bool eq = true;         ///< the target's EQ boost switch
    bool on = true;         ///< the target is switched on
    bool fastGlide = false; ///< the target motion moves it: its filters glide at the fast rate
};

/// Every setting of one engine block. A plain value: each caller keeps its own copy.
struct EngineSettings
{
    float drive = 12.0f;            ///< dB, −30..48
    std::int32_t type = 0;          ///< type 0..18
    std::int32_t variant = 0;       ///< always 0; no effect on the engine
    std::int32_t character = 1;     ///< 0 GENTLE, 1 NORMAL, 2 BRUTAL
    float engagementShift = 0.0f;   ///< octaves, always 0; kept by the mission reference
    std::int32_t oversample = 0;    ///< 0 four-times oversampling, 1 off
    std::array<TargetSettings, 4> targets {}; ///< targets "z1_".."z4_"
    bool autoLevel = true;          ///< auto level on
    float output = 0.0f;            ///< output gain in dB, −24..24
    float mix = 1.0f;               ///< dry/wet mix 0..1
    std::int32_t stereo = 0;        ///< 0 stereo, 1 mid, 2 side
    float eqBoost = 0.0f;           ///< 0 or 1: some target has eq and on set
    bool cabAuto = true;            ///< cabinet amount follows the type
    float cab = 1.0f;               ///< cabinet amount 0..1 when cabAuto is off
    bool limit = true;              ///< output limiter on
    std::int32_t eqBoostTargets = 1; ///< 0/1 attack targets, 2 defend targets, 3 both
    std::int32_t lawMode = 2;       ///< level law: 0 off, 1 at BRUTAL only, 2 always (fixed 2)
    std::int32_t lawExemptions = 1; ///< 1: the DIODE stage types are treated apart (fixed 1)
    bool lawMeasured = true;        ///< the law reads the measured level estimate (fixed)
    std::int32_t lawCurveMode = 4;  ///< selector of the stages' level tables for the law (fixed 4)
    bool lawZoneOption = false;     ///< law option of the zone bands (fixed)
    double lawScale = 1.0;          ///< scale of the law's defend weight, at least 0 (fixed 1)
    bool lawTargetFilters = false;  ///< the law also adjusts the target filters (fixed)
};

} // namespace ravelstrike
