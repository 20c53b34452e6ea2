// The per-target lane of a target type: one stage of that type run inside a target's band, which
// compensates its own level through its output gain.
#pragma once

#include "stages/RsLane.h"
#include "stages/Stage.h"

#include <memory>

namespace ravelstrike {

/// Lane that runs the stage of one type (1 Hot, 3 Punch, 5 Diode, 6 Crush, 7 Blown, 8 Octave) with a
/// linear drive and a make-up gain that levelAtDrive sets. Built off the audio thread (it
/// allocates its stage); afterwards nothing allocates, a re-prepare included.
class ZoneTypeLane final : public kerv::ravelstrike::RsLane
{
public:
    /// Makes the stage of `type`, prepares it at 48000 Hz and characterises it, or copies the level
    /// tables and small-signal gain of `characterised` (a prepared, characterised stage of the same
    /// type, such as the shared preview stage) instead; switches small-signal mode on and takes the
    /// type's level correction table. Drive and output gain start at 1.
    explicit ZoneTypeLane(int type, const kerv::vesk::Stage* characterised = nullptr);

    /// Prepares the stage at the processing rate (keeping its level tables), then resets.
    void prepare(double sampleRate, double processingRate) override;
    void reset() override;
    /// Linear drive 10^(d/20); a drive that is not finite is ignored.
    void setDrive(double driveDb) override;
    /// Sets the output gain from the stage's level table and the correction at a drive clamped to
    /// 0..48 dB; always returns 0 dB, so the chain adds no gain of its own.
    double levelAtDrive(double driveDb) override;
    double smallSignalGain() const override;
    double pre(int channel, double x) override;
    double shape(int channel, double x) override;
    double post(int channel, double x) override;
    /// The stage's level change between two drives, from its average table.
    double levelChange(double driveDb, double deltaDb) override;

    int typeIndex() const noexcept { return type; }                     ///< the type it was built for
    const kerv::vesk::Stage& stage() const noexcept { return *owned; }  ///< the stage it runs
    const float* correctionTable() const noexcept { return correction; } ///< 17 points, or nullptr
    double driveGain() const noexcept { return drive; }                 ///< linear drive
    double outputGain() const noexcept { return output; }               ///< linear make-up gain

private:
    int type;
    std::unique_ptr<kerv::vesk::Stage> owned;
    const float* correction;
    double drive = 1.0;
    double output = 1.0;
};

} // namespace ravelstrike
