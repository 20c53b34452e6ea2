// Drive chain construction, preparation, reset, lane selection and the configuration the engine
// hands to a chain.
#include "engine/DriveChain.h"

#include "engine/LevelCorrection.h"
#include "stages/CharacterLevelCorrection.h"
#include "stages/StageCharacterisations.h"
#include "stages/StageFactory.h"
#include "stages/TypeMap.h"

#include <algorithm>
#include <cmath>

namespace ravelstrike {
namespace {

// Clamps to lo..hi; a value that is not a number gives the fallback.
double clampOr(double x, double lo, double hi, double fallback) noexcept
{
    // The test comes first because std::clamp would pass NaN straight through.
    return std::isnan(x) ? fallback : std::clamp(x, lo, hi);
}

constexpr int kDiodeType = 5;
constexpr int kDiodeTargetStageType = 86;

} // namespace

void DriveChain::prepare(double rate)
{
    sampleRate = rate;

    // Only the first call builds stages; a later call with another rate prepares the existing ones
    // again.
    if (libraryStageCount != kLibraryStages)
    {
        // The product stages buildLaneBank appended stay behind the library stages, so that the
        // index of every stage is its stage type.
        std::vector<std::unique_ptr<Stage>> built;
        built.reserve(static_cast<std::size_t>(kStageTypes));
        for (int t = 0; t < kLibraryStages; ++t)
            built.push_back(kerv::vesk::makeStage(t));
        // On the first call libraryStageCount is 0, so every stage already in the vector moves
        // behind the new ones, starting at index 75. The std::min keeps the start inside the
        // vector.
        for (std::size_t i = std::min<std::size_t>(libraryStageCount, stages.size()); i < stages.size(); ++i)
            built.push_back(std::move(stages[i]));
        stages = std::move(built);
        libraryStageCount = kLibraryStages;
    }

    for (std::size_t type = 0; type < stages.size(); ++type)
    {
        Stage& stage = *stages[type];
        stage.prepare(rate);
        if (type < static_cast<std::size_t>(kStageTypes))
            stage.applyCharacterisation(kerv::vesk::storedCharacterisation(static_cast<int>(type)));
        else
            stage.characteriseStage();
        stage.setSmallSignalMode(true);
    }

    mainOversampler.design();
    eqBoostOversampler.design();
    defendOversampler.design();
    defendRoundTrip.design();

    const double sr = rate;
    // Exponents with −16 belong to glides stepped once per 16 samples, those with −1 to per-sample
    // ones. At 48 kHz this is 1 − exp(−16/480), about 0.033.
    targetGlide = 1.0 - std::exp(-16.0 / (0.01 * sr));
    fastTargetGlide = 1.0 - std::exp(-16.0 / (0.001 * sr));
    glideCoefRate = 1.0 - std::exp(-16.0 / (0.015 * sr));
    paramGlide = 1.0 - std::exp(-1.0 / (0.02 * sr));
    dcCoefficient = 1.0 - std::exp(-50.26548245743669 / sr);
    fastAttack = 1.0 - std::exp(-1.0 / (0.0003 * sr));
    fastRelease = 1.0 - std::exp(-1.0 / (0.012 * sr));
    slowAttack = 1.0 - std::exp(-1.0 / (0.015 * sr));
    slowRelease = 1.0 - std::exp(-1.0 / (0.25 * sr));
    dynGlide = 1.0 - std::exp(-1.0 / (0.001 * sr));
    // The zone fade is linear, unlike the exponential glides: 1/960 per sample at 48 kHz, so a
    // full fade takes 20 ms.
    zoneFadeStep = 1.0 / (0.02 * sr);

    prepared = true;
    prepareLanes();
    // Has to come last: reset copies the glide coefficients set above and designs filters for the
    // new rate.
    reset();
}

void DriveChain::reset() noexcept
{
    for (auto& stage : stages)
        stage->reset();
    mainOversampler.reset();
    defendOversampler.reset();
    defendRoundTrip.reset();

    emphasisState.fill(BiquadStatePair {});
    deemphasisState.fill(BiquadStatePair {});
    defendState.fill(BiquadStatePair {});
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        delayRing[ch].fill(0.0);
        defendRing[ch].fill(0.0);
        defendLive[ch] = false;
    }
    ringIndex = 0;

    sampleCounter = 0;
    envFast = envSlow = 0.0;

    for (int k = 0; k < 4; ++k)
    {
        const auto i = static_cast<std::size_t>(k);
        // Glides start at their targets, so nothing sweeps after a reset. The logarithm needs a
        // centre above 0, which the 40 Hz lower limit in applyTargetSettings ensures.
        glided[i].glideLogFocus = std::log(targets[i].focusHz);
        glided[i].glideWidth = targets[i].widthOct;
        glided[i].glideGainDb = effectiveTargetDb(k);
        targetGlideCoef[i] = fastGlide[i] ? fastTargetGlide : targetGlide;
    }

    driveDb = driveTargetDb;
    levelCorrectionGain = levelCorrectionTargetGain;
    levelCorrectionSmoothed = levelCorrectionDb;
    dcState.fill(0.0);

    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        zoneEmphasisState[ch].fill(BiquadState {});
        zoneDeemphasisState[ch].fill(BiquadState {});
    }

    // Emptied before designTargetFilters runs below, so that design cannot pick up estimates from
    // before the reset.
    levelEstimateSlots.fill(LevelEstimateSlot {});

    for (int k = 0; k < 4; ++k)
    {
        const auto i = static_cast<std::size_t>(k);
        // A zone lane starts silent if its target is muted or cuts; a target without its own stage
        // type keeps a fade of 1.
        const bool off = zoneType[i] >= 0 && (muted[i] || effectiveTargetDb(k) < 0.0);
        zoneFade[i] = off ? 0.0 : 1.0;
        zoneActive[i] = !off;
    }

    eqBoostSmoothed = eqBoostAmount;
    eqBoostActive = false;
    eqBoostRate = 0.0;
    resetEqBoost();
    // Runs after resetEqBoost, which makes the next design set the weights at once instead of
    // gliding them.
    if (eqBoostSmoothed > 0.0)
        designEqBoost();

    designZoneBands();

    dynGain = dynGainInv = dynGainTarget = dynGainInvTarget = 1.0;

    for (int e = 0; e < lanes.typedCount; ++e)
    {
        const TypedLaneEntry& entry = lanes.typed[static_cast<std::size_t>(e)];
        if (entry.main != nullptr)
            entry.main->reset();
        for (RsLane* lane : entry.targets)
            if (lane != nullptr)
                lane->reset();
    }
    for (int e = 0; e < lanes.voiceCount; ++e)
        if (RsLane* lane = lanes.voice[static_cast<std::size_t>(e)].lane)
            lane->reset();

    for (auto& meter : bandMeters)
        meter.clear();
    // The meters' running averages too: a non-finite piece must not leave them stuck.
    bandLevelAvgDb.fill(-120.0);
    bandExcessDb.fill(0.0);
    scopeRing.fill(0.0);
    for (auto& states : scopeDeemphasisState)
        states.fill(BiquadState {});
    scopeRingIndex = 0;

    // One design fills the whole coefficient ring, so a read of the slot in force 18 samples
    // earlier finds valid filters from the first sample on.
    designTargetFilters(eqSlots[0]);
    for (std::size_t s = 1; s < eqSlots.size(); ++s)
        eqSlots[s] = eqSlots[0];

    resetPending = false;
}

void DriveChain::applyEngineDefaults() noexcept
{
    targetGainLimitDb = 30.0;
    eqBoostCapDb = 12.0;
    // Until this is set both entries are −1, and isSpecialStageType matches no valid stage type.
    specialStageTypes = { kerv::ravelstrike::characterStageType(kDiodeType), kDiodeTargetStageType };
}

void DriveChain::selectLanes() noexcept
{
    // Cleared first, so a stage type without a registered lane ends with nullptr and the chain
    // falls back on its own stage.
    mainLane = nullptr;
    targetLanes.fill(nullptr);
    for (int e = 0; e < lanes.typedCount; ++e)
    {
        const TypedLaneEntry& entry = lanes.typed[static_cast<std::size_t>(e)];
        if (entry.id == stageType)
            mainLane = entry.main;
        for (std::size_t k = 0; k < 4; ++k)
            if (entry.id == zoneType[k])
                targetLanes[k] = entry.targets[k];
    }
    // Runs after the typed search so that a voice lane replaces the typed main lane at GENTLE and
    // BRUTAL. Neither loop breaks early, so the last matching entry wins.
    if (character != 1)
        for (int e = 0; e < lanes.voiceCount; ++e)
            if (lanes.voice[static_cast<std::size_t>(e)].id == stageType)
                mainLane = lanes.voice[static_cast<std::size_t>(e)].lane;
    // Depends on the final lane choice: the chain shapes the character itself unless the chosen
    // lane reports that it handles the variant.
    characterShaping = character != 1 && !(mainLane != nullptr && mainLane->handlesVariant());
    dynamicsWeight = mainLane != nullptr ? mainLane->variantDynamicsWeight() : 1.0;
}

void DriveChain::prepareLanes() noexcept
{
    const double r = processingRate();
    for (int e = 0; e < lanes.typedCount; ++e)
    {
        const TypedLaneEntry& entry = lanes.typed[static_cast<std::size_t>(e)];
        if (entry.main != nullptr)
            entry.main->prepare(sampleRate, r);
        // Target lanes get the processing rate for both arguments, 192 kHz at a 48 kHz sample rate
        // with oversampling on, whereas main and voice lanes also get the plain sample rate.
        for (RsLane* lane : entry.targets)
            if (lane != nullptr)
                lane->prepare(r, r);
    }
    for (int e = 0; e < lanes.voiceCount; ++e)
        if (RsLane* lane = lanes.voice[static_cast<std::size_t>(e)].lane)
            lane->prepare(sampleRate, r);
}

void DriveChain::applyConfig(const EngineConfig& config) noexcept
{
    const int lastStage = static_cast<int>(stages.size()) - 1;
    // The lower limit is applied last, so an empty stage list (lastStage −1) still gives type 0,
    // for which stageAt returns nullptr.
    stageType = std::max(0, std::min(config.stageType, lastStage));
    selectLanes();

    const bool off = config.oversample != 0;
    if (oversamplingOff != off)
    {
        // The flag must change before prepareLanes, which reads it through processingRate. Lanes
        // are prepared again only when the switch flips.
        oversamplingOff = off;
        prepareLanes();
    }

    zoneCount = 0;
    for (std::size_t k = 0; k < 4; ++k)
    {
        // Any negative type becomes −1, meaning none, while types that are too high fall back to
        // the last stage.
        zoneType[k] = config.zoneType[k] < 0 ? -1 : std::max(0, std::min(config.zoneType[k], lastStage));
        // Packs the targets in use to the front: types {−1, 5, −1, 80} give zoneTargets 1 and 3
        // with zoneCount 2. Entries from zoneCount on are leftovers and must not be read.
        if (zoneType[k] >= 0)
            zoneTargets[static_cast<std::size_t>(zoneCount++)] = static_cast<std::int32_t>(k);
    }
    selectLanes();

    correctionTable = characterLevelCorrectionTable(config.type);
    correctionCount = kCharacterCorrectionPoints;
    // 17 points 3 dB apart span 0 to 48 dB, the same range the drive is clamped to in
    // applyTargetSettings.
    correctionStep = 3.0;

    // Back to unity, so a dynamic gain built up under the previous configuration does not carry
    // over.
    dynGain = dynGainInv = dynGainTarget = dynGainInvTarget = 1.0;

    character = std::clamp(config.character, 0, 2);
    dynamicDrive = character != 1;
    // Every registered lane gets the variant, not just the selected one, so a later change of
    // stage type finds its lane already set.
    for (int e = 0; e < lanes.typedCount; ++e)
        if (RsLane* lane = lanes.typed[static_cast<std::size_t>(e)].main)
            lane->setVariant(character);
    for (int e = 0; e < lanes.voiceCount; ++e)
        if (RsLane* lane = lanes.voice[static_cast<std::size_t>(e)].lane)
            lane->setVariant(character);

    // Selection reads the character and the lanes' variant handling, both updated just above; the
    // earlier calls still saw the old character.
    selectLanes();
}

void DriveChain::applyTargetSettings(const EngineSettings& settings, int type, bool autoLevel, int chainCharacter) noexcept
{
    driveTargetDb = clampOr(settings.drive, 0.0, 48.0, 0.0);
    const TargetSettings defaults;
    for (std::size_t k = 0; k < 4; ++k)
    {
        const TargetSettings& t = settings.targets[k];
        targets[k].focusHz = clampOr(t.focus, 40.0, 12000.0, defaults.focus);
        targets[k].widthOct = clampOr(t.width, 0.25, 6.0, defaults.width);
        // The limit is a member: 30 dB once applyEngineDefaults has run, 18 dB before that. NaN
        // becomes 0 dB.
        targets[k].gainDb = clampOr(t.amount, -targetGainLimitDb, targetGainLimitDb, 0.0);
        fastGlide[k] = t.fastGlide;
        muted[k] = !t.on;
        const bool boostOn = t.eq && t.on;
        // The changed flag is raised only on a real flip and is not cleared here, so repeating the
        // same settings leaves a moving weight alone.
        if (boostOn != eqBoostOn[k])
        {
            eqBoostOn[k] = boostOn;
            eqBoostChanged[k] = true;
        }
    }

    // Works on a copy, so the type, auto level and character chosen for this chain reach the
    // correction without altering the caller's settings.
    EngineSettings own = settings;
    own.type = type;
    own.autoLevel = autoLevel;
    own.character = chainCharacter;
    levelCorrectionDb = clampOr(laneLevelCorrection(own), -48.0, 48.0, 0.0);
    // Converts dB to an amplitude factor, so 6 dB gives about 1.995; the clamp above keeps it
    // between roughly 0.004 and 251.
    levelCorrectionTargetGain = std::pow(10.0, levelCorrectionDb / 20.0);

    eqBoostAmount = clampOr(settings.eqBoost, 0.0, 1.0, 0.0);
    specialStageTypes = { kerv::ravelstrike::characterStageType(kDiodeType), kDiodeTargetStageType };
}

} // namespace ravelstrike
