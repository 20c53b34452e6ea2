// The field's texts for the status line and the menu, and its two colour and envelope helpers.
#include "field/DriveField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(FieldText, BandNamesChangeAtTheirEdges)
{
    const struct
    {
        double hz;
        const char* name;
    } cases[] { { 69.9, "SUBS" }, { 70, "THUMP" }, { 149.9, "THUMP" }, { 150, "BASS" }, { 300, "BODY" },
                { 700, "MIDS" }, { 1500, "BITE" }, { 4000, "EDGE" }, { 8000, "AIR" }, { 0, "SUBS" } };
    for (const auto& c : cases)
        EXPECT_STREQ(rsface::bandName(c.hz), c.name) << c.hz;
}

TEST(FieldText, FrequencyTextRoundsIntoItsThreeForms)
{
    const struct
    {
        double hz;
        const char* text;
    } cases[] { { 999.6, "1000" }, { 1000, "1.0K" }, { 9999, "10.0K" }, { 12000, "12K" }, { 440, "440" },
                { 20000, "20K" }, { 1e30, "2147483647K" }, { std::numeric_limits<double>::quiet_NaN(), "0" } };
    for (const auto& c : cases)
        EXPECT_EQ(rsface::frequencyText(c.hz), c.text) << c.hz;
}

TEST(FieldText, CaptionNamesTheLookAndRoundsItsValues)
{
    EXPECT_EQ(rsface::zoneCaption(1000, 1.5, -12), "DEFEND 1.0KHZ 12DB 1.5OCT");
    EXPECT_EQ(rsface::zoneCaption(440, 2, 6), "ATTACK 440HZ 6DB 2.0OCT");
    EXPECT_EQ(rsface::zoneCaption(12000, 0.25, 29.6), "ATTACK 12KHZ 30DB 0.2OCT");
    // A wild width is cut at the caption's 63 characters instead of running past it.
    EXPECT_EQ(rsface::zoneCaption(100, 1e300, 3).size(), 63u);
}

TEST(FieldText, HeatShiftsTowardRedWithinRange)
{
    const float base[3] { 0.9f, 0.5f, 0.2f };
    const struct
    {
        double heat;
        float r, g, b;
    } cases[] { { 0.0, 0.9f, 0.5f, 0.2f }, { 0.4, 0.99f, 0.45f, 0.18f }, { 1.0, 1.0f, 0.375f, 0.15f },
                { 7.0, 1.0f, 0.375f, 0.15f }, { -1.0, 0.9f, 0.5f, 0.2f } };
    for (const auto& c : cases)
    {
        float out[3];
        rsface::heatColour(base, c.heat, out);
        EXPECT_NEAR(out[0], c.r, 1e-6) << c.heat;
        EXPECT_NEAR(out[1], c.g, 1e-6) << c.heat;
        EXPECT_NEAR(out[2], c.b, 1e-6) << c.heat;
    }
}

TEST(FieldText, DefendHitShowsItsRingThenEasesBack)
{
    const struct
    {
        double t;
        double radius, ringLevel, brightness, boost;
    } cases[] {
        { -0.01, -1, 0, 1, 0 },           // before the hit
        { 0.0, 5, 1.0, 1, 0 },            // strength 1: the ring starts at level 1
        { 0.075, 2.5, 0.65, 1, 0 },
        { 0.15, -1, 0, 1.5, 0.25 },       // the ring is gone, the shield is brighter
        { 0.21, -1, 0, 1.5, 0.25 },
        { 0.335, -1, 0, 1.25, 0.125 },    // half way back
        { 0.46, -1, 0, 1, 0 },            // back to rest
    };
    for (const auto& c : cases)
    {
        const rsface::DefendEnvelope e = rsface::defendEnvelope(c.t, 1.0);
        EXPECT_NEAR(e.ringRadius, c.radius, 1e-9) << c.t;
        EXPECT_NEAR(e.ringLevel, c.ringLevel, 1e-9) << c.t;
        EXPECT_NEAR(e.brightness, c.brightness, 1e-9) << c.t;
        EXPECT_NEAR(e.fillBoost, c.boost, 1e-9) << c.t;
    }
    // A weak hit starts its ring dimmer: strength 0.2 gives 0.6.
    EXPECT_NEAR(rsface::defendEnvelope(0.0, 0.2).ringLevel, 0.6, 1e-9);
}

} // namespace
