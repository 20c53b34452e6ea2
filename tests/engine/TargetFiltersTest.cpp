// Target filter designs: the bell and band-pass, the slot masks for attack, defend and zone
// targets, the BRUTAL bell, the zone lane fade, and the EQ boost weights, bands and signal.
#include "ChainTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ravelstrike;
using chaintest::chainWithTube;
using chaintest::gainDb;
using chaintest::glide;

namespace {
// Measures the target filters as gains in dB at chosen frequencies and compares them with the
// glided settings. A typical test builds a chain, forces a target's glided values, runs a design
// step and then inspects the slot or lane that came out, or feeds a sine through it. Attacks
// appear as an emphasis and de-emphasis pair, defends as a cut in the main chain, and zone attacks
// in a lane of their own. The main filters run at this rate, the zone and boost bands at four
// times it, so each gain must be evaluated at the matching rate.
constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;
} // namespace

TEST(TargetEq, BellHasItsGainAtTheCentreAndZeroIsTheExactIdentity)
{
    // Zero gain must give the exact identity, not a bell that is merely close to it, because the
    // slot masks mark such filters with a bit.
    EXPECT_TRUE(designTargetEq(1000.0, 2.0, 0.0, kRate).isIdentity());
    for (double g : { -24.0, -6.0, 3.0, 12.0 })
        for (double f : { 100.0, 1000.0, 8000.0 })
        {
            const EqBiquad c = designTargetEq(f, 1.5, g, kRate);
            EXPECT_NEAR(gainDb(c, f, kRate), g, 1e-9) << f << " " << g;
            // Far below the centre the bell must leave the level alone.
            EXPECT_NEAR(gainDb(c, 1.0, kRate), 0.0, 0.05);
        }
    // The centre is clamped to 10 Hz..0.45·rate.
    const EqBiquad high = designTargetEq(30000.0, 1.0, 6.0, kRate);
    // 30 kHz is pulled down to 0.45 · 48000 = 21600 Hz, so the full gain is found there.
    EXPECT_NEAR(gainDb(high, 21600.0, kRate), 6.0, 1e-9);
}

TEST(TargetEq, BandPassIsZeroDbAtItsClampedCentreWithAHalfOctaveMinimum)
{
    const EqBiquad narrow = designBandPass(1000.0, 0.25, kRate);
    const EqBiquad half = designBandPass(1000.0, 0.5, kRate);
    // A width of 0.25 octave is raised to 0.5, so both designs share the same coefficients
    // exactly.
    EXPECT_EQ(narrow.b0, half.b0);
    EXPECT_EQ(narrow.a1, half.a1);
    EXPECT_EQ(narrow.a2, half.a2);
    EXPECT_NEAR(gainDb(half, 1000.0, kRate), 0.0, 1e-9);
    EXPECT_LT(gainDb(half, 2000.0, kRate), -6.0);
    EXPECT_EQ(designBandPass(5.0, 1.0, kRate).a1, designBandPass(10.0, 1.0, kRate).a1);
    EXPECT_NEAR(gainDb(designBandPass(23000.0, 1.0, kRate), 21600.0, kRate), 0.0, 1e-9);
}

TEST(TargetFilters, ZeroGainTargetsAreIdentitiesAndTakeNoBandOut)
{
    auto chain = chainWithTube();
    TargetEqSlot slot;
    chain->designTargetFilters(slot);
    // One bit per target, four in all: a set identity bit means the filter does nothing, while a
    // set defend bit means there is a cut to apply.
    EXPECT_EQ(slot.emphasisIdentity, 0xFu);
    EXPECT_EQ(slot.deemphasisIdentity, 0xFu);
    EXPECT_EQ(slot.defendMask, 0u);
    EXPECT_EQ(slot.brutalBellMask, 0u);
    // Nothing defends: the split passes the sample and stores no band.
    double x[2] = { 0.7, -0.2 };
    chain->applyTargetEq(x, slot);
    EXPECT_EQ(x[0], 0.7);
    EXPECT_EQ(x[1], -0.2);
    EXPECT_EQ(chain->defendRing[0][0], 0.0);
    EXPECT_EQ(chain->defendRing[1][0], 0.0);
}

TEST(TargetFilters, DefendIsABellCutAtNormalAndTheNarrowedBrutalBellAtBrutal)
{
    for (int character : { 1, 2 })
    {
        auto chain = chainWithTube(character);
        // At BRUTAL the glided gain is already twice the set one, and the bell doubles it again:
        // −6 set, −12 glided, −24 at the centre. At NORMAL all three are −6.
        const double g = character == 2 ? -12.0 : -6.0; // −6 dB set, as glided
        glide(*chain, 2, 1000.0, 2.0, g);
        TargetEqSlot slot;
        chain->designTargetFilters(slot);
        // Target 2 is bit 2, hence 0x4. Its cut lives in slot.defend, so the emphasis and
        // de-emphasis stay identities.
        EXPECT_EQ(slot.defendMask, 0x4u);
        EXPECT_EQ(slot.emphasisIdentity, 0xFu);
        EXPECT_EQ(slot.deemphasisIdentity, 0xFu);
        EXPECT_TRUE(slot.emphasis[2].isIdentity());
        if (character == 1)
        {
            EXPECT_EQ(slot.brutalBellMask, 0u);
            EXPECT_NEAR(gainDb(slot.defend[2], 1000.0, kRate), -6.0, 1e-9);
        }
        else
        {
            EXPECT_EQ(slot.brutalBellMask, 0x4u);
            EXPECT_NEAR(gainDb(slot.defend[2], 1000.0, kRate), -24.0, 1e-9);
            // Narrowed to 70 % of the width: an octave off the centre it cuts less than a bell
            // of the same depth at the full width.
            const EqBiquad full = designTargetEq(1000.0, 2.0, -24.0, kRate);
            EXPECT_GT(gainDb(slot.defend[2], 2000.0, kRate), gainDb(full, 2000.0, kRate) + 3.0);
        }
    }
}

TEST(TargetFilters, DefendSplitKeepsWhatItCutForTheRingAndClearsStatesWhenItStarts)
{
    auto chain = chainWithTube();
    glide(*chain, 0, 1000.0, 2.0, -12.0);
    TargetEqSlot slot;
    chain->designTargetFilters(slot);
    // Planted in channel 0 alone. If the start of a defend did not clear it, the first samples of
    // the two channels would no longer be in the ratio 1 to 0.5 checked below.
    chain->defendState[0].y1[0] = 5.0; // stale state from earlier
    double cut = 0.0, kept = 0.0;
    for (int i = 0; i < 4800; ++i)
    {
        // applyTargetEq stores at ringIndex and leaves advancing it to the caller; the ring has 32
        // entries, hence the mask with 31.
        chain->ringIndex = static_cast<std::uint32_t>(i);
        const double x = std::sin(2.0 * kPi * 1000.0 * i / kRate);
        double both[2] = { x, 0.5 * x };
        chain->applyTargetEq(both, slot);
        const double y = both[0];
        EXPECT_DOUBLE_EQ(chain->defendRing[0][static_cast<size_t>(i) & 31], x - y);
        // The other channel is the same filter on its own signal.
        EXPECT_NEAR(both[1], 0.5 * y, 1e-12) << i;
        // Skips the first 50 ms, so the peaks are those of the settled filter.
        if (i > 2400)
        {
            cut = std::max(cut, std::fabs(x - y));
            kept = std::max(kept, std::fabs(y));
        }
    }
    EXPECT_TRUE(chain->defendLive[0]);
    EXPECT_NEAR(20.0 * std::log10(kept), -12.0, 0.05);
    // At its centre the bell shifts no phase, so the part cut is simply 1 − 0.251 = 0.749 of the
    // input.
    EXPECT_NEAR(cut, 1.0 - std::pow(10.0, -12.0 / 20.0), 0.01);
    // A slot without defends marks the channel's states unused again.
    TargetEqSlot none;
    double quiet[2] = { 0.3, 0.3 };
    chain->applyTargetEq(quiet, none);
    // With the flag down, the next defend on this channel starts from cleared states again.
    EXPECT_FALSE(chain->defendLive[0]);
    EXPECT_FALSE(chain->defendLive[1]);
}

TEST(TargetFilters, AttackEmphasisesByTheGainAndDeemphasisesByTheEstimatedRise)
{
    auto chain = chainWithTube();
    chain->driveDb = 18.0;
    glide(*chain, 1, 2000.0, 1.0, 12.0);
    TargetEqSlot slot;
    chain->designTargetFilters(slot);
    // 0xD is binary 1101: bit 1 is clear because target 1 shapes.
    EXPECT_EQ(slot.emphasisIdentity, 0xDu);
    EXPECT_EQ(slot.deemphasisIdentity, 0xDu);
    EXPECT_EQ(slot.defendMask, 0u);
    EXPECT_NEAR(gainDb(slot.emphasis[1], 2000.0, kRate), 12.0, 1e-9);
    const double rise = chain->estimateLevelChange(12.0, 1);
    EXPECT_LT(rise, 12.0);
    // The de-emphasis bell carries the estimated rise itself, not its negative and not the 12 dB
    // put in: the shaper lets less than the full boost through, and undoing all 12 dB would leave
    // a dip.
    EXPECT_NEAR(gainDb(slot.deemphasis[1], 2000.0, kRate), rise, 1e-9);
}

TEST(TargetFilters, EqBoostLeavesTheCappedGainAsCleanBoost)
{
    struct Case { int character; double glided, cap; };
    // The boost left standing is capped at 12 dB for NORMAL and 15 dB for BRUTAL: a glided 20
    // leaves rise − 12, a glided 24 at BRUTAL rise − 15.
    for (const Case c : { Case { 1, 12.0, 12.0 }, Case { 1, 20.0, 12.0 }, Case { 2, 24.0, 15.0 } })
    {
        auto chain = chainWithTube(c.character);
        chain->driveDb = 18.0;
        // Both the overall amount and the target's weight are set to full by hand, so the whole
        // capped boost is expected.
        chain->eqBoostSmoothed = 1.0;
        chain->eqBoostWeight[0] = 1.0;
        glide(*chain, 0, 1000.0, 1.0, c.glided);
        TargetEqSlot slot;
        chain->designTargetFilters(slot);
        const double rise = chain->estimateLevelChange(c.glided, 0);
        const double expected = rise - std::min(c.glided, c.cap);
        // Where the difference nearly vanishes, the design keeps a gain of 1e-6, since a gain of 0
        // would turn the bell into an identity.
        EXPECT_NEAR(gainDb(slot.deemphasis[0], 1000.0, kRate), std::fabs(expected) < 1e-6 ? 1e-6 : expected, 1e-9)
            << c.character << " " << c.glided;
    }
}

TEST(TargetFilters, ZoneAttackLeavesTheMainChainAloneAndShapesInItsOwnLane)
{
    auto chain = chainWithTube();
    // zoneType is indexed by target, while zoneTargets is a packed list of target numbers with
    // zoneCount entries. Both must agree before the bands are designed.
    chain->zoneType[0] = 0;
    chain->zoneTargets[0] = 0;
    chain->zoneCount = 1;
    glide(*chain, 0, 1000.0, 1.5, 6.0);
    TargetEqSlot slot;
    chain->designTargetFilters(slot);
    EXPECT_EQ(slot.emphasisIdentity, 0xFu);
    EXPECT_EQ(slot.deemphasisIdentity, 0xFu);
    EXPECT_EQ(slot.defendMask, 0u);

    chain->designZoneBands();
    const double r = 4.0 * kRate;
    EXPECT_NEAR(gainDb(chain->zoneEmphasis[0], 1000.0, r), 6.0, 1e-9);
    EXPECT_NEAR(gainDb(chain->zoneDeemphasis[0], 1000.0, r), 6.0, 1e-9);
    EXPECT_FALSE(chain->zoneDefending[0]);

    // The lane shapes at 12 dB less drive than the chain.
    chain->driveDb = 30.0;
    chain->updateZoneLanes();
    // 30 − 12 = 18 dB, a factor of about 7.94. The compensation is read at the same 18 dB, so the
    // two belong together.
    EXPECT_NEAR(chain->zoneDriveGain[0], std::pow(10.0, 18.0 / 20.0), 1e-12);
    EXPECT_NEAR(chain->zoneComp[0], std::pow(10.0, chain->stages[0]->levelAtDrive(18.0) / 20.0), 1e-12);
    chain->driveDb = 6.0;
    chain->updateZoneLanes();
    // 6 − 12 would be negative; the lane's drive stops at 0 dB, a factor of 1.
    EXPECT_EQ(chain->zoneDriveGain[0], 1.0);

    // A zone target that defends is cut in the main chain instead.
    glide(*chain, 0, 1000.0, 1.5, -6.0);
    chain->designTargetFilters(slot);
    EXPECT_EQ(slot.defendMask, 0x1u);
    chain->designZoneBands();
    EXPECT_TRUE(chain->zoneDefending[0]);
}

TEST(TargetFilters, ZoneLaneFadesOutOverTwentyMillisecondsWhenItsTargetDefends)
{
    auto chain = chainWithTube();
    chain->zoneType[1] = 0;
    chain->zoneTargets[0] = 1;
    chain->zoneCount = 1;
    // The set gain and the glided gain differ on purpose: the set one decides that the lane fades
    // out, while the glided one still shapes its band as an attack.
    chain->targets[1].gainDb = -6.0;
    glide(*chain, 1, 1000.0, 1.5, 6.0);
    chain->designZoneBands();
    for (int i = 1; i <= 960; ++i)
    {
        chain->updateZoneLanes();
        // The fade is linear: 960 samples are 20 ms at 48 kHz, each call taking 1/960. The lane
        // must stay active until the last step, or it would end with a jump.
        ASSERT_NEAR(chain->zoneFade[1], 1.0 - i / 960.0, 1e-9) << i;
        if (i < 960)
        {
            ASSERT_TRUE(chain->zoneActive[1]) << i;
        }
    }
    EXPECT_EQ(chain->zoneFade[1], 0.0);
    EXPECT_FALSE(chain->zoneActive[1]);
    // An inactive lane passes the signal.
    EXPECT_EQ(chain->processZoneLanes(0, 0.25), 0.25);

    // Attacking again: it restarts from cleared filters and fades back in.
    chain->zoneEmphasisState[0][1].y1 = 3.0;
    chain->targets[1].gainDb = 6.0;
    chain->updateZoneLanes();
    EXPECT_TRUE(chain->zoneActive[1]);
    EXPECT_EQ(chain->zoneEmphasisState[0][1].y1, 0.0);
    EXPECT_NEAR(chain->zoneFade[1], 1.0 / 960.0, 1e-12);
}

TEST(EqBoost, DefendingTargetGetsAParallelBandOfItsUnexpandedDepthCappedAtTwelve)
{
    struct Case { int character; double glided, band; };
    // The depth is taken back to the set value before it is capped: −36 at BRUTAL is halved to 18
    // and then limited to 12. Capping first would give 6.
    for (const Case c : { Case { 1, -6.0, 6.0 }, Case { 1, -20.0, 12.0 }, Case { 2, -12.0, 6.0 }, Case { 2, -36.0, 12.0 } })
    {
        auto chain = chainWithTube(c.character);
        glide(*chain, 2, 500.0, 1.0, c.glided);
        chain->designEqBoost();
        EXPECT_EQ(chain->eqBoostWeight[2], 1.0);
        ASSERT_EQ(chain->eqBoostCount, 1);
        // eqBoostList is packed, so entry 0 names target 2, while the bands and weights stay
        // indexed by target.
        EXPECT_EQ(chain->eqBoostList[0], 2);
        EXPECT_NEAR(gainDb(chain->eqBoostBands[2], 500.0, 4.0 * kRate), c.band, 1e-9);
        // The first design uses up the snap; from then on weights glide.
        EXPECT_FALSE(chain->eqBoostSnap);
        // The 20 Hz high-pass at the processing rate: about −3 dB there, unity well above.
        EXPECT_NEAR(gainDb(chain->eqBoostHighPass, 20.0906, 4.0 * kRate), -3.0, 0.1);
        EXPECT_NEAR(gainDb(chain->eqBoostHighPass, 1000.0, 4.0 * kRate), 0.0, 0.01);
    }
}

TEST(EqBoost, WeightsSnapOnceThenGlideInTwentyMillisecondSteps)
{
    auto chain = chainWithTube();
    glide(*chain, 0, 500.0, 1.0, -6.0);
    glide(*chain, 1, 500.0, 1.0, 6.0);
    chain->eqBoostOn = { false, true, true, true };
    chain->designEqBoost(); // snaps
    EXPECT_EQ(chain->eqBoostWeight[0], 0.0);
    EXPECT_EQ(chain->eqBoostWeight[1], 1.0); // an attack with eq on: full weight at once
    // Target 1 has full weight but no parallel band, because it attacks; the count covers
    // defending targets with weight.
    EXPECT_EQ(chain->eqBoostCount, 0);

    chain->eqBoostOn[0] = true;
    chain->eqBoostChanged[0] = true;
    // One design call stands for 16 samples, so the first step covers 1 − e^(−16/960), about 1.65
    // % of the way.
    const double c = std::exp(-16.0 / (0.02 * kRate));
    chain->designEqBoost();
    EXPECT_NEAR(chain->eqBoostWeight[0], 1.0 - c, 1e-12);
    EXPECT_TRUE(chain->eqBoostChanged[0]);
    EXPECT_EQ(chain->eqBoostCount, 1);
    for (int i = 0; i < 1000 && chain->eqBoostChanged[0]; ++i)
        chain->designEqBoost();
    // An exact 1.0 shows that the glide finishes by landing on its goal: the one-pole alone would
    // still be about 6e-8 short after 1000 calls. The changed flag drops at that point.
    EXPECT_EQ(chain->eqBoostWeight[0], 1.0);
    EXPECT_FALSE(chain->eqBoostChanged[0]);
}

TEST(EqBoost, BoostSignalIsTheBandsExcessDelayedLikeTheShaping)
{
    for (bool off : { true, false })
    {
        auto chain = chainWithTube();
        chain->oversamplingOff = off;
        chain->eqBoostOversampler.design();
        glide(*chain, 0, 1000.0, 1.0, -12.0);
        chain->startEqBoost();
        EXPECT_TRUE(chain->eqBoostActive);
        // An impulse: nothing comes out before 18 samples.
        double peak = 0.0;
        int first = -1;
        double steady = 0.0;
        for (int i = 0; i < 9600; ++i)
        {
            chain->ringIndex = static_cast<std::uint32_t>(i);
            // Two measurements in one run: the impulse has the first 200 samples to itself, then a
            // sine at the band's centre starts, read after it has settled.
            const double x = i == 0 ? 1.0 : (i >= 200 ? 0.1 * std::sin(2.0 * kPi * 1000.0 * i / kRate) : 0.0);
            const double in[2] = { x, 0.0 };
            double out[2];
            chain->eqBoostSample(in, out);
            const double b = out[0];
            // The second channel gets silence and must stay exactly silent, so nothing leaks
            // across.
            EXPECT_EQ(out[1], 0.0);
            if (i < 200 && std::fabs(b) > 1e-9 && first < 0)
                first = i;
            if (i < 200)
                peak = std::max(peak, std::fabs(b));
            if (i > 4800)
                steady = std::max(steady, std::fabs(b));
        }
        EXPECT_GE(first, off ? 18 : 1) << off;
        EXPECT_GT(peak, 0.0);
        // At the centre the parallel band adds (10^(12/20) − 1) of the input.
        EXPECT_NEAR(steady, 0.1 * (std::pow(10.0, 12.0 / 20.0) - 1.0), 0.002) << off;
    }
}

TEST(TargetFilters, ZoneLaneIsTransparentForTinySignalsWhetherItAttacksOrDefends)
{
    for (double g : { 6.0, -6.0 })
    {
        auto chain = chainWithTube();
        chain->zoneType[0] = 0;
        chain->zoneTargets[0] = 0;
        chain->zoneCount = 1;
        chain->targets[0].gainDb = 6.0; // keeps the lane active while the band defends in its own lane
        // With a linear shaper the emphasis and de-emphasis of the same gain cancel, so the output
        // should equal the input for either sign.
        glide(*chain, 0, 1000.0, 1.5, g);
        chain->designZoneBands();
        chain->updateZoneLanes();
        // At drive 0 the tube is linear for tiny inputs and its compensation is its inverse gain.
        double worst = 0.0;
        for (int i = 0; i < 19200; ++i)
        {
            // The lane runs at four times the rate, so the sine is stepped at 192 kHz and 9600
            // samples are 50 ms of settling.
            const double x = 1e-4 * std::sin(2.0 * kPi * 1000.0 * i / (4.0 * kRate));
            const double y = chain->processZoneLanes(0, x);
            if (i > 9600)
                worst = std::max(worst, std::fabs(y - x));
        }
        EXPECT_LT(worst, 1e-4 * 0.02) << g;
    }
}
