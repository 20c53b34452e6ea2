// Building a chain's lane bank and the process-wide preview stages of the target types.
#include "engine/LaneBank.h"

#include "stages/AliveLane.h"
#include "stages/MangleLane.h"
#include "stages/StageCharacterisations.h"
#include "stages/StageFactory.h"
#include "stages/TypeMap.h"
#include "stages/VoiceLane.h"
#include "stages/WireLane.h"
#include "stages/ZoneTypeLane.h"

namespace ravelstrike {
namespace {

using kerv::ravelstrike::characterStageType;

// The position in this list matters: entry i supplies the preview stage preview[i] and the lanes
// registered under stage type 84 + i, so entry 3 (type 6) goes with 87. Reordering it would
// register lanes under another type's id.
constexpr std::array<int, 6> kTargetTypes { 1, 3, 5, 6, 7, 8 }; // stage types 84..89 in order
constexpr int kFirstTargetStageType = 84;
constexpr int kFirstAmpStageType = 80;
constexpr int kFirstMangleStageType = 90;

using kerv::ravelstrike::makeStageOfType;

// Takes each stage from the factory to ready for reading at a fixed 48 kHz. It applies a stored
// characterisation instead of running characteriseStage(), as the product stages of a prepared
// chain do.
std::array<std::unique_ptr<Stage>, 6> buildPreviewStages()
{
    std::array<std::unique_ptr<Stage>, 6> preview;
    for (std::size_t i = 0; i < kTargetTypes.size(); ++i)
    {
        const int stageType = characterStageType(kTargetTypes[i]);
        preview[i] = makeStageOfType(stageType);
        preview[i]->prepare(48000.0);
        preview[i]->applyCharacterisation(kerv::vesk::storedCharacterisation(stageType));
        preview[i]->setSmallSignalMode(true);
    }
    return preview;
}

// Registers a typed entry when the table has room, then prepares and selects the chain's lanes.
void registerTyped(DriveChain& chain, int id, RsLane* main, const std::array<RsLane*, 4>& targets)
{
    LaneRegistry& r = chain.lanes;
    // With a full table the lanes stay owned by the bank but unregistered, and the chain is
    // neither prepared nor reselected.
    if (r.typedCount >= LaneRegistry::kCapacity)
        return;
    r.typed[static_cast<std::size_t>(r.typedCount++)] = { id, main, targets };
    chain.prepareLanes();
    chain.selectLanes();
}

template <typename Lane, typename... Args>
RsLane* appendLane(LaneBank& bank, Args... args)
{
    // The returned pointer stays valid as the vector grows, because reallocation moves the
    // unique_ptrs and not the lanes they own.
    bank.lanes.push_back(std::make_unique<Lane>(args...));
    return bank.lanes.back().get();
}

} // namespace

const std::array<std::unique_ptr<Stage>, 6>& previewStages()
{
    static const std::array<std::unique_ptr<Stage>, 6> preview = buildPreviewStages();
    return preview;
}

void buildLaneBank(DriveChain& chain, LaneBank& bank)
{
    // Product stages, appended to an empty list (the library stages go in front at the chain's
    // first preparation) or behind the 75 library stages; never twice.
    const std::size_t count = chain.stages.size();
    // Once the 21 stages are in, neither test holds: the count is 21 without the library and 96
    // with it, so a repeated call appends nothing.
    if ((count == 0 && chain.libraryStageCount == 0)
        || (count == static_cast<std::size_t>(DriveChain::kLibraryStages) && chain.libraryStageCount != 0))
    {
        for (int kind = 0; kind < kerv::ravelstrike::kProductKindCount; ++kind)
        {
            auto stage = kerv::ravelstrike::makeProductStage(kind);
            if (chain.prepared)
            {
                stage->prepare(chain.sampleRate);
                stage->characteriseStage();
                stage->setSmallSignalMode(true);
            }
            chain.stages.push_back(std::move(stage));
        }
    }

    // This guard covers the lanes only; the stage check above runs on every call.
    if (bank.built)
        return;

    // Amp types 0..3 register as stage types 80..83, each with one main lane and four separate
    // target lanes.
    for (int a = 0; a < 4; ++a)
    {
        const auto i = static_cast<std::size_t>(a);
        bank.ampLanes[i] = std::make_unique<AmpLane>(a);
        std::array<RsLane*, 4> targets {};
        for (std::size_t k = 0; k < 4; ++k)
        {
            bank.ampTargetLanes[i][k] = std::make_unique<AmpLane>(a);
            targets[k] = bank.ampTargetLanes[i][k].get();
        }
        registerTyped(chain, kFirstAmpStageType + a, bank.ampLanes[i].get(), targets);
    }

    bank.built = true;

    const auto& preview = previewStages();
    for (std::size_t i = 0; i < kTargetTypes.size(); ++i)
    {
        RsLane* wire = appendLane<WireLane>(bank);
        std::array<RsLane*, 4> targets {};
        // The four target lanes are separate objects but are all handed the same preview stage
        // through a const pointer. That stage is a process-wide static, so it belongs to no bank.
        for (auto& target : targets)
            target = appendLane<ZoneTypeLane>(bank, kTargetTypes[i], static_cast<const Stage*>(preview[i].get()));
        registerTyped(chain, kFirstTargetStageType + static_cast<int>(i), wire, targets);
    }

    for (int m = 0; m < 6; ++m)
    {
        // Values 0..3 of m make MangleLane 0..3, while 4 and 5 make AliveLane 0 and 1, registered
        // as 94 and 95. Each call creates a new lane, so the main lane and the four targets share
        // none.
        auto make = [&bank, m]() { return m < 4 ? appendLane<MangleLane>(bank, m) : appendLane<AliveLane>(bank, m - 4); };
        RsLane* main = make();
        std::array<RsLane*, 4> targets {};
        for (auto& target : targets)
            target = make();
        registerTyped(chain, kFirstMangleStageType + m, main, targets);
    }

    for (int v = 0; v <= 8; ++v)
    {
        if (v == 4)
            continue;
        RsLane* lane = appendLane<VoiceLane>(bank, v);
        LaneRegistry& r = chain.lanes;
        // When the voice table is full, the lane just created stays in the bank without an entry.
        if (r.voiceCount >= LaneRegistry::kCapacity)
            continue;
        r.voice[static_cast<std::size_t>(r.voiceCount++)] = { characterStageType(v), lane };
        // The variant is set before prepareLanes() and selectLanes() run, so both see the lane
        // with the chain's current character.
        lane->setVariant(chain.character);
        chain.prepareLanes();
        chain.selectLanes();
    }
}

} // namespace ravelstrike
