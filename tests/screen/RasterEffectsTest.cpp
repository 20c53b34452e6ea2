// The halo, the picture shift and the shake pass, the glitch noise, the hashes they draw from, and
// that a whole frame of raster work allocates nothing.
#include "RasterText.h"

#include "screen/PixelFonts.h"
#include "screen/RasterEffects.h"
#include "screen/ScreenIcons.h"
#include "screen/ScreenRaster.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using vantle::ScreenRaster;
using namespace rastertext;

namespace {

// Fills the level plane with a fixed pattern of many distinct values and the colours with another.
void fillPattern(ScreenRaster& r)
{
    for (int i = 0; i < ScreenRaster::kDots; ++i)
    {
        // 101 is prime, so the levels run through 0.00 to 1.00 without a repeat for 101 dots: 0,
        // 0.37, 0.74, 0.10 and so on. Neighbours differ, so a picture moved by a dot cannot pass
        // for the unmoved one.
        r.levels[static_cast<std::size_t>(i)] = static_cast<float>((i * 37) % 101) / 100.0f;
        for (int c = 0; c < 3; ++c)
            r.colours[static_cast<std::size_t>(3 * i + c)] = static_cast<float>((i * 11 + c * 5) % 17) / 16.0f;
    }
}

std::vector<float> copyOf(const vantle::DotPlane& p)
{
    // The values are copied out because a shift exchanges the planes; a pointer kept from before
    // it would then show another picture.
    return std::vector<float>(p.data(), p.data() + p.size());
}

double levelSum(const ScreenRaster& r)
{
    double s = 0.0;
    for (int i = 0; i < ScreenRaster::kDots; ++i)
        s += r.levels[static_cast<std::size_t>(i)];
    return s;
}

} // namespace

TEST(RasterRandom, HashAndGlitchDrawsGiveTheirKnownValues)
{
    struct Case { std::uint32_t x, hash; };
    const Case cases[] { { 0u, 0u }, { 1u, 0x688990C0u }, { 0x9E3779B9u, 0x01FCE552u }, { 0xB00Du, 0x64912789u } };
    for (const Case& c : cases)
        EXPECT_EQ(vantle::hashLowbias32(c.x), c.hash) << std::hex << c.x;

    // Each call replaces the state, and the draw is the low 24 bits of the new state divided by
    // 2^24: 0x01FCE552 gives 0xFCE552 / 0x1000000 = 0.98787. The first state equals the hash of
    // 0x9E3779B9 in the table above. These values fix the glitch pattern for a given seed.
    std::uint32_t state = 0;
    const std::uint32_t states[] { 0x01FCE552u, 0xA0117BE9u, 0x00E15A61u };
    const double draws[] { 0.9878741502761841, 0.06829696893692017, 0.8802853226661682 };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_DOUBLE_EQ(vantle::nextGlitchRandom(state), draws[i]) << "draw " << i;
        EXPECT_EQ(state, states[i]) << "draw " << i;
    }
}

TEST(RasterHalo, DarkensEachNeighbourOnceAndBrightensTheText)
{
    ScreenRaster r;
    // The field below is written straight into the levels and so carries no marks; the halo can
    // tell text from field only by the marks.
    r.marking = true;
    for (int y = 8; y <= 12; ++y)
        for (int x = 8; x <= 14; ++x)
            r.levels[at(x, y)] = 0.8f; // a lit field under the text
    // A text dot needs both calls: plot() raises the level where it is brighter than what is
    // there, and plotMarked() records it as text.
    const auto textDot = [&](int x, int y, float level) {
        r.plot(x, y, level);
        r.plotMarked(x, y, level);
    };
    textDot(10, 10, 0.5f); // raised to 0.7, below the field: stays 0.8
    textDot(12, 10, 1.2f); // raised to the cap 1.45
    textDot(30, 30, 0.5f); // on the dark: raised to 0.7
    // Diagonal neighbours count: the dots at columns 10 and 12 darken columns 9 to 13 in rows 9 to
    // 11, but neither darkens a text dot.
    vantle::applyHalo(r);

    // (11, 10) borders both dots and is darkened once: 0.44, not 0.24.
    EXPECT_EQ(region(r, 8, 8, 14, 12), lines({ "8888888", "8444448", "8484#48", "8444448", "8888888" }));
    EXPECT_FLOAT_EQ(r.levelAt(11, 10), 0.8f * 0.55f);
    EXPECT_FLOAT_EQ(r.levelAt(12, 10), 1.45f);
    EXPECT_FLOAT_EQ(r.levelAt(30, 30), 0.7f);
    // Darkening scales the level, so a dark neighbour stays at zero.
    EXPECT_EQ(r.levelAt(31, 30), 0.0f);
    // Only the text keeps its marks.
    for (int i = 0; i < ScreenRaster::kDots; ++i)
        ASSERT_GE(r.marks[static_cast<std::size_t>(i)], 0.0f) << i;
    // The mark keeps the plotted 1.2, although the level was raised to 1.45.
    EXPECT_FLOAT_EQ(r.marks[at(12, 10)], 1.2f);
    EXPECT_EQ(r.marks[at(11, 10)], 0.0f);
}

TEST(RasterShift, WholeDotShiftMovesLevelsAndColoursAndExchangesThePlanes)
{
    auto r = std::make_unique<ScreenRaster>();
    fillPattern(*r);
    const std::vector<float> levels = copyOf(r->levels), colours = copyOf(r->colours);
    // The address is taken before the shift, which builds the new picture in the scratch planes
    // and then exchanges them with the live ones. Code that holds a plane's address over a shift
    // would go on to read the previous frame.
    const float* scratch = r->scratchLevels.data();
    vantle::shiftPicture(*r, 1.0, 0.0);

    EXPECT_EQ(r->levels.data(), scratch);
    EXPECT_EQ(copyOf(r->scratchLevels), levels); // the previous frame's planes
    EXPECT_EQ(copyOf(r->scratchColours), colours);
    for (int y = 0; y < ScreenRaster::kHeight; ++y)
    {
        ASSERT_EQ(r->levelAt(0, y), 0.0f) << "row " << y;
        for (int x = 1; x < ScreenRaster::kWidth; ++x)
            ASSERT_EQ(r->levelAt(x, y), levels[at(x - 1, y)]) << x << ", " << y;
        // Levels and colours differ at the edge: the uncovered column 0 goes dark, but its colour
        // is taken from the old column 0, the nearest source dot.
        for (int x = 0; x < ScreenRaster::kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(r->colours[3 * at(x, y) + c], colours[3 * at(x > 0 ? x - 1 : 0, y) + c]) << x << ", " << y;
    }
}

TEST(RasterShift, FractionalShiftsSpreadADotAndKeepItsEnergy)
{
    struct Case { double dx, dy; };
    const Case cases[] { { 0.5, 0.0 }, { -1.25, 2.5 }, { 0.3, -0.7 }, { -3.0, -2.0 } };
    for (const Case& c : cases)
    {
        ScreenRaster r;
        r.levels[at(100, 90)] = 1.0f;
        r.levels[at(103, 91)] = 0.5f;
        vantle::shiftPicture(r, c.dx, c.dy);
        // Both dots are far from the edges, so nothing is lost there and the weights of each
        // spread dot must add up to one: 1.0 + 0.5 = 1.5.
        EXPECT_NEAR(levelSum(r), 1.5, 1e-5) << c.dx << ", " << c.dy;
        // The brightest dot lies within one dot of where the first one went.
        double best = 0.0;
        int bx = 0, by = 0;
        // The window holds the first dot's targets, such as (98.75, 92.5) for the shift (-1.25,
        // 2.5). Where the second dot enters it, at (100, 89) for (-3, -2), it has half the level
        // and cannot win.
        for (int y = 80; y < 100; ++y)
            for (int x = 90; x < 101; ++x)
                if (r.levelAt(x, y) > best)
                    best = r.levelAt(x, y), bx = x, by = y;
        EXPECT_LE(std::abs(bx - (100 + c.dx)), 1.0) << c.dx;
        EXPECT_LE(std::abs(by - (90 + c.dy)), 1.0) << c.dy;
    }
    ScreenRaster half;
    half.levels[at(50, 50)] = 1.0f;
    // Half a dot to the right splits the level evenly between columns 50 and 51.
    vantle::shiftPicture(half, 0.5, 0.0);
    EXPECT_EQ(region(half, 49, 50, 52, 50), ".55.");
}

TEST(RasterShift, ShiftsBeyondTheRasterLeaveItDarkAndNonFiniteOnesLeaveIt)
{
    auto r = std::make_unique<ScreenRaster>();
    fillPattern(*r);
    const std::vector<float> levels = copyOf(r->levels);
    // Each call pairs one bad value with a valid shift of 1. Dropping just the bad part would
    // still move the picture by a dot, so the whole shift has to be refused.
    vantle::shiftPicture(*r, std::nan(""), 1.0);
    vantle::shiftPicture(*r, 1.0, INFINITY);
    EXPECT_EQ(copyOf(r->levels), levels);
    // These shifts are finite but beyond the range of an int, so they must be limited before any
    // conversion to dot positions.
    vantle::shiftPicture(*r, 1e12, -1e12);
    EXPECT_EQ(litDots(*r), 0);
}

TEST(RasterShake, DecaysEveryFrameAndMovesOnlyAbove02)
{
    struct Case { float shake; double frameDelta; float after; bool moves; };
    // The decay is 0.85 per sixtieth of a second: 3.0 falls to 2.55 after one, and a full second
    // counts as 0.25 s, or 15 steps. A negative frame time causes no decay, but the picture still
    // moves. A shake of exactly 0.2 does not move it.
    const Case cases[] {
        { 3.0f, 1.0 / 60.0, 2.55f, true },
        { 3.0f, 1.0, static_cast<float>(3.0 * std::pow(0.85, 15.0)), true }, // frame time held at 0.25 s
        { 3.0f, -1.0, 3.0f, true },
        { 0.2f, 1.0 / 60.0, 0.17f, false },
        { 0.1f, 1.0 / 30.0, static_cast<float>(0.1 * 0.85 * 0.85), false },
        { 0.0f, 1.0 / 60.0, 0.0f, false },
    };
    for (const Case& c : cases)
    {
        auto r = std::make_unique<ScreenRaster>();
        r->levels[at(100, 100)] = 1.0f;
        r->shake = c.shake;
        const float* levels = r->levels.data();
        vantle::applyShake(*r, c.frameDelta);
        EXPECT_FLOAT_EQ(r->shake, c.after) << c.shake << " " << c.frameDelta;

        ScreenRaster reference; // the two draws a shift takes, from the same start
        if (c.moves)
        {
            reference.nextNoise();
            reference.nextNoise();
        }
        // A shake that does not move must take no draws, or the noise that follows would change.
        EXPECT_EQ(r->noiseState, reference.noiseState) << c.shake;
        // A shift exchanges the planes, so a changed address reveals it even when the random
        // offset is tiny.
        EXPECT_EQ(r->levels.data() != levels, c.moves) << c.shake;
        EXPECT_NEAR(levelSum(*r), 1.0, 1e-5) << c.shake;
        if (!c.moves)
        {
            EXPECT_EQ(r->levelAt(100, 100), 1.0f);
        }
    }
}

TEST(GlitchNoise, DoesNothingOutsideItsLifeOrBox)
{
    struct Case { int x0, x1, y0, y1; double age, life; const char* what; };
    // The life includes its start and excludes its end, so an age of 0.24 in a life of 0.24 draws
    // nothing. Rows work likewise, y1 being excluded, while x1 is itself the right edge column; a
    // box with x0 equal to x1 therefore has no inside to change.
    const Case cases[] {
        { 10, 60, 20, 40, -0.01, 0.24, "before its start" },  { 10, 60, 20, 40, 0.24, 0.24, "at the end of its life" },
        { 10, 60, 20, 40, 0.1, 0.0, "no life" },              { -40, -1, 20, 40, 0.05, 0.24, "left of column 0" },
        { 10, 60, 184, 200, 0.05, 0.24, "below the raster" }, { 30, 30, 20, 40, 0.05, 0.24, "one column" },
        { 10, 60, 40, 40, 0.05, 0.24, "no rows" },            { 300, 400, 20, 40, 0.05, 0.24, "right of the raster" },
    };
    for (const Case& c : cases)
    {
        auto r = std::make_unique<ScreenRaster>();
        fillPattern(*r);
        const std::vector<float> levels = copyOf(r->levels), colours = copyOf(r->colours);
        // The pattern changes every second frame and may leave some rows unmoved, so eight frames
        // try four patterns rather than trusting one.
        for (std::uint32_t frame = 0; frame < 8; ++frame)
            vantle::drawGlitchNoise(*r, c.x0, c.x1, c.y0, c.y1, c.age, c.life, 0.16, 0xB00Du, frame);
        EXPECT_EQ(copyOf(r->levels), levels) << c.what;
        EXPECT_EQ(copyOf(r->colours), colours) << c.what;
    }
}

TEST(GlitchNoise, ScanLineSweepsDownTheBox)
{
    // A uniform box: shifted rows look the same, so only the scan line shows.
    struct Case { double age; int row; };
    // The row is 20 plus the whole part of age / 0.16 × 10: 0.08 gives 25 and 0.159 gives 29. From
    // 0.16 on the sweep is over although the life lasts until 0.24; the -1 matches no row.
    const Case cases[] { { 0.0, 20 }, { 0.08, 25 }, { 0.159, 29 }, { 0.16, -1 }, { 0.2, -1 } };
    for (const Case& c : cases)
    {
        ScreenRaster r;
        r.levels.fill(0.5f);
        vantle::drawGlitchNoise(r, 10, 40, 20, 30, c.age, 0.24, 0.16, 7u, 3u);
        for (int y = 0; y < ScreenRaster::kHeight; ++y)
            for (int x = 0; x < ScreenRaster::kWidth; ++x)
            {
                const bool scan = y == c.row && x >= 11 && x <= 39; // the box's edge columns stay
                ASSERT_FLOAT_EQ(r.levelAt(x, y), scan ? 0.5f * 1.35f + 0.08f : 0.5f) << x << ", " << y << " age " << c.age;
            }
    }
}

TEST(GlitchNoise, ShiftsBandsOfRowsSidewaysInsideTheBox)
{
    const auto glitched = [](std::uint32_t frame, int clipTop) {
        auto r = std::make_unique<ScreenRaster>();
        const float red[3] { 1.0f, 0.0f, 0.0f };
        // One red dot per row, all in column 25, lets the shift of each row be read from where its
        // dot ends up. The column is drawn before the clip row is set, so that it is complete.
        for (int y = 0; y < ScreenRaster::kHeight; ++y)
            r->plotColoured(25, y, 1.0f, red);
        r->clipTop = clipTop; // the clip rows play no part
        vantle::drawGlitchNoise(*r, 10, 40, 20, 30, 0.048, 0.24, 0.0, 0xB00Du, frame); // at its peak, no scan line
        return r;
    };
    const auto picture = glitched(10, 0);
    int moved = 0;
    for (int y = 0; y < ScreenRaster::kHeight; ++y)
    {
        int lit = 0, where = -1;
        for (int x = 0; x < ScreenRaster::kWidth; ++x)
            if (picture->levelAt(x, y) > 0.0f)
                ++lit, where = x;
        // A whole-dot shift neither doubles nor loses a dot, so each row still has exactly one.
        ASSERT_EQ(lit, 1) << "row " << y << "\n" << region(*picture, 18, 18, 32, 31);
        EXPECT_EQ(picture->colours[3 * at(where, y)], 1.0f) << "row " << y; // the colour moved along
        if (y < 20 || y >= 30)
            EXPECT_EQ(where, 25) << "row " << y;
        else
            EXPECT_LE(std::abs(where - 25), 2) << "row " << y;
        moved += where != 25 ? 1 : 0;
    }
    // Without this the test would also pass if the glitch did nothing at all.
    EXPECT_GT(moved, 0) << region(*picture, 18, 18, 32, 31);
    // The pattern holds for two frames, then changes; clip rows do not matter.
    EXPECT_EQ(region(*glitched(11, 0), 18, 18, 32, 31), region(*picture, 18, 18, 32, 31));
    // Clip row 100 lies below the whole box, so honouring it would leave the box unshifted.
    EXPECT_EQ(region(*glitched(10, 100), 18, 18, 32, 31), region(*picture, 18, 18, 32, 31));
    bool changes = false;
    // Steps of two visit a new pattern each time. One that differs is enough, since two patterns
    // could look alike in this box.
    for (std::uint32_t frame = 12; frame < 20 && !changes; frame += 2)
        changes = region(*glitched(frame, 0), 18, 18, 32, 31) != region(*picture, 18, 18, 32, 31);
    EXPECT_TRUE(changes);
}

TEST(GlitchNoise, ScanLineOutsideItsBoxIsDropped)
{
    // A negative life makes the life fraction positive for a negative age; the scan line would
    // then land above the box.
    auto r = std::make_unique<ScreenRaster>();
    fillPattern(*r);
    const std::vector<float> levels = copyOf(r->levels);
    // The life fraction is -0.5 / -1.0 = 0.5, while the scan line would fall at -0.5 / 0.16 × 30,
    // about row -94. With the box starting at row 0 that is outside the level plane, so it must be
    // dropped before any write.
    vantle::drawGlitchNoise(*r, 10, 40, 0, 30, -0.5, -1.0, 0.16, 1u, 0u);
    // Rows 0 to 29 belong to the box and may be shifted, so only the rows below it are compared.
    for (int y = 30; y < ScreenRaster::kHeight; ++y)
        for (int x = 0; x < ScreenRaster::kWidth; ++x)
            ASSERT_EQ(r->levelAt(x, y), levels[at(x, y)]);
}

TEST(RasterFrame, AFrameOfRasterWorkAllocatesNothing)
{
    auto r = std::make_unique<ScreenRaster>();
    r->drawText("WARM UP", 0, 0, 1.0f, false, false); // the font maps are built on first use
    (void) vantle::glyphForChar('A');
    const float phosphor[3] { 0.3f, 1.0f, 0.5f };
    const auto body = [&](int x, int y, float level, int mode) { vantle::plotDot(*r, phosphor, x, y, level, mode); };
    const vantle::DotPlotter plot(body);

    // Counting starts only now, after the raster, the font maps and the plotter have been built,
    // so their one-time allocations stay out of the count.
    testsupport::AllocationScope scope;
    for (int frame = 0; frame < 3; ++frame)
    {
        // The touched list tells which marks are set, so it is walked before it is cleared. In the
        // other order, old marks would stay and the halo would treat them as text.
        for (const std::uint32_t t : r->touched)
            r->marks[t] = 0.0f;
        r->touched.clear();
        r->marking = true;
        // Frame 1 uses the segment font and the others the 5 × 7 font, so both paths are counted.
        r->segmentFont = frame == 1;
        r->levels.fill(0.0f);
        // The shake decays with each call, so it is set again to give every frame its shift.
        r->shake = 3.0f;
        // The rows mix wide, small and plain text. A wide normal row of 41 characters needs 287
        // dots and runs off the right edge, so clipping is exercised too.
        for (int row = 0; row < 16; ++row)
            r->drawText("THE QUICK BROWN FOX JUMPS OVER 0123456789", 2, 2 + 11 * row, 0.9f, row % 3 == 0, row % 4 == 1);
        r->fillDisk(60, 60, 5, 0.7f);
        r->drawEllipse(120.0, 90.0, 20.0, 10.0, 0.8f, phosphor);
        r->drawDashedLine(14, 18, 242, 18, 0.4f, 2, nullptr);
        vantle::plotIcon(*r, 14, 1.0f, true);
        vantle::plotGearIcon(*r, 230, 171, 1.0f);
        vantle::plotSceneItemIcon(*r, 2, 150, 1.0f);
        plot(5, 5, 1.0f, 1);
        vantle::applyShake(*r, 1.0 / 60.0);
        vantle::applyHalo(*r);
        vantle::drawGlitchNoise(*r, 14, 242, 21, 169, 0.05, 0.24, 0.16, 0xB00Du, static_cast<std::uint32_t>(frame));
    }
    EXPECT_EQ(scope.count(), 0);
    // A frame that drew nothing would also allocate nothing, so this shows that the work took
    // place.
    EXPECT_GT(litDots(*r), 1000);
}
