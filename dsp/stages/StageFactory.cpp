// The stage factories over the 96 stage types.
#include "stages/StageFactory.h"

#include "stages/CurveCatalogue.h"
#include "stages/DecapAStage.h"
#include "stages/J37Stage.h"
#include "stages/LaneKindStages.h"
#include "stages/LibraryStages.h"
#include "stages/MeasuredStage.h"
#include "stages/SaturnStage.h"

#include <algorithm>

namespace kerv::vesk {

// Turns a stage number into a newly allocated stage owned by the caller. makeStageOfType splits
// the range at 75, passing lower numbers to makeStage and the rest, less 75, to makeProductStage.
// Both end in a fallback, so each number yields a stage.
std::unique_ptr<Stage> makeTubeStage()
{
    return std::make_unique<TubeStage>();
}

std::unique_ptr<Stage> makeSaturnStage(int mode)
{
    return std::make_unique<SaturnStage>(std::clamp(mode, 0, SaturnStage::kModeCount - 1));
}

std::unique_ptr<Stage> makeStage(int type)
{
    // Types past the catalogue would read beyond its 64 curves: they make the last curve.
    type = std::min(type, 10 + kMeasuredCurveCount);
    // The cap above leaves 74 as the highest type, which becomes measured curve 63; type 11
    // becomes curve 0.
    switch (type)
    {
    case 1: return std::make_unique<TapeStage>();
    case 2: return std::make_unique<FoldStage>();
    case 3: return std::make_unique<FuzzStage>();
    case 4: return std::make_unique<CrushStage>();
    case 5:
    case 6:
    case 7:
    // Types 5..8 become modes 0..3, already inside the clamp of makeSaturnStage.
    case 8: return makeSaturnStage(type - 5);
    case 9: return std::make_unique<DecapAStage>();
    case 10: return std::make_unique<J37Stage>();
    default:
        if (type >= 11)
            return std::make_unique<MeasuredStage>(type - 11);
        return makeTubeStage(); // type 0 and every negative type
    }
}

} // namespace kerv::vesk

namespace kerv::ravelstrike {

// Returns the concrete type so that settings can be made first; makeProductStage converts the same
// pointer to the base type.
std::unique_ptr<PunchStage> makePunchStage()
{
    return std::make_unique<PunchStage>();
}

std::unique_ptr<vesk::Stage> makeStageOfType(int stageType)
{
    // Type 80 becomes kind 5, the first amp stage. Type 96 becomes kind 21 and so a Lo-Fi Crush,
    // while −1 goes to makeStage and becomes a Tube.
    return stageType < 75 ? vesk::makeStage(stageType) : makeProductStage(stageType - 75);
}

std::unique_ptr<vesk::Stage> makeProductStage(int kind)
{
    switch (kind)
    {
    case 1: return std::make_unique<HotTapeStage>();
    case 2: return makePunchStage();
    case 3: return std::make_unique<BlownStage>();
    case 4: return std::make_unique<OctaveStage>();
    default: break;
    }
    // Each family counts from 0: kind 8 is amp 3, kind 14 is zone type 5.
    if (kind >= 5 && kind <= 8)
        return std::make_unique<::ravelstrike::AmpStage>(kind - 5);
    if (kind >= 9 && kind <= 14)
        return std::make_unique<::ravelstrike::ZoneTypeStage>(kind - 9);
    if (kind >= 15 && kind <= 20)
        return std::make_unique<::ravelstrike::MangleStage>(kind - 15);
    return std::make_unique<LoFiCrushStage>(); // kind 0 and every kind out of range
}

} // namespace kerv::ravelstrike
