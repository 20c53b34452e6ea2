// The field's layers around the targets, measured as dots lit: the spectrum grid, the frequency
// lines, the hints, trails, ripples, pulse sparks, selection brackets, marquee and pointer cross;
// the colours mixed from the scheme; bad items skipped without touching the rest.
#include "FieldFrame.h"
#include "screen/RasterText.h"

#include "field/DriveField.h"
#include "motion/TargetBox.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using fieldtest::renderFrame;
using rastertext::region;
using vantle::ScreenRaster;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using fieldtest::Frame;
using fieldtest::litAtLeast;

TEST(FieldLayers, GridPlusSignsFollowTheirSpectrumColumn)
{
    Frame f;
    for (int k = 0; k < 15; ++k)
        f.state.spectrumColumns[static_cast<std::size_t>(k)] = 0.07f * static_cast<float>(k);
    f.state.spectrumColumns[3] = 5.0f;                            // clamped to 1
    f.state.spectrumColumns[4] = -1.0f;                           // clamped to 0
    f.state.spectrumColumns[5] = std::numeric_limits<float>::quiet_NaN(); // read as silence
    f.render();
    for (int k = 0; k < 14; ++k)
    {
        const int x = 20 + 16 * k;
        const float column = k == 3 ? 1.0f : (k == 4 || k == 5 ? 0.0f : 0.07f * static_cast<float>(k));
        const float expected = column * 0.7f + 0.06f;
        for (int y = 28; y <= 160; y += 12)
            for (const auto& d : { std::pair { 0, 0 }, { -1, 0 }, { 1, 0 }, { 0, -1 }, { 0, 1 } })
                ASSERT_NEAR(f.at(x + d.first, y + d.second), expected, 1e-6) << x << "," << y << "\n"
                                                                              << region(*f.raster, x - 3, y - 3, x + 3, y + 3);
    }
    // The fifteenth column (x 244) has no plus signs, and nothing lies between the signs.
    EXPECT_EQ(f.at(244, 28), 0.0f);
    EXPECT_EQ(f.at(30, 34), 0.0f);
}

TEST(FieldLayers, FrequencyLinesAreDottedEveryFourthRow)
{
    Frame f;
    f.render();
    // 60, 120, 250, 500, 1500, 4000 and 8000 Hz on the field's axis.
    for (const int x : { 50, 73, 97, 120, 156, 188, 211 })
    {
        int lit = 0;
        for (int y = 21; y <= 168; ++y)
        {
            const bool line = y >= 22 && y <= 162 && (y - 22) % 4 == 0;
            if (line)
            {
                ASSERT_NEAR(f.at(x, y), 0.1f, 1e-6) << x << "," << y;
            }
            lit += f.at(x, y) > 0.0f ? 1 : 0;
        }
        EXPECT_GE(lit, 36) << x; // 36 line dots (plus any grid sign in the same column)
        EXPECT_EQ(f.at(x + 1, 22), 0.0f) << x;
    }
}

TEST(FieldLayers, HintsShowOverAClearedBandWhileAsked)
{
    Frame f;
    f.state.spectrumColumns.fill(1.0f);
    f.state.showHints = true;
    f.render();
    // Inside the band only the two texts: 0.55 on the first line, 0.4 on the second.
    int first = 0, second = 0;
    for (int y = 25; y <= 49; ++y)
        for (int x = 64; x <= 192; ++x)
        {
            const float v = f.at(x, y);
            ASSERT_TRUE(v == 0.0f || v == 0.55f || v == 0.4f) << x << "," << y << "\n" << region(*f.raster, 60, 24, 196, 50);
            first += v == 0.55f && y >= 28 && y <= 34 ? 1 : 0;
            second += v == 0.4f && y >= 39 && y <= 45 ? 1 : 0;
        }
    EXPECT_GT(first, 60);
    EXPECT_GT(second, 50);
    EXPECT_NEAR(f.at(52, 28), 0.76f, 1e-6); // the grid left of the band stays
    EXPECT_NEAR(f.at(84, 52), 0.76f, 1e-6); // and below it

    f.state.showHints = false;
    f.render();
    EXPECT_EQ(litAtLeast(*f.raster, 0.3f, 64, 25, 192, 49), litAtLeast(*f.raster, 0.76f, 64, 25, 192, 49));
    EXPECT_NEAR(f.at(84, 27), 0.76f, 1e-6);
}

TEST(FieldLayers, TrailSegmentsFadeWithAgeAndBrightenWithSpeed)
{
    // A horizontal segment on row 95 (clear of the grid and the lines) from x 30 to x 60.
    const struct
    {
        float age0, age1;
        float level; // along the segment
    } cases[] {
        { 0.0f, 0.0f, 0.3f },           // equal ages: boost 1
        { 0.4f, 0.4f, 0.075f },         // half way through its life: (1/2)² of it
        { 0.8f, 0.8f, 0.0f },           // over
        { 0.0f, 0.25f, 0.6875f * 0.6875f * 0.3f },         // 120 dots per second: boost 1
        { 0.0f, 0.05f, 0.9375f * 0.9375f * 0.3f * 1.6f }, // 600 dots per second: the full boost 1.6
    };
    for (const auto& c : cases)
    {
        Frame f;
        vantle::ScreenTrail& t = f.state.trails[1];
        t.count = 2;
        t.x = { 30.0f, 60.0f };
        t.y = { 95.0f, 95.0f };
        t.age = { c.age0, c.age1 };
        f.render();
        for (const int x : { 30, 45, 60 })
            EXPECT_NEAR(f.at(x, 95), c.level, 1e-5) << c.age0 << " " << c.age1 << " x " << x;
        EXPECT_EQ(f.at(61, 95), 0.0f);
    }
}

TEST(FieldLayers, ShortOrBadTrailsDrawNothing)
{
    Frame clean;
    clean.render();
    const auto badTrail = [](vantle::ScreenTrail& t, int which) {
        t.count = 3;
        t.x = { 30.0f, 45.0f, 60.0f };
        t.y = { 95.0f, 95.0f, 95.0f };
        t.age = { 0.1f, 0.05f, 0.0f };
        switch (which)
        {
        case 0: t.count = 1; break;
        case 1: t.age[2] = -0.01f; break; // a point in the future
        case 2: t.x[1] = std::numeric_limits<float>::quiet_NaN(); break;
        case 3: t.y[0] = 3e9f; break;
        default: t.count = -5; break;
        }
    };
    for (int which = 0; which < 5; ++which)
    {
        Frame f;
        badTrail(f.state.trails[0], which);
        f.render();
        EXPECT_EQ(region(*f.raster, 0, 21, 255, 168), region(*clean.raster, 0, 21, 255, 168)) << which;
    }
}

TEST(FieldLayers, RippleStrengthIsClampedAndItsLifeIs035Seconds)
{
    const auto ripple = [](float strength, double age) {
        auto f = std::make_unique<Frame>();
        f->state.ripples[2].startTime = f->state.now - age;
        f->state.ripples[2].x = 100.0;
        f->state.ripples[2].y = 95.0;
        f->state.ripples[2].strength = strength;
        f->render();
        return region(*f->raster, 70, 70, 130, 120);
    };
    const std::string quiet = ripple(1.0f, -1.0);
    EXPECT_EQ(ripple(10.0f, 0.1), ripple(4.0f / 3.0f, 0.1));
    EXPECT_EQ(ripple(0.0f, 0.1), ripple(0.2f, 0.1));
    EXPECT_NE(ripple(1.0f, 0.1), ripple(4.0f / 3.0f, 0.1));
    EXPECT_NE(ripple(1.0f, 0.34), quiet);
    EXPECT_EQ(ripple(1.0f, 0.3501), quiet);
    EXPECT_EQ(ripple(1.0f, -0.01), quiet);

    // A fresh ripple of strength 1 has a centre plus at 1.4 for its first 0.08 s.
    Frame f;
    f.state.ripples[0] = { f.state.now - 0.05, 100.4, 95.4, 1.0f };
    f.render();
    EXPECT_NEAR(f.at(100, 95), 1.4f, 1e-6);
    EXPECT_NEAR(f.at(99, 95), 1.4f, 1e-6);
    f.state.ripples[0].startTime = f.state.now - 0.09;
    f.render();
    EXPECT_LT(f.at(100, 95), 1.0f);
}

TEST(FieldLayers, PulseThrowsColouredSparksForOneSecond)
{
    const auto pulse = [](double age, bool attack) {
        auto f = std::make_unique<Frame>();
        f->state.pulses[1] = { f->state.now - age, 120.0, 100.0, attack };
        f->render();
        return f;
    };
    // At its start all 36 sparks sit on the centre dot at 1.2, in the attack colour.
    auto start = pulse(0.0, true);
    EXPECT_NEAR(start->at(120, 100), 1.2f, 1e-6);
    EXPECT_NEAR(fieldtest::colourAt(*start->raster, 120, 100)[0], 1.2f, 1e-5);
    EXPECT_NEAR(fieldtest::colourAt(*start->raster, 120, 100)[1], 0.4756f, 1e-5);
    EXPECT_NEAR(fieldtest::colourAt(*start->raster, 120, 100)[2], 0.1972f, 1e-5);

    // A fifth of a second on they have spread: up to 36 dots, none farther than 95 dots per second
    // would take them, in the defend colour for a defend pulse.
    auto spread = pulse(0.2, false);
    int sparks = 0;
    for (int y = 22; y <= 166; ++y)
        for (int x = 0; x < 256; ++x)
        {
            const float v = spread->at(x, y);
            if (v <= 0.15f) // the grid and lines are dimmer
                continue;
            ++sparks;
            EXPECT_LE(std::hypot(x - 120.0, y - (100.0 - 7.2 + 4.32)), 95.0 * 0.2 + 2.0) << x << "," << y;
            EXPECT_NEAR(fieldtest::colourAt(*spread->raster, x, y)[2], 0.88525f, 1e-5);
        }
    EXPECT_GT(sparks, 20);
    EXPECT_LE(sparks, 36);

    const std::string quiet = region(*pulse(-5.0, true)->raster, 0, 21, 255, 168);
    EXPECT_NE(region(*pulse(0.6, true)->raster, 0, 21, 255, 168), quiet);
    EXPECT_EQ(region(*pulse(1.0, true)->raster, 0, 21, 255, 168), quiet);
    EXPECT_EQ(region(*pulse(-0.2, true)->raster, 0, 21, 255, 168), quiet); // not yet started
}

TEST(FieldLayers, SelectionBracketsSnapInAndStayInsideTheField)
{
    // A 30 dB target at 1 kHz: its box reaches row 21 once padded.
    for (const double since : { 0.0, 0.075, 0.15, 1.0 })
    {
        Frame f;
        f.state.targets[2] = fieldtest::target(1000.0, 1.0, 30.0);
        f.state.selected[2] = true;
        f.state.selectedAt[2] = f.state.now - since;
        f.render();
        const rsface::TargetBox box = rsface::targetBox(0, 1000.0, 1.0, 30.0);
        const double p = std::min(since / 0.15, 1.0);
        const int pad = static_cast<int>(std::lround((1.0 - p) * 5.0)) + 3;
        const int left = static_cast<int>(std::floor(box.left)) - pad;
        const int bottom = static_cast<int>(std::ceil(box.bottom)) + pad;
        const float level = static_cast<float>((1.0 - p) * 0.3 + 0.9);
        // The bottom-left corner bracket, and nothing just outside it.
        EXPECT_NEAR(f.at(left, bottom), level, 1e-6) << since << "\n" << region(*f.raster, left - 2, bottom - 6, left + 6, bottom + 2);
        EXPECT_NEAR(f.at(left + 1, bottom), level, 1e-6);
        EXPECT_NEAR(f.at(left, bottom - 1), level, 1e-6);
        EXPECT_EQ(f.at(left - 1, bottom), 0.0f);
        EXPECT_EQ(f.at(left, bottom + 1), 0.0f);
        // The top brackets sit on row 21, never above.
        EXPECT_NEAR(f.at(left, 21), level, 1e-6) << since;
        EXPECT_EQ(litAtLeast(*f.raster, 0.01f, 0, 0, 255, 20), 0);
    }
}

TEST(FieldLayers, MarqueeIsDashedTwoOnTwoOff)
{
    Frame f;
    f.state.marqueeActive = true;
    f.state.marqueeLeft = 80.2; // dragged right to left: the drawing starts from the left edge
    f.state.marqueeRight = 39.6;
    f.state.marqueeTop = 60.4;
    f.state.marqueeBottom = 90.0;
    f.render();
    for (int x = 40; x <= 80; ++x)
    {
        const bool on = (x - 40) % 4 < 2;
        EXPECT_EQ(f.at(x, 60) >= 0.9f, on) << x;
        EXPECT_EQ(f.at(x, 90) >= 0.9f, on) << x;
    }
    for (int y = 61; y < 90; ++y) // the corners belong to the horizontal sides
    {
        const bool on = (y - 60) % 4 < 2;
        EXPECT_EQ(f.at(40, y) >= 0.9f, on) << y;
        EXPECT_EQ(f.at(80, y) >= 0.9f, on) << y;
    }
    EXPECT_EQ(litAtLeast(*f.raster, 0.9f, 0, 21, 255, 168), 72);
}

TEST(FieldLayers, PointerCrossOnlyOverAFreeField)
{
    const auto cross = [](double x, double y, int hovered, int dragged) {
        Frame f;
        f.state.pointerInField = true;
        f.state.pointerX = x;
        f.state.pointerY = y;
        f.state.hoveredTarget = hovered;
        f.state.draggedTarget = dragged;
        f.render();
        return litAtLeast(*f.raster, 0.35f, 0, 21, 255, 168);
    };
    Frame f;
    f.state.pointerInField = true;
    f.state.pointerX = 108.3;
    f.state.pointerY = 94.9;
    f.render();
    EXPECT_EQ(region(*f.raster, 103, 89, 113, 99), rastertext::lines({
                                                        "...........",
                                                        ".....3.....",
                                                        ".....3.....",
                                                        ".....3.....",
                                                        ".....3.....",
                                                        ".333333333.",
                                                        ".....3.....",
                                                        ".....3.....",
                                                        ".....3.....",
                                                        ".....3.....",
                                                        "...........",
                                                    }));
    EXPECT_EQ(cross(100.7, 95.2, -1, -1), 17);
    EXPECT_EQ(cross(100.7, 95.2, 0, -1), 0);
    EXPECT_EQ(cross(100.7, 95.2, -1, 3), 0);
    EXPECT_EQ(cross(244.5, 95.0, -1, -1), 0);
    EXPECT_EQ(cross(kNaN, 95.0, -1, -1), 0);
}

TEST(FieldLayers, TargetColoursAreMixedFromTheScheme)
{
    // The drop pulses at their first instant show the two mixed colours on their centre dots.
    const struct
    {
        int scheme;
        float attack[3], defend[3];
    } cases[] {
        { 0, { 1.2f, 0.4756f, 0.1972f }, { 0.65035f, 0.82615f, 0.88525f } },  // Amber
        { 3, { 0.888f, 0.7448f, 0.4264f }, { 0.45535f, 0.81695f, 0.94f } },   // Green
    };
    for (const auto& c : cases)
    {
        rsface::DriveField field;
        auto r = std::make_unique<ScreenRaster>();
        vantle::ScreenState s = fieldtest::quietState();
        s.pulses[0] = { s.now, 60.0, 100.0, true };
        s.pulses[1] = { s.now, 180.0, 100.0, false };
        r->clipTop = 21;
        r->clipBottom = 168;
        field.render(*r, s, vantle::screenScheme(c.scheme));
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(fieldtest::colourAt(*r, 60, 100)[k], c.attack[k], 1e-5) << c.scheme;
            EXPECT_NEAR(fieldtest::colourAt(*r, 180, 100)[k], c.defend[k], 1e-5) << c.scheme;
        }
    }
}

TEST(FieldLayers, BadItemsDrawNothingAndLeaveTheRest)
{
    // Each case adds one bad item to a frame with a good target and a live pulse; the picture
    // and the noise must be those of the frame without it.
    const auto base = [] {
        vantle::ScreenState s = fieldtest::quietState();
        s.targets[0] = fieldtest::target(300.0, 1.0, 12.0);
        s.targets[0].driveGlow = 0.8;
        s.pulses[0] = { s.now - 0.1, 100.0, 60.0, true };
        return s;
    };
    const auto bad = [](vantle::ScreenState& s, int which) {
        vantle::ScreenTarget& t = s.targets[1];
        t = fieldtest::target(2000.0, 1.0, -9.0);
        s.selected[1] = true;
        switch (which)
        {
        case 0: t.frequencyHz = kNaN; break;
        case 1: t.gainDb = kNaN; break;
        case 2: t.gainDb = 31.0; break;
        case 3: t.gainDb = -30.5; break;
        case 4: t.widthOctaves = 0.0; break;
        case 5: t.widthOctaves = -1.0; break;
        case 6: t.widthOctaves = std::numeric_limits<double>::infinity(); break;
        case 7: t.present = false; s.pulses[2] = { s.now + 0.2, 50.0, 50.0, true }; break; // a future pulse
        case 8: t.present = false; s.ripples[0] = { s.now - 0.1, kNaN, 50.0, 1.0f }; break;
        case 9: t.present = false; s.pulses[2] = { 1e300, 1e300, 50.0, true }; s.now = 1e300; break;
        default: t.present = false; s.marqueeActive = true; s.marqueeLeft = kNaN; break;
        }
    };
    rsface::DriveField cleanField;
    auto clean = std::make_unique<ScreenRaster>();
    const vantle::ScreenState cleanState = base();
    renderFrame(cleanField, *clean, cleanState);
    for (int which = 0; which < 11; ++which)
    {
        rsface::DriveField field;
        auto r = std::make_unique<ScreenRaster>();
        vantle::ScreenState s = base();
        bad(s, which);
        if (which == 9)
            continue; // checked below: the clock itself is wild
        renderFrame(field, *r, s);
        EXPECT_EQ(region(*r, 0, 21, 255, 168), region(*clean, 0, 21, 255, 168)) << which;
        EXPECT_EQ(r->noiseState, clean->noiseState) << which;
    }
    // A wild clock and pulse time: nothing drawn for the pulse, no undefined conversion.
    rsface::DriveField field;
    auto r = std::make_unique<ScreenRaster>();
    vantle::ScreenState s = fieldtest::quietState();
    bad(s, 9);
    renderFrame(field, *r, s);
    EXPECT_EQ(litAtLeast(*r, 0.2f, 0, 21, 255, 168), 0);
}

TEST(FieldLayers, FrameDeltaIsClampedToAQuarterSecond)
{
    const struct
    {
        double delta, advance;
    } cases[] { { 1.0 / 30.0, 1.0 / 30.0 }, { 10.0, 0.25 }, { -1.0, 0.0 }, { kNaN, 0.0 } };
    for (const auto& c : cases)
    {
        Frame f;
        f.state.frameDelta = c.delta;
        f.render();
        f.render();
        EXPECT_NEAR(f.field.clock, 2.0 * c.advance, 1e-12) << c.delta;
    }
}

} // namespace
