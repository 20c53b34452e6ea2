// The living part of the field: follow dots and their fade, the attack and defend looks with
// their onsets, the strokes, blobs, rings and sparks with their caps and lifetimes, the shake of
// a bound attack onset, and no allocation once the field runs.
#include "FieldFrame.h"
#include "screen/RasterText.h"

#include "field/DriveField.h"
#include "motion/TargetBox.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using fieldtest::renderFrame;
using rastertext::region;
using vantle::ScreenRaster;

using fieldtest::Frame;
using fieldtest::litAtLeast;

rsface::FieldEvent attackStroke(float x, float y, int kind, float size)
{
    rsface::FieldEvent e;
    e.x0 = x;
    e.y0 = y - 18.0f;
    e.x1 = x;
    e.y1 = y;
    e.attack = true;
    e.kind = kind;
    e.strength = 0.5f;
    e.size = size;
    return e;
}

TEST(FieldScene, KickRisesToItsPeakAndDecays)
{
    // An attack target's onset at strength 0.6: the kick peaks at 3.8 dots 30 ms later.
    const struct
    {
        double t, kick;
    } cases[] { { 0.0, 0.0 }, { 0.015, 1.9 }, { 0.03, 3.8 }, { 0.13, 3.8 * std::exp(-0.9) }, { 0.5999, 3.8 * std::exp(-9.0 * 0.5699) },
                { 0.6001, 0.0 } };
    for (const auto& c : cases)
    {
        Frame f;
        f.state.targets[0] = fieldtest::target(400.0, 1.0, 12.0);
        f.field.soundPresent = true;
        f.render(); // first frame: the counter is taken as seen
        f.field.targetOnsetCount[0] = 1;
        f.field.targetOnsetStrength[0] = 0.6;
        f.state.frameDelta = 0.0;
        f.render(); // the onset, at t 0
        ASSERT_EQ(f.field.events.size(), 1u);
        for (double left = c.t; left > 0.0; left -= 0.25) // frames of at most a quarter second
        {
            f.state.frameDelta = std::min(left, 0.25);
            f.render();
        }
        EXPECT_NEAR(f.field.looks[0].kick, c.kick, 1e-9) << c.t;
        EXPECT_NEAR(f.field.looks[0].pulse, c.kick / 3.8, 1e-9) << c.t;
    }
}

TEST(FieldScene, OnsetsNeedSoundAndAFreeSwitchedOnTarget)
{
    const struct
    {
        bool sound, bypassed, dragged, off;
        std::size_t strokes;
    } cases[] { { true, false, false, false, 1 }, { false, false, false, false, 0 }, { true, true, false, false, 0 },
                { true, false, true, false, 0 }, { true, false, false, true, 0 } };
    for (const auto& c : cases)
    {
        Frame f;
        f.state.targets[1] = fieldtest::target(400.0, 1.0, 12.0);
        f.state.bypassed = c.bypassed;
        f.state.draggedTarget = c.dragged ? 1 : -1;
        f.field.soundPresent = c.sound;
        f.field.targetOff[1] = c.off;
        f.render();
        f.field.targetOnsetCount[1] = 5;
        f.render();
        EXPECT_EQ(f.field.events.size(), c.strokes) << c.sound << c.bypassed << c.dragged << c.off;
        EXPECT_EQ(f.field.blobs.size(), c.strokes);
        EXPECT_EQ(f.field.looks[1].prevTargetOnsets, 5u); // the counter is taken over either way
    }
}

TEST(FieldScene, DraggedTargetHasNoWobbleButItsParticlesFlyOn)
{
    Frame f;
    f.state.targets[0] = fieldtest::target(300.0, 1.0, -12.0); // defend: it wobbles with activity
    f.state.targets[0].bandLevel = 0.2;
    f.state.targets[2] = fieldtest::target(2000.0, 1.0, 12.0);
    f.field.soundPresent = true;
    f.renderFor(1.0, 1.0 / 60.0);
    EXPECT_GT(std::fabs(f.field.looks[0].wobbleX) + std::fabs(f.field.looks[0].wobbleY), 0.05);

    f.field.targetOnsetCount[2] = 1;
    f.renderFor(1.0 / 60.0, 1.0 / 60.0);
    ASSERT_EQ(f.field.sparks.size(), 1u); // an onset of the least strength, 0.2, throws one spark
    const float sparkY = f.field.sparks[0].y;
    f.state.draggedTarget = 0;
    f.renderFor(1.0 / 60.0, 1.0 / 60.0);
    EXPECT_EQ(f.field.looks[0].wobbleX, 0.0);
    EXPECT_EQ(f.field.looks[0].wobbleY, 0.0);
    f.state.draggedTarget = 2;
    f.field.targetOnsetCount[2] = 2;
    f.renderFor(1.0 / 60.0, 1.0 / 60.0);
    EXPECT_EQ(f.field.blobs.size(), 1u); // no new burst while dragged
    ASSERT_FALSE(f.field.sparks.empty());
    EXPECT_NE(f.field.sparks[0].y, sparkY); // the old sparks still move
}

TEST(FieldScene, DefendHitRingsAndBrightensTheShield)
{
    Frame f;
    f.state.targets[3] = fieldtest::target(1000.0, 1.5, -12.0);
    f.field.soundPresent = true;
    f.render();
    const rsface::TargetBox box = rsface::targetBox(0, 1000.0, 1.5, -12.0);
    const int ringRow = static_cast<int>(std::floor(box.centreY - box.halfHeight)) - 3; // above the outline
    const int rowBefore = litAtLeast(*f.raster, 0.3f, 0, ringRow - 2, 255, ringRow);
    f.field.targetOnsetCount[3] = 1;
    f.field.targetOnsetStrength[3] = 1.0;
    f.state.frameDelta = 0.0;
    f.render();
    EXPECT_GT(litAtLeast(*f.raster, 0.3f, 0, ringRow - 2, 255, ringRow), rowBefore); // the ring, 5 dots out
    EXPECT_EQ(f.field.looks[3].hitStrength, 1.0);
    EXPECT_TRUE(f.field.events.empty()); // a defend onset throws no stroke

    const float restOutline = 0.84f;
    const auto outlineMax = [&] {
        float m = 0.0f;
        for (int y = 21; y <= 168; ++y)
            for (int x = 0; x < 256; ++x)
            {
                const float* c = fieldtest::colourAt(*f.raster, x, y);
                if (std::fabs(c[2] - 0.88525f) < 1e-5f) // defend-coloured dots
                    m = std::max(m, f.at(x, y));
            }
        return m;
    };
    f.state.frameDelta = 0.18;
    f.render();
    EXPECT_NEAR(outlineMax(), restOutline * 1.5f, 1e-3); // brighter after the ring
    f.state.frameDelta = 0.25;
    f.render();
    EXPECT_GT(outlineMax(), restOutline + 1e-3); // easing back at 0.43 s
    f.state.frameDelta = 0.05;
    f.render();
    EXPECT_NEAR(outlineMax(), restOutline, 1e-5); // at rest from 0.46 s
}

TEST(FieldScene, FollowDotsFadeWithTheSwitch)
{
    Frame f;
    f.field.dotCount = 1;
    f.field.dots[0].id = 7;
    f.field.dots[0].frequencyHz = 500.0;
    f.field.dots[0].width = 10.0;
    f.field.dots[0].presence = 1.0;
    f.field.dots[0].attack = 1.0;
    f.field.followOn = true;
    f.state.frameDelta = 0.05;
    f.render();
    EXPECT_NEAR(f.field.followFade, 0.5, 1e-12);
    f.state.frameDelta = 0.2;
    f.render();
    EXPECT_NEAR(f.field.followFade, 1.0, 1e-12);
    // At 500 Hz and width 10 the dot sits at (120.2, 118.7), marked at (120, 119): a radius-3
    // circle, ticks 5 and 6 dots out, the centre at 0.99 (1.1 × 0.9 for a percussive track), over
    // the 500 Hz line (1) and a grid sign (0).
    EXPECT_EQ(region(*f.raster, 112, 111, 128, 127), rastertext::lines({
                                                          "....0............",
                                                          "...000...........",
                                                          "....0...9........",
                                                          "........9........",
                                                          ".......999.......",
                                                          "......9..99......",
                                                          ".....9....99.....",
                                                          ".....9..1..9.....",
                                                          "..99.9..9..9.99..",
                                                          ".....99...9......",
                                                          "......9999.......",
                                                          "........1........",
                                                          "....0............",
                                                          "...000..9........",
                                                          "....0...9........",
                                                          "........1........",
                                                          ".................",
                                                      }));

    f.field.followOn = false;
    f.state.frameDelta = 0.05;
    f.render();
    EXPECT_NEAR(f.field.followFade, 0.5, 1e-12);
    f.state.frameDelta = 0.1; // a long frame snaps it out
    f.render();
    EXPECT_EQ(f.field.followFade, 0.0);
    EXPECT_LT(f.at(126, 119), 0.2f);
}

TEST(FieldScene, StemTetherFollowingMarksAndLockFlash)
{
    // A free attack target at 1 kHz, 12 dB: a dashed stem from row 162 up to its box, at 0.25.
    Frame free;
    free.state.targets[0] = fieldtest::target(1000.0, 1.0, 12.0);
    free.render();
    const int column = static_cast<int>(std::lround(rsface::targetBox(0, 1000.0, 1.0, 12.0).centreX));
    EXPECT_EQ(region(*free.raster, column, 155, column, 163),
              rastertext::lines({ ".", ".", "2", "2", ".", ".", "2", "2", "." }));

    // Bound to a dot far below it and following: a tether down to 6 rows above the dot instead of
    // the stem, marks 3 dots beside the box, and the lock flash's corners 11 dots out at first.
    Frame bound;
    bound.state.targets[0] = fieldtest::target(1000.0, 1.0, 20.0);
    bound.field.followOn = true;
    bound.field.dotCount = 1;
    bound.field.dots[0].id = 9;
    bound.field.dots[0].frequencyHz = 1000.0;
    bound.field.dots[0].width = 0.0; // row 164
    bound.field.targetDotId[0] = 9;
    bound.field.following[0] = true;
    bound.state.frameDelta = 0.0;
    bound.render();
    const rsface::TargetBox box = rsface::targetBox(0, 1000.0, 1.0, 20.0);
    const int x = static_cast<int>(std::lround(box.centreX)), y = static_cast<int>(std::lround(box.centreY));
    const int tetherTop = static_cast<int>(std::lround(box.bottom + 1.0));
    EXPECT_NEAR(bound.at(x, tetherTop), 0.2f, 1e-6);
    EXPECT_NEAR(bound.at(x, 158), 0.2f * static_cast<float>((158 - tetherTop) % 4 < 2), 1e-6);
    EXPECT_EQ(bound.at(x, 162), 0.0f); // no stem
    EXPECT_NEAR(bound.at(static_cast<int>(std::lround(box.left - 3.0)), y), 0.5f, 1e-6);
    EXPECT_NEAR(bound.at(static_cast<int>(std::lround(box.right + 3.0)), y), 0.5f, 1e-6);
    const int flashX = static_cast<int>(std::lround(box.left - 11.0)), flashY = static_cast<int>(std::lround(box.top - 11.0));
    EXPECT_EQ(region(*bound.raster, flashX - 1, flashY - 1, flashX + 3, flashY + 3), rastertext::lines({
                                                                                        ".....",
                                                                                        "1###.", // the 500 Hz line
                                                                                        ".#...",
                                                                                        ".#...",
                                                                                        ".....",
                                                                                    }));
    bound.state.frameDelta = 0.3;
    bound.render();
    EXPECT_LT(litAtLeast(*bound.raster, 1.0f, 0, 21, 255, 168), 1);
}

TEST(FieldScene, ParticleCapsHold)
{
    Frame f;
    f.render();
    for (int k = 0; k < 400; ++k)
        f.field.addEvent(attackStroke(100.0f, 90.0f, 2, 1.0f));
    EXPECT_EQ(f.field.events.size(), rsface::DriveField::kMaxEvents);
    EXPECT_EQ(f.field.blobs.size(), rsface::DriveField::kMaxBlobs); // the 25th is ignored
    EXPECT_EQ(f.field.rings.size(), rsface::DriveField::kMaxRings);
    EXPECT_EQ(f.field.sparks.size(), rsface::DriveField::kMaxSparks);
    EXPECT_EQ(f.field.events.capacity(), rsface::DriveField::kMaxEvents);
    EXPECT_EQ(f.field.sparks.capacity(), rsface::DriveField::kMaxSparks);
}

TEST(FieldScene, ParticlesLiveTheirLifetimes)
{
    // Frames of a sixtieth of a second (a quarter second for the slow rings) until each is gone.
    const auto lifetime = [](int what, double delta) {
        Frame f;
        f.state.frameDelta = delta;
        f.render();
        f.field.addEvent(attackStroke(128.0f, 40.0f, 2, 0.5f));
        f.field.blobs.resize(what == 1 ? 1 : 0);
        f.field.sparks.resize(what == 2 ? 1 : 0);
        if (what == 2)
            f.field.sparks[0].vx = f.field.sparks[0].vy = 0.0f; // falls from rest, stays on the field
        f.field.rings.resize(what == 3 ? 1 : 0);
        if (what != 0)
            f.field.events.clear();
        int frames = 0;
        const auto alive = [&] {
            return what == 0 ? !f.field.events.empty()
                             : (what == 1 ? !f.field.blobs.empty() : (what == 2 ? !f.field.sparks.empty() : !f.field.rings.empty()));
        };
        while (alive() && frames < 1000)
        {
            f.render();
            frames += alive() ? 1 : 0;
        }
        return frames * delta;
    };
    EXPECT_NEAR(lifetime(0, 0.01), 0.04, 0.011); // strokes 40 ms
    EXPECT_NEAR(lifetime(1, 1.0 / 60.0), 0.24, 0.02);
    EXPECT_NEAR(lifetime(2, 1.0 / 60.0), 0.38, 0.02);
    EXPECT_NEAR(lifetime(3, 0.25), 4.0, 0.26);
}

TEST(FieldScene, BoundAttackOnsetShakesTheRasterUpToThree)
{
    Frame f;
    f.state.targets[0] = fieldtest::target(200.0, 1.0, 30.0); // stroke strength 1
    f.field.soundPresent = true;
    f.field.followOn = true;
    f.field.dotCount = 1;
    f.field.dots[0].id = 3;
    f.field.dots[0].frequencyHz = 200.0;
    f.field.dots[0].width = 2.0;
    f.field.dots[0].presence = 1.0;
    f.field.targetDotId[0] = 3;
    f.render(); // binds: the lock time is stamped, no event
    EXPECT_EQ(f.field.looks[0].dotId, 3u);
    for (std::uint32_t k = 1; k <= 5; ++k)
    {
        f.field.dots[0].onsetCount = k;
        f.render();
        EXPECT_EQ(f.field.rings.size(), k);
        EXPECT_FLOAT_EQ(f.raster->shake, std::min(static_cast<float>(k), 3.0f)) << k;
        ASSERT_FALSE(f.field.events.empty());
        EXPECT_EQ(f.field.events.back().kind, 2);
        EXPECT_FLOAT_EQ(f.field.events.back().x1, static_cast<float>(rsface::DriveField::targetToDot(f.field.dots[0]).x));
    }
}

TEST(FieldScene, BellReachingAboveTheFieldIsClosedByAChord)
{
    Frame f;
    f.state.targets[1] = fieldtest::target(1000.0, 4.0, -30.0); // centre row 28, half height 18
    f.render();
    // Row 21 holds one unbroken defend-coloured line across the ellipse, nothing lies above it.
    int run = 0, longest = 0;
    for (int x = 0; x < 256; ++x)
    {
        run = f.at(x, 21) >= 0.84f - 1e-6f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_GT(longest, 40) << region(*f.raster, 90, 19, 200, 30);
    EXPECT_EQ(litAtLeast(*f.raster, 0.01f, 0, 0, 255, 20), 0);
}

TEST(FieldScene, FizzIsDecidedByTheSeededNoise)
{
    const auto frame = [](double glow, std::uint32_t seed) {
        auto f = std::make_unique<Frame>();
        f->state.targets[0] = fieldtest::target(1000.0, 3.0, 20.0);
        f->state.targets[0].driveGlow = glow;
        f->raster->noiseState = seed;
        f->render();
        return f;
    };
    const rsface::TargetBox box = rsface::targetBox(0, 1000.0, 3.0, 20.0);
    const int x0 = static_cast<int>(box.left) + 4, x1 = static_cast<int>(box.right) - 4;
    const int y0 = static_cast<int>(box.top) + 4, y1 = static_cast<int>(box.bottom) - 4;
    const auto inside = [&](const Frame& f) { return litAtLeast(*f.raster, 0.25f, x0, y0, x1, y1); };
    const auto calm = frame(0.0, 0x1234u), hot = frame(1.0, 0x1234u), again = frame(1.0, 0x1234u),
               other = frame(1.0, 0x9876u);
    EXPECT_LE(inside(*calm), 13); // only the centre plus
    EXPECT_GT(inside(*hot), inside(*calm) + 20);
    EXPECT_EQ(region(*hot->raster, 0, 21, 255, 168), region(*again->raster, 0, 21, 255, 168));
    EXPECT_NE(region(*hot->raster, 0, 21, 255, 168), region(*other->raster, 0, 21, 255, 168));
}

TEST(FieldScene, ResetClearsParticlesAndLooksKeepingStorage)
{
    Frame f;
    f.state.targets[0] = fieldtest::target(1000.0, 1.0, 10.0);
    f.render();
    f.field.addEvent(attackStroke(100.0f, 90.0f, 2, 1.0f));
    f.field.reset();
    EXPECT_TRUE(f.field.events.empty() && f.field.blobs.empty() && f.field.rings.empty() && f.field.sparks.empty());
    EXPECT_EQ(f.field.sparks.capacity(), rsface::DriveField::kMaxSparks);
    EXPECT_FALSE(f.field.looks[0].initialised);
    EXPECT_EQ(f.field.looks[0].kickTime, -1e9);
    EXPECT_EQ(f.field.looks[0].scale, 1.0);
}

TEST(FieldScene, BusyFramesAllocateNothingAfterTheFirst)
{
    Frame f;
    fieldtest::makeBusy(f.field, f.state);
    f.render();
    long allocations = 0;
    for (int frame = 0; frame < 120; ++frame)
    {
        fieldtest::nextBusyFrame(f.field, f.state);
        testsupport::AllocationScope scope;
        f.render();
        allocations += scope.count();
    }
    EXPECT_EQ(allocations, 0);
    // The frames ran with every particle vector at its cap.
    fieldtest::nextBusyFrame(f.field, f.state);
    EXPECT_EQ(f.field.sparks.size(), rsface::DriveField::kMaxSparks);
    EXPECT_EQ(f.field.rings.size(), rsface::DriveField::kMaxRings);
    EXPECT_EQ(f.field.blobs.size(), rsface::DriveField::kMaxBlobs);
}

} // namespace
