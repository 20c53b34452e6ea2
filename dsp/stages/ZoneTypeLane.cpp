// ZoneTypeLane: stage construction and characterisation, and the level-driven make-up gain.
#include "stages/ZoneTypeLane.h"

#include "stages/CharacterLevelCorrection.h"
#include "stages/StageFactory.h"
#include "stages/TypeMap.h"

#include <algorithm>
#include <cmath>

namespace ravelstrike {
namespace {

// Runs one stage of a chosen type as a lane that makes up its own level. The constructor fills the
// stage's level tables, setDrive sets the gain into the curve, levelAtDrive turns the tables into
// the gain after it, and shape applies both. The two setters are independent, so a drive change
// needs both calls to keep the level matched.
constexpr double kDbToLog = 0.11512925464970228; // ln(10)/20

// Clamp that sends NaN to the lower bound.
inline double clampTo(double v, double lo, double hi) noexcept
{
    return !(v > lo) ? lo : (v > hi ? hi : v);
}

std::unique_ptr<kerv::vesk::Stage> makeTypeStage(int type)
{
    return kerv::ravelstrike::makeStageOfType(kerv::ravelstrike::characterStageType(type));
}

} // namespace

ZoneTypeLane::ZoneTypeLane(int newType, const kerv::vesk::Stage* characterised)
    : type(newType),
      owned(makeTypeStage(newType)),
      correction(characterLevelCorrectionTable(newType))
{
    owned->prepare(48000.0);
    if (characterised != nullptr)
    {
        // Copying these values avoids measuring the stage again. The pointer itself is not kept by
        // the lane.
        owned->levelCompensation = characterised->levelCompensation;
        owned->levelCompensationByTestLevel = characterised->levelCompensationByTestLevel;
        owned->smallSignalGain = characterised->smallSignalGain;
    }
    else
    {
        owned->characteriseStage();
    }
    owned->setSmallSignalMode(true);
}

void ZoneTypeLane::prepare(double sampleRate, double processingRate)
{
    (void) sampleRate;
    // The stage runs at the processing rate, so the host rate is unused. Drive and output gain
    // survive this call and the reset.
    owned->prepare(processingRate);
    reset();
}

void ZoneTypeLane::reset()
{
    owned->reset();
}

void ZoneTypeLane::setDrive(double driveDb)
{
    if (std::isfinite(driveDb))
        drive = std::exp(driveDb * kDbToLog);
}

double ZoneTypeLane::levelAtDrive(double driveDb)
{
    double c = 0.0;
    if (correction != nullptr)
    {
        // The correction points lie 3 dB apart. A drive of 10 dB gives p = 3.33, a third of the
        // way from point 3 to point 4. Capping the index at 15 lets 48 dB read point 16 with a
        // fraction of 1, not a point past the end.
        const double p = clampTo(driveDb / 3.0, 0.0, 16.0);
        const int i = std::min(static_cast<int>(p), 15);
        c = correction[i] + static_cast<double>(correction[i + 1] - correction[i]) * (p - i);
    }
    const double e = clampTo(driveDb, 0.0, 48.0);
    // The level table is read in 1 dB steps, so it needs entries 0 to 48. A NaN drive was already
    // clamped to 0, which keeps this cast defined.
    const int j = std::min(static_cast<int>(e), 47);
    const auto& a = owned->levelCompensation;
    const double level = a[static_cast<size_t>(j)] + (a[static_cast<size_t>(j) + 1] - a[static_cast<size_t>(j)]) * (e - j);
    output = std::exp((level + c) * kDbToLog);
    return 0.0;
}

double ZoneTypeLane::smallSignalGain() const
{
    // For small signals the curve acts as a plain gain, so the gains before and after it multiply.
    return owned->smallSignalGain * drive * output;
}

double ZoneTypeLane::pre(int channel, double x)
{
    return owned->pre(channel, x);
}

double ZoneTypeLane::shape(int channel, double x)
{
    (void) channel;
    return owned->shape(x * drive) * output;
}

double ZoneTypeLane::post(int channel, double x)
{
    return owned->post(channel, x);
}

double ZoneTypeLane::levelChange(double driveDb, double deltaDb)
{
    return owned->levelChangeAt(driveDb, deltaDb, 4);
}

} // namespace ravelstrike
