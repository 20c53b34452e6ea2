// The CRT renderer: its tables and blur, the preparation from pictures and mask (and without
// them), and frames measured in pixels: the dark glass, saturation, the reach of the dots, bad
// levels, the background, the tint, the scan lines, and the vector pass against the plain one.
#include "screen/CrtRenderer.h"
#include "screen/ScreenRaster.h"
#include "screen/ScreenScheme.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

using vantle::CrtRenderer;
using vantle::ScreenRaster;

namespace {

using Bytes = std::vector<std::uint8_t>;

int red(std::uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
int green(std::uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
int blue(std::uint32_t p) { return static_cast<int>(p & 0xFF); }

// The sRGB transfer functions, written out here as the reference for the renderer's tables.
double linearOf(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double srgbOf(double x) { return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055; }

// A renderer, a raster and a picture to render into.
struct Screen
{
    std::unique_ptr<CrtRenderer> crt = std::make_unique<CrtRenderer>();
    std::unique_ptr<ScreenRaster> raster = std::make_unique<ScreenRaster>();
    std::vector<std::uint32_t> picture;
    int w = 0, h = 0;

    void prepare(int width, int height, double pitch, double curvature, const Bytes& p1 = {}, const Bytes& p2 = {},
                 const Bytes& mask = {})
    {
        w = width;
        h = height;
        vantle::renderBezel(*crt, w, h, pitch, curvature, p1, p2, mask);
        picture.assign(static_cast<std::size_t>(std::max(w, 0)) * static_cast<std::size_t>(std::max(h, 0)), 0u);
    }

    const std::vector<std::uint32_t>& render(int scheme = 0)
    {
        vantle::renderCrtImage(*crt, *raster, vantle::screenScheme(scheme), picture.data(), w);
        return picture;
    }

    std::uint32_t at(int x, int y) const { return picture[static_cast<std::size_t>(y * w + x)]; }

    // Every dot at level (and colour when given).
    void fill(float level, const float* colour = nullptr)
    {
        raster->levels.fill(level);
        if (colour != nullptr)
            for (int i = 0; i < ScreenRaster::kDots; ++i)
                std::copy(colour, colour + 3, raster->colours.data() + 3 * i);
    }
};

// Small synthetic pictures: a case darkening downwards, a glass with a diagonal reflection, and
// an elliptical screen opening.
Bytes casePicture(int w, int h)
{
    Bytes p(static_cast<std::size_t>(w * h * 3));
    for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < 3; ++c)
            p[static_cast<std::size_t>(3 * i + c)] = static_cast<std::uint8_t>(90 - 50 * (i / w) / h + 7 * c);
    return p;
}

Bytes glassPicture(int w, int h)
{
    Bytes p(static_cast<std::size_t>(w * h * 3));
    for (int i = 0; i < w * h; ++i)
    {
        const int d = std::abs((i % w) * h / w - i / w);
        std::fill_n(p.begin() + 3 * i, 3, static_cast<std::uint8_t>(d < 12 ? 60 - 5 * d : 0));
    }
    return p;
}

Bytes ellipseMask(int w, int h)
{
    Bytes m(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const double u = (x + 0.5) / w * 2.0 - 1.0, v = (y + 0.5) / h * 2.0 - 1.0;
            const double r = std::sqrt(u * u + v * v);
            m[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>(std::clamp((0.95 - r) * 2000.0, 0.0, 255.0));
        }
    return m;
}

// A frame with everything a screen shows: text, shapes, a gradient brighter than a full dot,
// coloured dots.
void drawBusyFrame(ScreenRaster& r, const vantle::ScreenScheme& scheme, int variant)
{
    r.levels.fill(0.0f);
    for (int i = 0; i < ScreenRaster::kDots; ++i)
        std::copy(scheme.phosphor, scheme.phosphor + 3, r.colours.data() + 3 * i);
    r.drawText("MISSION: SLOW BURN 0123456789", 3 + variant, 4, 0.9f, false, false);
    r.drawText("TYPE WARM", 20, 14, 1.0f, true, false);
    r.fillDisk(60, 80, 16 + variant, 1.0f);
    r.drawEllipse(150, 90, 40, 25, 1.2f, scheme.firstAccent);
    r.drawDashedLine(0, 183, 255, 0, 0.7f, 6, scheme.secondAccent);
    for (int y = 120; y < 170; ++y)
        for (int x = 0; x < 256; ++x)
            r.plot(x, y, 2.0f * static_cast<float>(x) / 255.0f * (y % 3 == 0 ? 1.0f : 0.4f));
}

} // namespace

TEST(CrtTables, HoldTheTransferFunctionsTheKneeAndTheScanProfile)
{
    const auto owner = std::make_unique<CrtRenderer>();
    CrtRenderer& r = *owner;
    vantle::renderBezel(r, 16, 12, 4.8, 0.06, {}, {}, {});
    EXPECT_FLOAT_EQ(r.toLinear[0], 0.0f);
    EXPECT_FLOAT_EQ(r.toLinear[10], 0.0030352698f); // on the linear segment
    EXPECT_FLOAT_EQ(r.toLinear[128], 0.21586050f);
    EXPECT_FLOAT_EQ(r.toLinear[255], 1.0f);
    const int srgb[][2] { { 0, 0 }, { 5, 4 }, { 12, 10 }, { 100, 43 }, { 2048, 188 }, { 4096, 255 } };
    for (const auto& e : srgb)
        EXPECT_EQ(r.toSrgb[static_cast<std::size_t>(e[0])], e[1]) << e[0];
    EXPECT_FLOAT_EQ(r.knee[0], 0.8f);
    EXPECT_FLOAT_EQ(r.knee[64], 0.95231883f); // a channel value of 1.0
    EXPECT_FLOAT_EQ(r.knee[1024], 1.0f);
    for (std::size_t i = 1; i <= 1024; ++i)
        ASSERT_GE(r.knee[i], r.knee[i - 1]) << i;

    EXPECT_FLOAT_EQ(r.scanProfile[0][16], 1.25f); // the middle of a dot row
    EXPECT_FLOAT_EQ(r.scanProfile[0][0], 0.41344482f);
    EXPECT_FLOAT_EQ(r.scanProfile[16][0], 0.67175563f); // brighter dots bleed wider
    EXPECT_FLOAT_EQ(r.scanProfile[8][8], 0.94495333f);
    for (std::size_t row = 0; row <= 16; ++row)
        for (std::size_t j = 0; j <= 32; ++j)
            ASSERT_FLOAT_EQ(r.scanProfile[row][j], r.scanProfile[row][32 - j]) << row << ", " << j;

    vantle::renderBezel(r, 16, 12, 2.4, 0.06, {}, {}, {}); // too fine a pitch for scan lines
    for (const auto& row : r.scanProfile)
        for (const float v : row)
            ASSERT_FLOAT_EQ(v, 0.93f);
}

TEST(CrtTables, VignetteFalloffFollowsThePowerCurveOverItsWholeRange)
{
    // Every step of the table and points between them, densest near 0 where the curve bends most.
    double worst = 0.0;
    for (int i = 0; i <= 3000000; ++i)
    {
        const double s = 1.5 * i / 3000000.0;
        worst = std::max(worst, std::fabs(vantle::vignetteFalloff(s) - std::pow(s, 1.3)));
    }
    for (double s = 1e-12; s < 1e-3; s *= 1.01)
        worst = std::max(worst, std::fabs(vantle::vignetteFalloff(s) - std::pow(s, 1.3)));
    EXPECT_LT(worst, 2e-6);
    EXPECT_EQ(vantle::vignetteFalloff(0.0), 0.0);
    EXPECT_DOUBLE_EQ(vantle::vignetteFalloff(1.5), std::pow(1.5, 1.3));
    EXPECT_DOUBLE_EQ(vantle::vignetteFalloff(7.0), std::pow(1.5, 1.3)); // clamped
    EXPECT_EQ(vantle::vignetteFalloff(-1.0), 0.0);
    EXPECT_EQ(vantle::vignetteFalloff(std::numeric_limits<double>::quiet_NaN()), 0.0);
}

TEST(CrtBlur, ThreeBoxPassesCountZerosOutsideAndKeepChannelsApart)
{
    constexpr int kW = CrtRenderer::kHalfWidth, kH = CrtRenderer::kHalfHeight;
    std::vector<float> plane(kW * kH), scratch(4 * kW * kH);
    const auto at = [&](int x, int y) { return plane[static_cast<std::size_t>(y * kW + x)]; };

    // In the middle an impulse spreads as 1, 3, 6, 7, 6, 3, 1 (÷ 27) each way and keeps its sum.
    plane[static_cast<std::size_t>(50 * kW + 70)] = 1.0f;
    vantle::boxBlur3(plane.data(), scratch.data(), 1);
    const double middle[] { 1, 3, 6, 7, 6, 3, 1 };
    for (int j = 0; j < 7; ++j)
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR(at(67 + i, 47 + j), middle[i] * middle[j] / 729.0, 1e-7) << i << ", " << j;
    EXPECT_NEAR(std::accumulate(plane.begin(), plane.end(), 0.0), 1.0, 1e-6);

    // At a corner what falls outside is lost: 4, 5, 3, 1 (÷ 27) each way, 13/27 squared in all.
    std::fill(plane.begin(), plane.end(), 0.0f);
    plane[0] = 1.0f;
    vantle::boxBlur3(plane.data(), scratch.data(), 1);
    const double corner[] { 4, 5, 3, 1 };
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(at(i, j), corner[i] * corner[j] / 729.0, 1e-7) << i << ", " << j;
    EXPECT_NEAR(std::accumulate(plane.begin(), plane.end(), 0.0), 169.0 / 729.0, 1e-6);

    // Four interleaved channels blur exactly as four single planes; a negative radius does nothing.
    std::vector<float> mixed(4 * kW * kH), single(kW * kH);
    for (std::size_t i = 0; i < mixed.size(); ++i)
        mixed[i] = static_cast<float>((i * 7919) % 101) / 100.0f;
    const std::vector<float> before = mixed;
    vantle::boxBlur3(mixed.data(), scratch.data(), -1, 4);
    EXPECT_EQ(mixed, before);
    vantle::boxBlur3(mixed.data(), scratch.data(), 4, 4);
    for (std::size_t c = 0; c < 4; ++c)
    {
        for (std::size_t i = 0; i < single.size(); ++i)
            single[i] = before[4 * i + c];
        vantle::boxBlur3(single.data(), scratch.data(), 4);
        for (std::size_t i = 0; i < single.size(); ++i)
            ASSERT_EQ(single[i], mixed[4 * i + c]) << "channel " << c << ", cell " << i;
    }
}

TEST(CrtPreparation, ScreenAreaRunsFromTheFirstToTheLastMaskedColumnOfEachRow)
{
    const int w = 8, h = 4;
    const Bytes mask { 0, 0, 255, 0, 9, 0, 0, 0, // a gap inside the row stays screen
                       0, 0, 0, 0, 0, 0, 0, 0,   // no screen at all
                       255, 255, 255, 255, 255, 255, 255, 255,
                       0, 0, 0, 0, 0, 0, 0, 1 };
    const auto owner = std::make_unique<CrtRenderer>();
    CrtRenderer& r = *owner;
    vantle::renderBezel(r, w, h, 0.05, 0.0, {}, {}, mask);
    ASSERT_EQ(r.rowSpans.size(), 3u);
    const int spans[3][3] { { 0, 2, 5 }, { 2, 0, 8 }, { 3, 7, 8 } };
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(r.rowSpans[i].row, spans[i][0]);
        EXPECT_EQ(r.rowSpans[i].firstColumn, spans[i][1]);
        EXPECT_EQ(r.rowSpans[i].endColumn, spans[i][2]);
    }
    EXPECT_EQ(r.screenPixels, 12u);
    EXPECT_EQ(r.pixelBlocks.size(), 4u); // 1 + 2 + 1: every row starts a block
    EXPECT_EQ(r.background.size(), 20u);
    EXPECT_EQ(r.pixelBlocks[0].get(1).mul[0], 0); // the gap passes no dot light
    EXPECT_EQ(r.pixelBlocks[0].get(2).mul[0], static_cast<std::uint16_t>(std::lround(9.0 / 255.0 * 65535.0)));

    // A mask of the wrong size counts as none: the whole picture is screen.
    vantle::renderBezel(r, w, h, 0.05, 0.0, {}, {}, Bytes(mask.begin(), mask.end() - 1));
    EXPECT_EQ(r.rowSpans.size(), 4u);
    EXPECT_EQ(r.screenPixels, 32u);
    EXPECT_TRUE(r.background.empty());
}

TEST(CrtPreparation, ScanPhaseRunsOnAcrossTheTopOfTheGrid)
{
    // Pitch 4 without curvature: each picture row moves a quarter dot, so the phase steps by 8
    // and wraps once per dot row, above the grid (negative dot rows) as below it.
    const auto owner = std::make_unique<CrtRenderer>();
    CrtRenderer& r = *owner;
    const int w = 300, h = 800;
    vantle::renderBezel(r, w, h, 4.0, 0.0, {}, {}, {});
    const std::size_t blocksPerRow = (w + 3) / 4;
    for (int y = 20; y < 44; ++y) // dot row −1 at picture row 28
    {
        const double dotY = 92.0 + (y - h / 2) / 4.0;
        const vantle::CrtPixel p = r.pixelBlocks[static_cast<std::size_t>(y) * blocksPerRow].get(0);
        EXPECT_EQ(p.phase, 8 * ((y - 28 + 32) % 4)) << "picture row " << y << ", dot row " << dotY;
    }
}

TEST(CrtPreparation, MissingOrWronglySizedPicturesRenderThePlainScreen)
{
    const int w = 90, h = 70;
    const Bytes case_ = casePicture(w, h), glass = glassPicture(w, h), mask = ellipseMask(w, h);
    const auto frame = [&](const Bytes& p1, const Bytes& p2, const Bytes& m, bool& plain) {
        Screen s;
        s.prepare(w, h, 0.4, 0.0, p1, p2, m);
        drawBusyFrame(*s.raster, vantle::screenScheme(2), 0);
        plain = s.crt->plain;
        return s.render(2);
    };
    bool plain = false;
    const auto reference = frame({}, glass, mask, plain);
    EXPECT_TRUE(plain);
    EXPECT_NE(frame(case_, glass, mask, plain), reference);
    EXPECT_FALSE(plain);
    EXPECT_EQ(frame(Bytes(case_.begin(), case_.end() - 1), glass, mask, plain), reference);
    EXPECT_TRUE(plain);
    EXPECT_EQ(frame(Bytes(2 * case_.size()), glass, mask, plain), reference);

    // A wrongly sized glass is no glass; a wrongly sized mask is no mask.
    EXPECT_EQ(frame(case_, Bytes(7), mask, plain), frame(case_, {}, mask, plain));
    EXPECT_EQ(frame(case_, glass, Bytes(mask.size() + 1), plain), frame(case_, glass, {}, plain));
}

TEST(CrtFrame, NothingIsDrawnWithoutAPictureToDrawInto)
{
    Screen s;
    s.fill(1.0f);
    std::vector<std::uint32_t> untouched(64, 0x5A5A5A5Au);
    for (const int size : { 0, -5 })
    {
        vantle::renderBezel(*s.crt, size, 8, 1.0, 0.0, {}, {}, {});
        EXPECT_EQ(s.crt->geometry.pixelWidth, 0);
        vantle::renderCrtImage(*s.crt, *s.raster, vantle::screenScheme(0), untouched.data(), 8);
    }
    vantle::renderBezel(*s.crt, 8, 8, 1.0, 0.0, {}, {}, {});
    vantle::renderCrtImage(*s.crt, *s.raster, vantle::screenScheme(0), untouched.data(), 7); // stride too short
    vantle::renderCrtImage(*s.crt, *s.raster, vantle::screenScheme(0), nullptr, 8);
    EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](std::uint32_t p) { return p == 0x5A5A5A5Au; }));
}

TEST(CrtPreparation, ADotPitchOfZeroOrNanShowsOnlyTheGlass)
{
    Screen lit, dark;
    const float white[3] { 1.0f, 1.0f, 1.0f };
    lit.fill(1.0f, white);
    for (const double pitch : { 0.0, std::numeric_limits<double>::quiet_NaN() })
    {
        lit.prepare(40, 30, pitch, 0.06);
        dark.prepare(40, 30, pitch, 0.06);
        EXPECT_EQ(lit.render(), dark.render()) << pitch;
    }
}

TEST(CrtFrame, DarkRasterShowsOnlyTheTintedGlassAndTheAmbientLight)
{
    // No pictures: the glass is the scheme's background, lit by 0.35 of it towards the middle
    // (edge 1) and half that in the corners (edge 0.5).
    Screen s;
    s.prepare(320, 240, 1.2, 0.0);
    const vantle::ScreenScheme& amber = vantle::screenScheme(0);
    const auto expected = [&](int ch, double edge) {
        return srgbOf(linearOf(amber.background[ch]) * (1.0 + 0.35 * edge)) * 255.0;
    };
    const auto& picture = s.render(0);
    const std::uint32_t centre = s.at(160, 120), corner = s.at(0, 0);
    const int centreBytes[3] { red(centre), green(centre), blue(centre) }, cornerBytes[3] { red(corner), green(corner), blue(corner) };
    for (int ch = 0; ch < 3; ++ch)
    {
        EXPECT_NEAR(centreBytes[ch], expected(ch, 1.0), 1.0) << ch;
        EXPECT_NEAR(cornerBytes[ch], expected(ch, 128.0 / 255.0), 1.0) << ch;
    }
    for (const std::uint32_t p : picture)
    {
        ASSERT_EQ(p >> 24, 0xFFu);
        ASSERT_TRUE(red(p) >= cornerBytes[0] && red(p) <= centreBytes[0]);
        ASSERT_TRUE(blue(p) >= cornerBytes[2] && blue(p) <= centreBytes[2]);
    }
}

TEST(CrtFrame, GlassTakesTheBackgroundOfEachSchemeInTurn)
{
    Screen s;
    s.prepare(64, 48, 0.25, 0.0);
    const std::uint32_t amber = s.render(0)[24 * 64 + 32];
    EXPECT_TRUE(red(amber) > green(amber) && green(amber) > blue(amber));
    const std::uint32_t harbor = s.render(11)[24 * 64 + 32];
    EXPECT_TRUE(blue(harbor) > green(harbor) && green(harbor) > red(harbor));
    EXPECT_EQ(s.render(12)[24 * 64 + 32], amber);
}

TEST(CrtFrame, FullyLitDotsSaturateThroughTheKneeWithoutWrapping)
{
    Screen s;
    s.prepare(320, 240, 1.2, 0.0);
    const float white[3] { 1.0f, 1.0f, 1.0f };
    std::vector<int> previous;
    for (const float level : { 0.25f, 0.5f, 1.0f, 2.0f, 64.0f })
    {
        s.fill(level, white);
        const std::uint32_t centre = s.render()[120 * 320 + 160];
        const int bytes[3] { red(centre), green(centre), blue(centre) };
        for (int ch = 0; ch < 3 && !previous.empty(); ++ch)
        {
            EXPECT_GE(bytes[ch], previous[static_cast<std::size_t>(ch)]) << "level " << level;
        }
        previous.assign(bytes, bytes + 3);
        for (int ch = 0; ch < 3 && level >= 1.0f; ++ch)
        {
            EXPECT_GE(bytes[ch], 250) << "level " << level;
        }
    }
}

TEST(CrtFrame, DotsLightNothingMoreThanElevenDotsOutsideTheGrid)
{
    // Pitch 1, no curvature: dot column 0 is picture column 172, dot row 0 picture row 108.
    Screen s;
    s.prepare(600, 400, 1.0, 0.0);
    const float white[3] { 1.0f, 1.0f, 1.0f };
    s.fill(0.0f, white);
    const auto dark = s.render();
    s.fill(1.0f, white);
    const auto lit = s.render();
    const auto index = [](int x, int y) { return static_cast<std::size_t>(y * 600 + x); };
    EXPECT_GT(green(lit[index(165, 200)]), green(dark[index(165, 200)])); // 7 dots out: glow
    EXPECT_GT(green(lit[index(300, 100)]), green(dark[index(300, 100)]));
    for (const int x : { 0, 100, 159 }) // 13 dots and more to the left
        EXPECT_EQ(lit[index(x, 200)], dark[index(x, 200)]) << x;
    for (const int y : { 0, 50, 95 }) // 13 dots and more above
        EXPECT_EQ(lit[index(300, y)], dark[index(300, y)]) << y;
}

TEST(CrtFrame, ScanLinesShowOnlyAtACoarseDotPitch)
{
    const auto rowsAcrossADotRow = [](double pitch) {
        Screen s;
        const int w = 600, h = 600;
        s.prepare(w, h, pitch, 0.0);
        const float white[3] { 1.0f, 1.0f, 1.0f };
        s.fill(0.3f, white);
        s.render();
        int lo = 255, hi = 0;
        for (int y = 300; y < 300 + 2 * static_cast<int>(pitch); ++y)
        {
            lo = std::min(lo, green(s.at(300, y)));
            hi = std::max(hi, green(s.at(300, y)));
        }
        return hi - lo;
    };
    EXPECT_GE(rowsAcrossADotRow(4.0), 25);
    EXPECT_LE(rowsAcrossADotRow(2.0), 1);
}

TEST(CrtFrame, NegativeNanAndHugeLevelsAndColoursRenderAsTheirClampedValues)
{
    Screen s;
    s.prepare(200, 150, 0.7, 0.06, casePicture(200, 150), glassPicture(200, 150), ellipseMask(200, 150));
    const auto render = [&](float level, float colour) {
        const float c[3] { colour, colour, colour };
        s.fill(level, c);
        return s.render();
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const auto dark = render(0.0f, 1.0f);
    EXPECT_EQ(render(-0.1f, 1.0f), dark);
    EXPECT_EQ(render(nan, 1.0f), dark);
    EXPECT_EQ(render(-inf, 1.0f), dark);
    const auto brightest = render(64.0f, 1.0f);
    EXPECT_EQ(render(1e30f, 1.0f), brightest);
    EXPECT_EQ(render(inf, 1.0f), brightest);
    EXPECT_EQ(render(0.7f, 7.0f), render(0.7f, 1.0f));
    EXPECT_EQ(render(0.7f, nan), render(0.7f, 0.0f));

    // A mix of all of them across the raster, through both passes.
    for (int i = 0; i < ScreenRaster::kDots; ++i)
    {
        const float values[] { -0.1f, nan, 1e30f, -inf, inf, 0.5f, -1e30f };
        s.raster->levels[static_cast<std::size_t>(i)] = values[i % 7];
        s.raster->colours[static_cast<std::size_t>(3 * i + i % 3)] = values[(i / 7) % 7];
    }
    const auto mixed = s.render();
    for (const vantle::CrtPixelPass pass : { vantle::CrtPixelPass::sse2, vantle::CrtPixelPass::plain })
    {
        s.crt->pixelPass = pass;
        EXPECT_EQ(s.render(), mixed);
    }
    EXPECT_TRUE(std::all_of(mixed.begin(), mixed.end(), [](std::uint32_t p) { return p >> 24 == 0xFFu; }));
}

TEST(CrtFrame, VectorPassesMatchThePlainPassBitForBit)
{
    // An odd size (rows end in part blocks and odd blocks), pictures and mask, curvature, a busy
    // frame with dots past the knee, two frames and two schemes.
    const int w = 647, h = 497;
    const Bytes case_ = casePicture(w, h), glass = glassPicture(w, h), mask = ellipseMask(w, h);
    Screen plain;
    plain.prepare(w, h, w * 2.4 / 645.0, 0.06, case_, glass, mask);
    plain.crt->pixelPass = vantle::CrtPixelPass::plain;
    for (const vantle::CrtPixelPass pass : { vantle::CrtPixelPass::fastest, vantle::CrtPixelPass::sse2 })
    {
        Screen vector;
        vector.prepare(w, h, w * 2.4 / 645.0, 0.06, case_, glass, mask);
        vector.crt->pixelPass = pass;
        for (const int scheme : { 7, 11 })
            for (int variant = 0; variant < 2; ++variant)
            {
                drawBusyFrame(*vector.raster, vantle::screenScheme(scheme), variant);
                drawBusyFrame(*plain.raster, vantle::screenScheme(scheme), variant);
                const auto& a = vector.render(scheme);
                const auto& b = plain.render(scheme);
                std::size_t differing = 0;
                for (std::size_t i = 0; i < a.size(); ++i)
                    differing += a[i] != b[i] ? 1 : 0;
                EXPECT_EQ(differing, 0u) << "pass " << static_cast<int>(pass) << ", scheme " << scheme << ", frame " << variant;
            }
    }
}

// A frame over the last one shades only the pixels whose cells changed, and ends exactly as a
// whole frame of the same raster: after a moving shape, a repeated frame, one dot, a new scheme,
// and in a second picture.
TEST(CrtFrame, AFrameOverTheLastOneEqualsAWholeFrame)
{
    const int w = 331, h = 253;
    const Bytes case_ = casePicture(w, h), glass = glassPicture(w, h), mask = ellipseMask(w, h);
    for (const vantle::CrtPixelPass pass : { vantle::CrtPixelPass::fastest, vantle::CrtPixelPass::sse2, vantle::CrtPixelPass::plain })
    {
        Screen kept, whole;
        kept.prepare(w, h, w * 2.4 / 645.0, 0.06, case_, glass, mask);
        whole.prepare(w, h, w * 2.4 / 645.0, 0.06, case_, glass, mask);
        kept.crt->pixelPass = whole.crt->pixelPass = pass;
        const std::size_t screen = kept.crt->screenPixels;
        enum class Shaded { none, some, all, any };
        struct Step
        {
            const char* name;
            int scheme, variant;
            bool dot;
            Shaded shaded;
        };
        const Step steps[] { { "first", 7, 0, false, Shaded::all },
                             { "moved all over", 7, 1, false, Shaded::any },
                             { "repeated", 7, 1, false, Shaded::none },
                             { "one dot", 7, 1, true, Shaded::some },
                             { "new scheme", 11, 1, true, Shaded::all } };
        for (const Step& step : steps)
        {
            for (Screen* s : { &kept, &whole })
            {
                drawBusyFrame(*s->raster, vantle::screenScheme(step.scheme), step.variant);
                if (step.dot)
                    s->raster->plot(200, 30, 1.0f);
            }
            whole.crt->pictureHoldsLastFrame = false;
            whole.render(step.scheme);
            kept.render(step.scheme);
            const std::string where = std::string(step.name) + ", pass " + std::to_string(static_cast<int>(pass));
            EXPECT_EQ(kept.picture, whole.picture) << where;
            EXPECT_EQ(whole.crt->shadedPixels, screen) << where;
            const std::size_t shaded = kept.crt->shadedPixels;
            const Shaded seen = shaded == 0 ? Shaded::none : shaded == screen ? Shaded::all : Shaded::some;
            EXPECT_TRUE(step.shaded == Shaded::any || seen == step.shaded) << where << ": " << shaded << " of " << screen;
        }

        // Another picture holds no frame yet: every screen pixel is shaded into it.
        std::vector<std::uint32_t> other(kept.picture.size(), 0u);
        vantle::renderCrtImage(*kept.crt, *kept.raster, vantle::screenScheme(11), other.data(), w);
        EXPECT_EQ(kept.crt->shadedPixels, screen);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < other.size(); ++i)
            differing += other[i] != 0u && other[i] != kept.picture[i] ? 1 : 0;
        EXPECT_EQ(differing, 0u);
    }
}

TEST(CrtFrame, BackgroundCombinesThePicturesAndIsWrittenOncePerPreparation)
{
    const int w = 120, h = 90;
    const Bytes case_(static_cast<std::size_t>(w * h * 3), 100), mask = ellipseMask(w, h);
    Screen s;
    s.prepare(w, h, 0.5, 0.0, case_, Bytes(static_cast<std::size_t>(w * h * 3), 0), mask);
    s.render();
    const std::uint32_t corner = s.at(0, 0); // outside the ellipse
    EXPECT_NEAR(red(corner), 100, 1);
    EXPECT_EQ(red(corner), blue(corner));

    // Later frames leave the background alone; a new preparation writes it again.
    std::fill(s.picture.begin(), s.picture.end(), 0u);
    s.crt->pictureHoldsLastFrame = false; // cleared behind the renderer's back
    s.render();
    EXPECT_EQ(s.at(0, 0), 0u);
    EXPECT_NE(s.at(w / 2, h / 2), 0u);
    vantle::renderBezel(*s.crt, w, h, 0.5, 0.0, case_, {}, mask);
    s.render();
    EXPECT_EQ(s.at(0, 0), corner);
}

TEST(CrtFrame, FramesAndSameSizePreparationsAllocateNothing)
{
    const int w = 160, h = 120;
    const Bytes case_ = casePicture(w, h), glass = glassPicture(w, h), mask = ellipseMask(w, h);
    Screen s;
    s.prepare(w, h, 0.6, 0.0, case_, glass, mask);
    drawBusyFrame(*s.raster, vantle::screenScheme(4), 0);
    testsupport::AllocationScope scope;
    s.render(4);
    s.render(5); // a new tint
    vantle::renderBezel(*s.crt, w, h, 0.6, 0.0, case_, glass, mask);
    s.render(4);
    EXPECT_EQ(scope.count(), 0);
}
