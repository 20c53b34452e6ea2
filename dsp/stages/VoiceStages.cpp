// The gentle and brutal settings of the nine voices.
#include "stages/VoiceStages.h"

#include "stages/GentleStages.h"
#include "stages/LibraryStages.h"
#include "stages/ProductStages.h"
#include "stages/StageFactory.h"
#include "stages/TypeMap.h"

#include <algorithm>
#include <cmath>

namespace ravelstrike {
namespace {

using kerv::vesk::Stage;

// Chooses and sets up the shaping stage for one voice, and computes a one-pole tone coefficient.
// makeVoiceStage sends character 0 to the gentle switch and any other value to the brutal one, and
// the chosen switch hands ownership of its stage to the caller. Values assigned here replace the
// stage's own starting values, and a setting that is not assigned keeps what the stage or its
// factory gave it. Neither switch prepares or characterises a stage, so the caller does both
// before running audio through it.
std::unique_ptr<Stage> gentleStage(int voice)
{
    switch (voice)
    {
    case 0:
        return std::make_unique<GentleCurveStage>(0);
    case 1:
    {
        auto s = std::make_unique<GentleHotStage>();
        s->emphasisGainDb = 9.0;
        s->threshold = 0.12;
        s->ratio = 1.5;
        s->attackSeconds = 0.01;
        return s;
    }
    case 2:
        return std::make_unique<GentleCurveStage>(2);
    case 3:
    {
        // Both characters start from the same punch factory. This one leaves presenceHz and
        // lowCutDb as the factory set them, while the brutal voice 3 overrides both, so changing
        // the factory's values for those two alters the gentle sound only.
        auto s = kerv::ravelstrike::makePunchStage();
        s->presenceBoostDb = 5.0;
        s->presenceNetDb = 2.0;
        s->bias = 0.3;
        s->exponent = 4.0;
        s->transientDb = 5.0;
        s->lowNetDb = -1.5;
        return s;
    }
    case 5:
        return std::make_unique<GentleCurveStage>(5);
    case 6:
    {
        auto s = std::make_unique<GentleCrushStage>();
        s->steps = 5.0;
        s->smoothing = 0.2;
        return s;
    }
    case 7:
    {
        auto s = std::make_unique<GentleBlownStage>();
        s->drive = 2.5;
        s->offset = 0.3;
        s->core = 0.04;
        return s;
    }
    case 8:
    {
        auto s = std::make_unique<GentleOctaveStage>();
        s->drive = 2.0;
        s->mix = 0.64;
        return s;
    }
    // No case handles 4, so that voice lands here with the out-of-range numbers and still gets a
    // usable stage object instead of a null pointer.
    default:
        return std::make_unique<CurveStage>(VoiceCurve::identity);
    }
}

std::unique_ptr<Stage> brutalStage(int voice)
{
    switch (voice)
    {
    case 0:
        return std::make_unique<CurveStage>(VoiceCurve::offsetTube);
    case 1:
    {
        auto s = std::make_unique<kerv::ravelstrike::HotTapeStage>();
        s->emphasisGainDb = 20.0;
        s->emphasisHz = 1500.0;
        s->bumpGainDb = 0.0;
        s->bumpHz = 65.0;
        s->knee = 2.2;
        s->lowPassHz = 12000.0;
        s->ratio = 3.5;
        s->attackSeconds = 0.015;
        s->deemphasisGainDb = 13.0;
        s->deemphasisHz = 2500.0;
        s->preBumpGainDb = 7.0;
        return s;
    }
    // Runs with the settings the stage is constructed with, as nothing is overridden here.
    case 2:
        return std::make_unique<kerv::vesk::FuzzStage>();
    case 3:
    {
        auto s = kerv::ravelstrike::makePunchStage();
        s->presenceBoostDb = 14.0;
        s->presenceHz = 2500.0;
        s->presenceNetDb = 10.0;
        s->bias = 0.55;
        s->exponent = 12.0;
        s->transientDb = 14.0;
        s->lowCutDb = 15.0;
        s->lowNetDb = -6.5;
        return s;
    }
    case 5:
        // The "Diode" type's stage is the first of types 0..74 named "Half 2" (Tube when none is).
        return kerv::vesk::makeStage(kerv::ravelstrike::characterStageType(5));
    case 6:
    {
        auto s = std::make_unique<kerv::ravelstrike::LoFiCrushStage>();
        s->steps = 2.0;
        s->smoothing = 0.1;
        return s;
    }
    case 7:
    {
        auto s = std::make_unique<kerv::ravelstrike::BlownStage>();
        s->drive = 7.0;
        s->offset = 0.45;
        s->highPassHz = 150.0;
        s->peakGainDb = 8.0;
        return s;
    }
    case 8:
    {
        auto s = std::make_unique<kerv::ravelstrike::OctaveStage>();
        s->drive = 3.5;
        return s;
    }
    default:
        return std::make_unique<CurveStage>(VoiceCurve::identity);
    }
}

} // namespace

std::unique_ptr<Stage> makeVoiceStage(int voice, int character)
{
    return character == 0 ? gentleStage(voice) : brutalStage(voice);
}

double toneCoefficient(double frequency, double rate) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    // The cap holds the tangent's argument at or below 0.45π, short of the pole at π/2 where the
    // result would blow up and then turn negative. At 48000 Hz a request for 30000 Hz is treated
    // as 21600 Hz: t is about 6.31 and the result about 0.863. A request for 1000 Hz gives about
    // 0.0615, and 0 Hz gives 0.
    const double t = std::tan(pi * std::min(frequency, 0.45 * rate) / rate);
    return t / (t + 1.0);
}

} // namespace ravelstrike
