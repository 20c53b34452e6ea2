// Name-only stages standing for the lane kinds (stage types 80..95): they keep the identity
// defaults of the stage interface; the lanes make their sound.
#pragma once

#include "stages/Stage.h"

#include <array>

namespace ravelstrike {

/// Amp kinds 0..3 (stage types 80..83): "Amp Clean", "Amp Chime", "Amp Stack", "Amp Lead".
class AmpStage : public kerv::vesk::Stage
{
public:
    static constexpr std::array<const char*, 4> kNames { "Amp Clean", "Amp Chime", "Amp Stack", "Amp Lead" };
    /// kind 0..3; out-of-range kinds are clamped.
    explicit AmpStage(int ampKind) : kind(ampKind < 0 ? 0 : (ampKind > 3 ? 3 : ampKind)) {}
    const char* name() const override { return kNames[static_cast<size_t>(kind)]; }
    double shape(double x) override { return x; }

    int kind; ///< index into kNames
};

/// Target kinds 0..5 (stage types 84..89): "Hot", "Punch", "Diode", "Lo-Fi Crush", "Blown", "Octave".
class ZoneTypeStage : public kerv::vesk::Stage
{
public:
    static constexpr std::array<const char*, 6> kNames { "Hot", "Punch", "Diode", "Lo-Fi Crush", "Blown", "Octave" };
    /// kind 0..5; out-of-range kinds are clamped.
    explicit ZoneTypeStage(int targetKind) : kind(targetKind < 0 ? 0 : (targetKind > 5 ? 5 : targetKind)) {}
    const char* name() const override { return kNames[static_cast<size_t>(kind)]; }
    double shape(double x) override { return x; }

    int kind; ///< index into kNames
};

/// Mangle kinds 0..5 (stage types 90..95): "Smash", "Smear", "Choke", "Ghost", "Swarm", "Quake".
class MangleStage : public kerv::vesk::Stage
{
public:
    static constexpr std::array<const char*, 6> kNames { "Smash", "Smear", "Choke", "Ghost", "Swarm", "Quake" };
    /// kind 0..5; out-of-range kinds are clamped.
    explicit MangleStage(int mangleKind) : kind(mangleKind < 0 ? 0 : (mangleKind > 5 ? 5 : mangleKind)) {}
    const char* name() const override { return kNames[static_cast<size_t>(kind)]; }
    double shape(double x) override { return x; }

    int kind; ///< index into kNames
};

} // namespace ravelstrike
