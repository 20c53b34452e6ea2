// Drive chain construction, lane bank, preparation, lane selection, configuration and reset.
#include "support/AllocationCounter.h"
#include "ChainTestSupport.h"

#include "engine/EngineConfig.h"
#include "engine/LaneBank.h"
#include "engine/LevelCorrection.h"
#include "stages/AmpLane.h"
#include "stages/StageFactory.h"
#include "stages/TypeMap.h"
#include "stages/ZoneTypeLane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace ravelstrike;

namespace {

// One bank and chain, built and prepared at 48 kHz as the engine does, shared by the tests
// (preparation characterises 96 stages).
struct Prepared
{
    // The registry inside the chain points at lanes that the bank owns, so the two must live
    // together. Declared first, the bank would also be destroyed last.
    LaneBank bank;
    DriveChain chain;
};

// Tests that change this shared chain put back the default configuration and settings and then
// call reset, because the next test in the process starts from whatever state is left here.
Prepared& prepared()
{
    // The static pointer is initialised by the first caller and never deleted, so no destructor
    // runs at process exit.
    static Prepared* p = [] {
        auto* q = new Prepared;
        // The bank is built before the first prepare: this step adds the 21 product stages and
        // registers the lanes, and prepare then brings in the 75 library stages and sets the lanes
        // to the rate.
        buildLaneBank(q->chain, q->bank);
        q->chain.prepare(48000.0);
        q->chain.applyEngineDefaults();
        return q;
    }();
    return *p;
}

std::string stageName(int type)
{
    // Types 0 to 74 come from the library and the rest from the product list, which counts from 0:
    // type 80 is product stage 5. Returning a std::string copies the name while the temporary
    // stage still exists.
    return type < 75 ? kerv::vesk::makeStage(type)->name() : kerv::ravelstrike::makeProductStage(type - 75)->name();
}

// Fills the configuration directly instead of going through fromSettings, so a test can hand
// applyConfig stage types and characters that are out of range. A zone of -1 means the target has
// no type of its own.
EngineConfig configFor(int stageType, int character, std::array<int, 4> zones = { -1, -1, -1, -1 })
{
    EngineConfig c;
    c.stageType = stageType;
    c.character = character;
    c.zoneType = zones;
    return c;
}

} // namespace

TEST(DriveChainConstruction, HoldsTheTableValuesAndNoStages)
{
    auto chain = std::make_unique<DriveChain>();
    EXPECT_TRUE(chain->stages.empty());
    EXPECT_FALSE(chain->prepared);
    EXPECT_EQ(chain->sampleRate, 48000.0);
    EXPECT_EQ(chain->targets[2].focusHz, 1000.0);
    EXPECT_EQ(chain->targets[2].gainDb, 9.0);
    // The focus glides as a natural logarithm, so the glided state must start at log(1000) and not
    // at 1000 to agree with the target.
    EXPECT_EQ(chain->glided[1].glideLogFocus, std::log(1000.0));
    EXPECT_EQ(chain->zoneType[3], -1);
    EXPECT_EQ(chain->targetGainLimitDb, 18.0);
    EXPECT_EQ(chain->eqBoostCapDb, 1e9);
    EXPECT_EQ(chain->bandLevelAvgDb[0], -120.0);
    EXPECT_EQ(chain->specialStageTypes[0], -1);
    EXPECT_EQ(chain->mainLane, nullptr);
    // An empty estimate slot holds a drive far outside the range in use, so a first request cannot
    // match it and has to compute.
    EXPECT_EQ(chain->levelEstimateSlots[4].driveDb, -1e9);
}

TEST(DriveChainPrepare, HasEveryStageAtItsTypeAndASecondPrepareKeepsThem)
{
    auto& p = prepared();
    ASSERT_EQ(p.chain.stages.size(), 96u);
    EXPECT_EQ(p.chain.libraryStageCount, 75u);
    // The index in the list is the type number itself, 75 library stages followed by 21 product
    // stages. Lane selection and the zone types rely on this order.
    for (int t = 0; t < 96; ++t)
        EXPECT_EQ(stageName(t), p.chain.stages[static_cast<size_t>(t)]->name()) << t;

    // Addresses are remembered, not names: a second preparation that rebuilt equal stages would
    // still break whoever holds a pointer to the old ones.
    std::vector<const Stage*> before;
    for (const auto& s : p.chain.stages)
        before.push_back(s.get());
    buildLaneBank(p.chain, p.bank); // the engine's next preparation: appends nothing
    // The count is taken after buildLaneBank, so only the prepare call itself has to be free of
    // allocations.
    const long allocations = testsupport::allocationCount();
    p.chain.prepare(48000.0);
    EXPECT_EQ(testsupport::allocationCount(), allocations) << "a re-prepare at the same rate allocated";
    p.chain.applyEngineDefaults();
    ASSERT_EQ(p.chain.stages.size(), 96u);
    for (size_t t = 0; t < 96; ++t)
        EXPECT_EQ(p.chain.stages[t].get(), before[t]);
}

TEST(DriveChainPrepare, StagesCarryTheCharacterisationOfTheirType)
{
    // Measured once per process and copied; it must equal measuring the stage itself.
    const DriveChain& c = prepared().chain;
    // The picks include both ends of the library (0 and 74), both ends of the product range (75
    // and 95), the step to the typed lanes (79 and 80) and the two special stage types 32 and 86.
    for (int t : { 0, 4, 9, 32, 74, 75, 77, 79, 80, 86, 95 })
    {
        auto fresh = t < 75 ? kerv::vesk::makeStage(t) : kerv::ravelstrike::makeProductStage(t - 75);
        fresh->prepare(48000.0);
        fresh->characteriseStage();
        const Stage& s = *c.stages[static_cast<size_t>(t)];
        // The tables are compared exactly, without a tolerance, because the chain holds a copy of
        // a measurement that gives the same bits when repeated.
        EXPECT_EQ(s.levelCompensation, fresh->levelCompensation) << t;
        EXPECT_EQ(s.levelCompensationByTestLevel, fresh->levelCompensationByTestLevel) << t;
        EXPECT_EQ(s.smallSignalGain, fresh->smallSignalGain) << t;
    }
}

TEST(DriveChainPrepare, SetsTheCoefficientsForTheRate)
{
    const DriveChain& c = prepared().chain;
    // The target glides advance once per control step of 16 samples. 10 ms is 480 samples or 30
    // steps, so the coefficient is 1 - e^(-1/30) = 0.03278; 1 ms is 3 steps and gives 1 - e^(-1/3)
    // = 0.28347.
    EXPECT_NEAR(c.targetGlide, 0.03278, 1e-5);
    EXPECT_NEAR(c.fastTargetGlide, 0.28347, 1e-5);
    // This one moves the glide coefficient itself, with a time constant of 15 ms: 720 samples are
    // 45 control steps, and 1 - e^(-1/45) = 0.02198.
    EXPECT_NEAR(c.glideCoefRate, 0.02198, 1e-5);
    EXPECT_NEAR(c.paramGlide, 0.0010411, 1e-7);
    EXPECT_NEAR(c.dcCoefficient, 0.0010466, 1e-7);
    EXPECT_NEAR(c.dynGlide, 0.020618, 1e-6);
    // The zone fade is linear and counted per sample: 960 steps at 48 kHz take 20 ms.
    EXPECT_DOUBLE_EQ(c.zoneFadeStep, 1.0 / 960.0);
    EXPECT_TRUE(c.prepared);
}

TEST(LaneBank, RegistersTheTypedAndVoiceLanesInOrder)
{
    const LaneRegistry& r = prepared().chain.lanes;
    ASSERT_EQ(r.typedCount, 16);
    // Entry e serves type 80 + e, so a typed lane can be found by subtraction. Each entry has one
    // main lane and one lane per target.
    for (int e = 0; e < 16; ++e)
    {
        EXPECT_EQ(r.typed[static_cast<size_t>(e)].id, 80 + e);
        EXPECT_NE(r.typed[static_cast<size_t>(e)].main, nullptr);
        for (RsLane* lane : r.typed[static_cast<size_t>(e)].targets)
            EXPECT_NE(lane, nullptr);
    }
    // The position in this list matters to the selection test below, which expects entry 1 for
    // type 76 and entry 4 for type 32.
    const int voiceIds[] { 0, 76, 3, 77, 32, 75, 78, 79 };
    ASSERT_EQ(r.voiceCount, 8);
    for (int e = 0; e < 8; ++e)
        EXPECT_EQ(r.voice[static_cast<size_t>(e)].id, voiceIds[e]);
    // 6 × 5 target-type lanes, 6 × 5 mangle and alive lanes, 8 voice lanes; the amp lanes apart.
    EXPECT_EQ(prepared().bank.lanes.size(), 68u);
    // The 16 typed entries have 5 lanes each. Twelve of them account for 60 of the 68 lanes above;
    // the first four are the amp entries, whose lanes sit in arrays of their own.
    EXPECT_EQ(r.typed[0].main, prepared().bank.ampLanes[0].get());
    EXPECT_EQ(r.typed[3].targets[2], prepared().bank.ampTargetLanes[3][2].get());
}

TEST(LaneBank, TargetTypeLanesCopyThePreviewCharacterisation)
{
    // Prepared at another rate than the preview's 48 kHz, the copied tables stay.
    auto bank = std::make_unique<LaneBank>();
    // This test uses its own bank and chain, since preparing at 96 kHz would leave the shared pair
    // at the wrong rate for the tests after it.
    auto chain = std::make_unique<DriveChain>();
    buildLaneBank(*chain, *bank);
    chain->prepare(96000.0);
    const LaneRegistry& r = chain->lanes;
    const auto& preview = previewStages();
    // The target types fill the typed entries 4 to 9, so preview stage i belongs to entry 4 + i.
    // The cast below proves that the entry really is of that kind.
    for (int i = 0; i < 6; ++i)
        for (RsLane* lane : r.typed[static_cast<size_t>(4 + i)].targets)
        {
            auto* zone = dynamic_cast<ZoneTypeLane*>(lane);
            ASSERT_NE(zone, nullptr);
            const Stage& s = zone->stage();
            const Stage& ref = *preview[static_cast<size_t>(i)];
            EXPECT_EQ(s.levelCompensation, ref.levelCompensation) << i;
            EXPECT_EQ(s.levelCompensationByTestLevel, ref.levelCompensationByTestLevel) << i;
            EXPECT_EQ(s.smallSignalGain, ref.smallSignalGain) << i;
            EXPECT_EQ(std::string(s.name()), stageName(kerv::ravelstrike::characterStageType(zone->typeIndex())));
            // The stage runs at four times the chain's rate, 384 kHz here, while its tables still
            // come from the 48 kHz measurement: preparing must not measure them again.
            EXPECT_EQ(s.sampleRate, 4.0 * 96000.0);
        }
}

TEST(DriveChainConfig, SwitchingOversamplingPreparesTheLanesAtTheNewProcessingRate)
{
    auto& p = prepared();
    DriveChain& c = p.chain;
    auto* zone = dynamic_cast<ZoneTypeLane*>(c.lanes.typed[5].targets[1]);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->stage().sampleRate, 192000.0);
    EngineConfig off = configFor(0, 1);
    // A factor of 1 means no oversampling, so the lane's stage drops from 4 × 48 kHz = 192 kHz to
    // 48 kHz.
    off.oversample = 1;
    c.applyConfig(off);
    EXPECT_TRUE(c.oversamplingOff);
    EXPECT_EQ(c.processingRate(), 48000.0);
    EXPECT_EQ(zone->stage().sampleRate, 48000.0);
    c.applyConfig(configFor(0, 1));
    // The pointer obtained before the switch is still used here: lanes are prepared again in
    // place, not replaced.
    EXPECT_EQ(zone->stage().sampleRate, 192000.0);
    c.reset();
}

TEST(LaneBank, VoiceLanesTakeTheChainsCharacterAndTargetLanesStayNormal)
{
    auto bank = std::make_unique<LaneBank>();
    auto chain = std::make_unique<DriveChain>();
    // The character is set before the bank is built because the voice lanes take it over at that
    // moment.
    chain->character = 0;
    buildLaneBank(*chain, *bank);
    // Only the 21 product stages exist so far, so at this point a position in the list is not yet
    // a type number.
    EXPECT_EQ(chain->stages.size(), 21u); // the library stages come with the first prepare
    const LaneRegistry& r = chain->lanes;
    EXPECT_DOUBLE_EQ(r.voice[0].lane->driveScale(), 0.85); // Warm at GENTLE drives less
    auto* ampTarget = dynamic_cast<AmpLane*>(r.typed[1].targets[0]);
    ASSERT_NE(ampTarget, nullptr);
    // Character 1 is NORMAL: a target's amp lane keeps it even though the chain was set to 0.
    EXPECT_EQ(ampTarget->character(), 1);
}

TEST(LaneSelection, PicksLanesByStageTypeAndCharacter)
{
    auto& p = prepared();
    DriveChain& c = p.chain;
    const LaneRegistry& r = c.lanes;
    struct Case { int stageType, character; RsLane* main; bool shaping; };
    // A null main lane means the stage itself runs. The chain then does the shaping, but only away
    // from NORMAL; wherever a lane is chosen, shaping stays off so that the character is not
    // applied twice.
    const Case cases[] {
        { 10, 1, nullptr, false },            // a library stage: no lane at NORMAL
        { 10, 2, nullptr, true },
        { 76, 1, nullptr, false },            // HOT at NORMAL: its own stage
        { 76, 0, r.voice[1].lane, false },    // HOT at GENTLE: the voice lane of type 1
        { 76, 2, r.voice[1].lane, false },
        { 32, 2, r.voice[4].lane, false },    // DIODE
        { 2, 0, nullptr, true },              // FOLD has no voice lane: the chain shapes
        { 80, 1, r.typed[0].main, false },    // CLEAN: its amp lane
        { 83, 2, r.typed[3].main, false },
        { 91, 0, r.typed[11].main, false },   // SMEAR
        { 95, 2, r.typed[15].main, false },   // QUAKE
    };
    for (const Case& k : cases)
    {
        c.applyConfig(configFor(k.stageType, k.character));
        EXPECT_EQ(c.mainLane, k.main) << k.stageType << " " << k.character;
        EXPECT_EQ(c.characterShaping, k.shaping) << k.stageType << " " << k.character;
        EXPECT_EQ(c.dynamicDrive, k.character != 1);
        EXPECT_DOUBLE_EQ(c.dynamicsWeight, k.main != nullptr ? k.main->variantDynamicsWeight() : 1.0);
    }
    // Targets with a typed zone type get that entry's lane of the same target index.
    c.applyConfig(configFor(0, 1, { 84, -1, 90, 3 }));
    // Type 84 is entry 84 - 80 = 4 and type 90 is entry 10. Type 3 has no typed lane, yet its
    // target still counts as a zone, so zoneTargets lists 0, 2 and 3 without gaps.
    EXPECT_EQ(c.targetLanes[0], r.typed[4].targets[0]);
    EXPECT_EQ(c.targetLanes[1], nullptr);
    EXPECT_EQ(c.targetLanes[2], r.typed[10].targets[2]);
    EXPECT_EQ(c.targetLanes[3], nullptr); // a plain stage type runs the stage
    EXPECT_EQ(c.zoneCount, 3);
    EXPECT_EQ(c.zoneTargets[0], 0);
    EXPECT_EQ(c.zoneTargets[1], 2);
    EXPECT_EQ(c.zoneTargets[2], 3);
    // Out-of-range types are clamped to the stage list.
    c.applyConfig(configFor(400, 7, { 500, -9, -1, -1 }));
    // 400 and 500 end at the last stage, 95, and character 7 at 2. The -9 becomes -1, so a bad
    // negative type reads as no own type and not as stage 0.
    EXPECT_EQ(c.stageType, 95);
    EXPECT_EQ(c.character, 2);
    EXPECT_EQ(c.zoneType[0], 95);
    EXPECT_EQ(c.zoneType[1], -1);
    c.applyConfig(configFor(0, 1));
    c.reset();
}

TEST(DriveChainConfig, EngineSettingsReachTheChainClampedWithTheProductsLimits)
{
    auto& p = prepared();
    DriveChain& c = p.chain;
    // Once the shared chain is set up these limits replace the constructed ones of 18 dB and 1e9
    // checked in the first test.
    EXPECT_EQ(c.targetGainLimitDb, 30.0);
    EXPECT_EQ(c.eqBoostCapDb, 12.0);
    EXPECT_EQ(c.specialStageTypes[0], 32);
    EXPECT_EQ(c.specialStageTypes[1], 86);

    EngineSettings s;
    s.drive = 60.0f;
    s.targets[0].amount = 40.0f;
    s.targets[1].amount = -40.0f;
    s.targets[2].focus = 5.0f;
    s.targets[2].width = 9.0f;
    s.targets[3].on = false;
    s.targets[3].amount = std::numeric_limits<float>::quiet_NaN();
    s.eqBoost = 3.0f;
    // The flags are cleared first so that any flag found set afterwards comes from this call. Only
    // target 3 was switched off, so its flag is set and that of target 0 stays clear.
    c.eqBoostChanged.fill(false);
    c.applyTargetSettings(s, 9, true, 2);
    EXPECT_EQ(c.driveTargetDb, 48.0);
    EXPECT_EQ(c.targets[0].gainDb, 30.0);
    EXPECT_EQ(c.targets[1].gainDb, -30.0);
    EXPECT_EQ(c.targets[2].focusHz, 40.0);
    EXPECT_EQ(c.targets[2].widthOct, 6.0);
    // A gain that is not a number becomes 0 dB, which leaves the band neutral instead of spreading
    // the NaN through the filters.
    EXPECT_EQ(c.targets[3].gainDb, 0.0);
    EXPECT_TRUE(c.muted[3]);
    EXPECT_FALSE(c.eqBoostOn[3]);
    EXPECT_TRUE(c.eqBoostChanged[3]);
    EXPECT_FALSE(c.eqBoostChanged[0]);
    EXPECT_EQ(c.eqBoostAmount, 1.0);
    // The correction is worked out for the type and character passed as arguments, 9 and 2, and
    // not for those inside the settings, so the expected value needs a copy with both replaced.
    EngineSettings own = s;
    own.type = 9;
    own.character = 2;
    EXPECT_DOUBLE_EQ(c.levelCorrectionDb, std::clamp(laneLevelCorrection(own), -48.0, 48.0));
    EXPECT_DOUBLE_EQ(c.levelCorrectionTargetGain, std::pow(10.0, c.levelCorrectionDb / 20.0));
    c.applyTargetSettings(EngineSettings {}, 0, true, 1);
    c.reset();
}

TEST(EngineConfig, DerivesStageAndZoneTypesFromTheSettings)
{
    EngineSettings s;
    s.type = 5;
    s.character = 9;
    s.stereo = -2;
    // The fourth field is a zone code counted from 1, with 0 for none: code 86 gives stage type
    // 85. The seventh field is the on switch.
    s.targets[0] = { 1000.0f, 1.5f, 6.0f, 86, 0, true, true, false };
    s.targets[1] = { 1000.0f, 1.5f, 0.0f, 86, 0, true, true, false };  // not placed
    s.targets[2] = { 1000.0f, 1.5f, -3.0f, 86, 0, true, false, false }; // switched off
    s.targets[3] = { 1000.0f, 1.5f, std::numeric_limits<float>::quiet_NaN(), 91, 0, true, true, false };
    const EngineConfig c = EngineConfig::fromSettings(s);
    EXPECT_EQ(c.stageType, 32);
    EXPECT_EQ(c.zoneType[0], 85);
    EXPECT_EQ(c.zoneType[1], -1);
    EXPECT_EQ(c.zoneType[2], -1);
    // The NaN amount differs from 0, so the target counts as placed and keeps its type; its gain
    // is dealt with later, in applyTargetSettings.
    EXPECT_EQ(c.zoneType[3], 90);
    EXPECT_EQ(c.character, 2);
    EXPECT_EQ(c.stereo, 0);
    EXPECT_EQ(c.type, 5);
    EngineConfig d = c;
    EXPECT_TRUE(d == c);
    d.zoneType[2] = 4;
    EXPECT_TRUE(d != c);
}

TEST(DriveChainReset, ZoneLanesStartOffForDefendingTargetsAndOnForAttacks)
{
    auto& p = prepared();
    DriveChain& c = p.chain;
    EngineSettings s;
    s.targets[0].amount = -6.0f;
    s.targets[0].zoneCode = 88;
    s.targets[1].amount = 6.0f;
    s.targets[1].zoneCode = 88;
    c.applyConfig(EngineConfig::fromSettings(s));
    // The order matters: the configuration gives the targets their zone types, the settings give
    // their gains, and reset reads both to decide which zone lanes start running.
    c.applyTargetSettings(s, 0, true, 1);
    c.reset();
    // Reset jumps straight to the end of the fade. A defending target has no use for its lane, so
    // it starts at 0 and inactive; an attacking one starts at 1.
    EXPECT_EQ(c.zoneFade[0], 0.0);
    EXPECT_FALSE(c.zoneActive[0]);
    EXPECT_EQ(c.zoneFade[1], 1.0);
    EXPECT_TRUE(c.zoneActive[1]);
    EXPECT_EQ(c.glided[0].glideGainDb, -6.0);
    EXPECT_EQ(c.eqSlots[0].defendMask, 0x1u);
    c.applyConfig(configFor(0, 1));
    c.applyTargetSettings(EngineSettings {}, 0, true, 1);
    c.reset();
}

TEST(DriveChainReset, FillsEveryCoefficientSlotWithOneDesignAndAllocatesNothing)
{
    auto& p = prepared();
    DriveChain& c = p.chain;
    EngineSettings s;
    s.drive = 24.0f;
    s.targets[0].amount = 9.0f;
    s.targets[2].amount = -9.0f;
    s.eqBoost = 1.0f;
    c.applyTargetSettings(s, 0, true, 1);
    // The counter, the envelope and one estimate slot are dirtied on purpose, so the checks below
    // show that reset clears them.
    c.sampleCounter = 999;
    c.envFast = 0.5;
    c.levelEstimateSlots[3].riseDb = 4.0;
    const long allocations = testsupport::allocationCount();
    c.reset();
    EXPECT_EQ(testsupport::allocationCount(), allocations) << "reset allocated";
    // Slot 0 is compared byte for byte with the seven others, so whichever slot is read first
    // after a reset, the filters are the same.
    for (size_t slot = 1; slot < 8; ++slot)
        EXPECT_EQ(std::memcmp(&c.eqSlots[slot], &c.eqSlots[0], sizeof(TargetEqSlot)), 0) << slot;
    // One bit per target: target 2 is the only one with a negative gain, so the mask is 1 << 2 =
    // 4. Target 0 is boosted, so its identity bit must be clear.
    EXPECT_EQ(c.eqSlots[0].defendMask, 0x4u);
    EXPECT_EQ(c.eqSlots[0].emphasisIdentity & 1u, 0u);
    EXPECT_EQ(c.sampleCounter, 0);
    EXPECT_EQ(c.envFast, 0.0);
    // Reset puts the drive directly on its target; without that, each start would begin with an
    // audible glide.
    EXPECT_EQ(c.driveDb, 24.0);
    EXPECT_EQ(c.levelCorrectionSmoothed, c.levelCorrectionDb);
    EXPECT_EQ(c.levelEstimateSlots[3].riseDb, -1.0); // emptied; only target 0 estimates again
    EXPECT_EQ(c.levelEstimateSlots[0].riseDb, 9.0);
    // The EQ boost is designed but starts with the first sample, not here.
    EXPECT_EQ(c.eqBoostSmoothed, 1.0);
    EXPECT_FALSE(c.eqBoostActive);
    // Only the defending target 2 receives a boost band; target 0, at +9 dB, is left out of the
    // list.
    EXPECT_EQ(c.eqBoostCount, 1);
    EXPECT_EQ(c.eqBoostList[0], 2);
    EXPECT_FALSE(c.eqBoostBands[2].isIdentity());
    EXPECT_EQ(c.eqBoostRate, 4.0 * 48000.0);
    c.applyTargetSettings(EngineSettings {}, 0, true, 1);
    c.reset();
}
