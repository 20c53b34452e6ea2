// The face's pixel work on synthetic case pictures held in memory (every read of them is inside
// their own buffer, so the sanitizer tree catches a read outside): the wheels' strips and ridge
// rolling, narrow and short pictures, scale marks, markers, the knob's place, the follow
// button's sprites and burst, and the power button's shadow patch and pressed top.
#include "editor/FacePainting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vantle;

namespace {

// An RGB picture in memory whose pixel colour is colourAt(x, y).
struct Picture
{
    // The pixels are filled once here, in the order of declaration: bytes gets its full size
    // first, then source is pointed at it. The size must be right from the start, since a later
    // resize of bytes could move the buffer and leave source.data dangling.
    template <typename F>
    Picture(int w, int h, F colourAt) : bytes(static_cast<size_t>(w) * static_cast<size_t>(h) * 3)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const Rgb c = colourAt(x, y);
                // Rows run from the top, three bytes a pixel with no padding, which is why
                // lineStride is exactly w × 3. The index is computed in size_t to keep large
                // pictures from overflowing int.
                uint8_t* p = &bytes[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3];
                p[0] = alphaByte(c.r), p[1] = alphaByte(c.g), p[2] = alphaByte(c.b);
            }
        source.data = bytes.data();
        source.width = w;
        source.height = h;
        source.lineStride = w * 3;
    }
    std::vector<uint8_t> bytes;
    // Borrows the buffer of bytes and owns nothing, so it is valid only while this Picture lives.
    // A copied Picture's source would still point into the original.
    PixelSource source;
};

// A gradient where no two nearby pixels share a colour.
Picture gradient(int w = 1800, int h = 1200)
{
    // Red repeats every 256 columns and green every 256 rows; blue mixes both axes, so a read that
    // is off by exactly 256 columns still shows: at (0, 0) blue is 0, at (256, 0) it is 36.
    return Picture(w, h, [](int x, int y) { return Rgb { (x % 256) / 255.0, (y % 256) / 255.0, ((x / 7 + y / 5) % 256) / 255.0 }; });
}

Picture flat(const Rgb& c)
{
    return Picture(1800, 1200, [c](int, int) { return c; });
}

// Four bytes a pixel, alpha last. There is no bounds check, so the tests assert the size or
// emptiness of a result before indexing into it where that is in doubt.
const uint8_t* at(const RgbaPixels& p, int x, int y)
{
    return &p.rgba[(static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)) * 4];
}

const uint8_t* at(const Picture& p, int x, int y)
{
    return &p.bytes[(static_cast<size_t>(y) * static_cast<size_t>(p.source.width) + static_cast<size_t>(x)) * 3];
}

} // namespace

TEST(FaceWheels, StripsAtTheirCasePixelsAndTheEdgeRollsWithTheValue)
{
    struct Case
    {
        const FaceWheel* wheel;
        PixelRect strip;
    };
    // Case pixels run two to a face unit here: the drive strip's middle column is 1614 + 21 =
    // 1635, twice the 817.5 used for a marker centre further down.
    const Case cases[] { { &kDriveWheel, { 1614, 708, 42, 104 } }, { &kOutputWheel, { 1588, 902, 24, 57 } }, { &kMixWheel, { 1658, 902, 24, 57 } } };
    const Picture picture = gradient();
    for (const Case& c : cases)
    {
        const PixelRect s = wheelStrip(*c.wheel);
        EXPECT_EQ(s.x, c.strip.x);
        EXPECT_EQ(s.y, c.strip.y);
        EXPECT_EQ(s.w, c.strip.w);
        EXPECT_EQ(s.h, c.strip.h);
        const RgbaPixels rest = renderWheelPixels(picture.source, *c.wheel, 0.0);
        ASSERT_EQ(rest.width, s.w);
        ASSERT_EQ(rest.height, s.h);
        // At rest every row reads its own place in the case, so the strip is the case's strip.
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x)
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(at(rest, x, y)[ch], at(picture, s.x + x, s.y + y)[ch]) << x << "," << y;
        // Opaque inside, faded at the borders.
        EXPECT_EQ(at(rest, s.w / 2, s.h / 2)[3], 255);
        // The expected corner opacity is 0.25 × 0.5 / 3, about 0.042, or some 10.6 of 255: nearly
        // clear, but not zero.
        EXPECT_EQ(at(rest, 0, 0)[3], alphaByte(0.25 * 0.5 / 3.0));
        EXPECT_LT(at(rest, s.w - 1, s.h / 2)[3], 255);
        EXPECT_LT(at(rest, s.w / 2, s.h - 1)[3], 255);
        // Turned, the ridges move.
        EXPECT_NE(renderWheelPixels(picture.source, *c.wheel, 0.005).rgba, rest.rgba);
    }
    // The drive wheel's 96 ridges over 270 degrees repeat every 1/72 of the range.
    EXPECT_EQ(renderWheelPixels(picture.source, kDriveWheel, 0.3).rgba, renderWheelPixels(picture.source, kDriveWheel, 0.3 + 1.0 / 72.0).rgba);
    EXPECT_NEAR(wheelPhase(0.3 + 1.0 / 72.0, 96), wheelPhase(0.3, 96), 1e-9);
}

TEST(FaceWheels, NarrowAndShortPicturesReadInsideThemOrSkipTheWheel)
{
    // 1600 wide: the drive strip (1614..) lies beyond the picture; the output strip's columns past
    // the edge read the last column.
    const Picture narrow = gradient(1600, 1200);
    // The mix strip starts at 1658, so like the drive strip it has no column inside and is skipped
    // whole. The output strip starts at 1588 and keeps 12 real columns.
    EXPECT_TRUE(renderWheelPixels(narrow.source, kDriveWheel, 0.5).empty());
    EXPECT_TRUE(renderWheelPixels(narrow.source, kMixWheel, 0.5).empty());
    const RgbaPixels output = renderWheelPixels(narrow.source, kOutputWheel, 0.0);
    ASSERT_FALSE(output.empty());
    // Column 20 would be case column 1608, which is held at 1599; column 5 is 1593, still inside,
    // and must not be shifted by the clamping.
    EXPECT_EQ(at(output, 20, 30)[0], at(narrow, 1599, 902 + 30)[0]);
    EXPECT_EQ(at(output, 5, 30)[0], at(narrow, 1593, 902 + 30)[0]);
    // Under two rows there is no pair to interpolate; two rows are enough.
    EXPECT_TRUE(renderWheelPixels(gradient(1800, 1).source, kDriveWheel, 0.5).empty());
    // The strip starts at row 708, far below a picture of two rows, so its reads must be clamped
    // to the rows that exist. Missing rows are clamped where missing columns can skip the wheel.
    EXPECT_FALSE(renderWheelPixels(gradient(1800, 2).source, kDriveWheel, 0.5).empty());
    EXPECT_FALSE(renderWheelPixels(gradient(1800, 300).source, kOutputWheel, 0.7).empty()) << "rows clamped";
    EXPECT_TRUE(renderWheelPixels(PixelSource {}, kDriveWheel, 0.5).empty());
}

TEST(FaceWheels, ScaleMarksSitBesideTheirWheelsInFiveSteps)
{
    const auto output = wheelScaleFills(kOutputWheel.scaleX, kOutputWheel.scaleTop, kOutputWheel.scaleHeight, kOutputWheel.scaleSide);
    const auto mix = wheelScaleFills(kMixWheel.scaleX, kMixWheel.scaleTop, kMixWheel.scaleHeight, kMixWheel.scaleSide);
    for (int i = 0; i < 5; ++i)
    {
        // Each mark is three fills in a row: the ink at i × 3, the translucent white at i × 3 + 1
        // and the mark itself at i × 3 + 2.
        const FaceFill& outMark = output[static_cast<size_t>(i) * 3 + 2];
        const FaceFill& mixMark = mix[static_cast<size_t>(i) * 3 + 2];
        // Output marks share their right edge and mix marks their left one, so long and short
        // marks line up on the side of the wheel. Both edges lie 26.55 units from 817.5.
        EXPECT_NEAR(outMark.rect.x + outMark.rect.w, 790.95, 1e-9) << i;
        EXPECT_NEAR(mixMark.rect.x, 844.05, 1e-9) << i;
        EXPECT_DOUBLE_EQ(outMark.rect.w, i % 2 == 0 ? 4.5 : 2.5);
        // The first mark sits at 449 + 3 + 27 = 479 and the last at 452, the same ends the mix
        // marker reaches at values 0 and 1, so marks and marker agree.
        EXPECT_NEAR(outMark.rect.y, 449 + 3 + (1 - 0.25 * i) * 27, 1e-9) << "bottom mark first";
        EXPECT_EQ(outMark.argb, 0xf23f372au);
        EXPECT_EQ(output[static_cast<size_t>(i) * 3 + 1].argb, 0x42ffffffu);
        // Each mark's ink differs a little, within 0.1..0.22 opacity and 0.4..1.2 units of spread.
        const FaceFill& ink = output[static_cast<size_t>(i) * 3];
        // 0.1 × 255 = 25.5 and 0.22 × 255 = 56.1; the limits 25 and 57 leave room for rounding
        // either way.
        EXPECT_GE(ink.argb >> 24, 25u);
        EXPECT_LE(ink.argb >> 24, 57u);
        EXPECT_EQ(ink.argb & 0xffffffu, 0x3a3226u);
        // The ink is wider than its mark by a fixed 0.8 plus the varying spread, so the 0.8 is
        // taken off before the limits are checked.
        EXPECT_GE(ink.rect.w - outMark.rect.w - 0.8, 0.4 - 1e-9);
        EXPECT_LE(ink.rect.w - outMark.rect.w - 0.8, 1.2 + 1e-9);
    }
    // Indices 0 and 3 are the ink fills of the first two marks.
    EXPECT_NE(output[0].argb, output[3].argb) << "the hash varies the ink between marks";
}

TEST(FaceWheels, MarkersTravelTheSlotAndThinAwayFromItsMiddle)
{
    struct Case
    {
        const FaceWheel* wheel;
        double value, y;
    };
    // The marker stays 3 units off both ends of its slot and rises with the value: 350 + 3 + (1 −
    // value) × 54 gives 407 at 0 and 353 at 1. Values outside 0..1 stop at the ends.
    const Case cases[] { { &kDriveWheel, 0.0, 407 }, { &kDriveWheel, 1.0, 353 }, { &kDriveWheel, -0.5, 407 }, { &kDriveWheel, 2.0, 353 },
                         { &kMixWheel, 1.0, 452 },   { &kMixWheel, 0.0, 479 },   { &kOutputWheel, 0.5, 465.5 } };
    for (const Case& c : cases)
    {
        const auto fills = wheelMarkerFills(c.wheel->markerCx, c.wheel->markerW, c.wheel->markerTop, c.wheel->markerHeight, c.value);
        const UnitRect& line = fills[1].rect;
        EXPECT_NEAR(line.y + line.h / 2, c.y, 1e-9) << c.value;
        EXPECT_NEAR(line.x + line.w / 2, c.wheel->markerCx, 1e-9);
        EXPECT_NEAR(line.w, 0.92 * c.wheel->markerW, 1e-9);
        EXPECT_EQ(fills[1].argb & 0xffffffu, 0xf2e8cfu);
        EXPECT_EQ(fills[0].argb & 0xffffffu, 0u) << "black shadow";
        EXPECT_GT(fills[0].rect.y, line.y) << "shadow below the line";
    }
    // At the end of the slot the line is both thinner and more transparent than in the middle;
    // only the direction of the change is checked there, not its amount.
    const auto middle = wheelMarkerFills(817.5, 21, 350, 60, 0.5), end = wheelMarkerFills(817.5, 21, 350, 60, 1.0);
    EXPECT_NEAR(middle[1].rect.h, 1.6, 1e-9);
    EXPECT_LT(end[1].rect.h, middle[1].rect.h);
    EXPECT_LT(end[1].argb >> 24, middle[1].argb >> 24);
}

TEST(FaceSlider, KnobPlacesAndClampedIndices)
{
    // The knob travels 60 units from 769, split evenly between the positions: 30 a step for three,
    // 20 for four, 60 for two. Indices out of range stop at the first or last place.
    EXPECT_DOUBLE_EQ(characterKnobRect(0, 3).x, 769);
    EXPECT_DOUBLE_EQ(characterKnobRect(1, 3).x, 799);
    EXPECT_DOUBLE_EQ(characterKnobRect(2, 3).x, 829);
    EXPECT_DOUBLE_EQ(characterKnobRect(-4, 3).x, 769);
    EXPECT_DOUBLE_EQ(characterKnobRect(7, 3).x, 829);
    EXPECT_DOUBLE_EQ(characterKnobRect(1, 4).x, 789);
    EXPECT_DOUBLE_EQ(characterKnobRect(1, 2).x, 829);
    const UnitRect r = characterKnobRect(2, 3);
    EXPECT_DOUBLE_EQ(r.y, 193);
    EXPECT_DOUBLE_EQ(r.w, 80);
    EXPECT_DOUBLE_EQ(r.h, 84);
    struct Case
    {
        double value;
        int index;
    };
    // Halves round up, so 0.5 gives 1 and 1.5 gives 2, and the result is held to 0..2. NaN needs
    // its own answer, 0, because clamping by comparison does not catch it.
    for (const Case c : { Case { 0.0, 0 }, { 0.5, 1 }, { 1.49, 1 }, { 1.5, 2 }, { -3.0, 0 }, { 9.0, 2 }, { std::nan(""), 0 } })
        EXPECT_EQ(characterIndex(c.value, 3), c.index) << c.value;
}

TEST(FaceFollowButton, SpritesOfTheSteadyStateAndThePressFrames)
{
    // The steady sprites fill 0..15: 8 when the first argument is false, plus twice the second,
    // plus 1 when the third is true. So (false, 3, true) is 8 + 6 + 1 = 15, and the press sprites
    // start at 16.
    EXPECT_EQ(steadyButtonSprite(true, 0, false), 0);
    EXPECT_EQ(steadyButtonSprite(true, 0, true), 1);
    EXPECT_EQ(steadyButtonSprite(false, 0, false), 8);
    EXPECT_EQ(steadyButtonSprite(false, 0, true), 9);
    EXPECT_EQ(steadyButtonSprite(true, 3, true), 7);
    EXPECT_EQ(steadyButtonSprite(false, 3, true), 15);
    struct Case
    {
        bool eq;
        int q;
        bool on;
        double ms;
        int sprite;
    };
    // A press is five frames of 24 ms whose pictures go in and back out: steps 0, 1, 2, 1, 0, each
    // step 8 sprites apart. Without eq they start at 40, with it at 16, plus 2q and 1 for on. At
    // 80 ms the fourth frame is step 1: 40 + 8 + 1 = 49. Before 0 and from 120 ms on the answer is
    // −1, no press sprite.
    const Case cases[] {
        { false, 0, true, 0, 41 },   { false, 0, true, 30, 49 }, { false, 0, true, 50, 57 },  { false, 0, true, 80, 49 },
        { false, 0, true, 110, 41 }, { false, 0, true, 130, -1 }, { false, 0, false, 10, 40 }, { false, 0, false, 40, 48 },
        { false, 0, false, 60, 56 }, { false, 0, false, 90, 48 }, { false, 0, false, 100, 40 }, { true, 2, true, 50, 16 + 2 * (2 + 8) + 1 },
        { true, 0, false, 0, 16 },   { false, 0, true, -5, -1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(pressButtonSprite(c.eq, c.q, c.on, c.ms / 1000.0, 24), c.sprite) << c.ms << " ms";
    EXPECT_EQ(pressButtonSprite(false, 0, true, 0.01, 0), -1) << "no frame length";
}

TEST(FaceFollowButton, BurstHoldsThenFadesAndLightAddsClipped)
{
    struct Case
    {
        double ms, level;
    };
    // The burst waits two frames, until 48 ms, which is when the deepest press sprite appears,
    // holds for 40 ms and fades in a straight line over 260 ms. At 218 ms half the fade is over,
    // so 1.6 × 0.5 = 0.8; at 348 it is out. The times next to 48 avoid testing the exact switch in
    // floating point.
    for (const Case c : { Case { 0, 0 }, { 47.9, 0 }, { 48.01, 1.6 }, { 87.9, 1.6 }, { 218, 0.8 }, { 347.9, 1.6 * 0.1 / 260 }, { 348, 0 }, { 900, 0 } })
        EXPECT_NEAR(burstStrength(true, c.ms / 1000.0, 24, 40, 260, 1.6), c.level, 1e-3) << c.ms;
    EXPECT_EQ(burstStrength(false, 0.06, 24, 40, 260, 1.6), 0.0) << "switching off lights nothing";
    // The light is scaled by the strength and added to the base: 100 + 200 × 1.6 = 420 is cut to
    // 255, and 10 + 3 × 0.5 = 11.5 drops to 11.
    EXPECT_EQ(litChannel(100, 200, 1.6), 255);
    EXPECT_EQ(litChannel(10, 100, 0.5), 60);
    EXPECT_EQ(litChannel(10, 3, 0.5), 11) << "truncated";
    EXPECT_EQ(litChannel(0, 255, 1.0), 255);
}

TEST(FacePowerHelpers, KernelsBlursDistancesAndFetches)
{
    const std::vector<float> k1 = gaussianKernel(1.0);
    // The kernel reaches three sigmas each way: 2 × 3 + 1 = 7 taps, and 2 × 72 + 1 = 145 for sigma
    // 24. Its middle is 1 and its ends exp(−9 / 2). Sigma 0 leaves the single middle tap.
    ASSERT_EQ(k1.size(), 7u);
    EXPECT_FLOAT_EQ(k1[3], 1.0f);
    EXPECT_FLOAT_EQ(k1[0], std::exp(-4.5f));
    EXPECT_FLOAT_EQ(k1[6], std::exp(-4.5f));
    EXPECT_EQ(gaussianKernel(24.0).size(), 145u);
    EXPECT_EQ(gaussianKernel(0.0).size(), 1u);
    double sum1 = 0, sum2 = 0;
    for (float t : k1)
        sum1 += t;
    for (float t : gaussianKernel(2.0))
        sum2 += t;

    // A flat field stays flat up to the (unnormalised) kernels' sums, edges included.
    const int rows = 20, columns = 9;
    const std::vector<float> blurred = blurSeparable(rows, columns, std::vector<float>(rows * columns, 0.5f), 1.0, 2.0);
    ASSERT_EQ(blurred.size(), static_cast<size_t>(rows * columns));
    for (float v : blurred)
        EXPECT_NEAR(v, 0.5 * sum1 * sum2, 1e-4);
    // An impulse spreads by σx along a row and σy down a column.
    std::vector<float> impulse(rows * columns, 0.0f);
    // Row 10, column 4, with at least four cells to every side, so the cells read below are not
    // mixed with edge handling.
    impulse[10 * columns + 4] = 1.0f;
    const std::vector<float> spread = blurSeparable(rows, columns, impulse, 1.0, 2.0);
    EXPECT_NEAR(spread[10 * columns + 5], std::exp(-0.5), 1e-6);
    EXPECT_NEAR(spread[11 * columns + 4], std::exp(-0.125), 1e-6);
    // Two columns away at sigma 1 gives exp(−2), two rows away at sigma 2 gives exp(−0.5); a
    // separable blur multiplies them. Swapped sigmas would fail the two single steps above.
    EXPECT_NEAR(spread[12 * columns + 6], std::exp(-2.0) * std::exp(-0.5), 1e-6);
    // Eight values cannot fill a 3 × 3 grid, and the mismatch gives an empty result.
    EXPECT_TRUE(blurSeparable(3, 3, std::vector<float>(8), 1.0, 1.0).empty());

    // Negative inside, zero on the outline. The half sizes exclude the corner radius, so the
    // outline lies 34.25 + 13 = 47.25 from the centre. Past the inner corner by (3, 4) the
    // distance is 5, less the radius 13.
    EXPECT_DOUBLE_EQ(roundedBoxDistance(1634.75, 160, 1634.75, 160, 34.25, 34.5, 13), -47.25);
    EXPECT_NEAR(roundedBoxDistance(1634.75 + 47.25, 160, 1634.75, 160, 34.25, 34.5, 13), 0.0, 1e-9);
    EXPECT_NEAR(roundedBoxDistance(1634.75 + 34.25 + 3, 160 + 34.5 + 4, 1634.75, 160, 34.25, 34.5, 13), 5.0 - 13.0, 1e-9);
    EXPECT_DOUBLE_EQ(smoothStep(0.5), 0.5);
    EXPECT_DOUBLE_EQ(smoothStep(-1.0), 0.0);
    EXPECT_DOUBLE_EQ(smoothStep(3.0), 1.0);

    const Picture g = gradient(40, 30);
    // Each axis is clamped by itself: column −5 becomes 0 and row 100 becomes 29, the last row.
    const Rgb corner = samplePixelClamped(g.source, -5, 100);
    EXPECT_DOUBLE_EQ(corner.r, at(g, 0, 29)[0] / 255.0);
    EXPECT_DOUBLE_EQ(corner.g, at(g, 0, 29)[1] / 255.0);
    // Halfway between the centres of (3, 4) and (4, 4).
    EXPECT_NEAR(samplePixelBilinear(g.source, 4.0, 4.5).r, (at(g, 3, 4)[0] + at(g, 4, 4)[0]) / 2.0 / 255.0, 1e-12);
    // Pixel centres lie at half coordinates, so (3.5, 4.5) is pixel (3, 4) alone, with no share of
    // its neighbours.
    EXPECT_NEAR(samplePixelBilinear(g.source, 3.5, 4.5).g, at(g, 3, 4)[1] / 255.0, 1e-12);
}

TEST(FacePowerButton, FlatCaseKeepsItsColourAndThePressedTopDarkens)
{
    const Rgb grey { 0.5, 0.4, 0.3 };
    const Picture picture = flat(grey);
    const RgbaPixels patch = powerShadowPatch(picture.source);
    ASSERT_EQ(patch.width, 144);
    ASSERT_EQ(patch.height, 168);
    int covered = 0;
    for (int y = 0; y < patch.height; ++y)
        for (int x = 0; x < patch.width; ++x)
        {
            const uint8_t* p = at(patch, x, y);
            // A fully transparent pixel shows nothing, so its colour is left unchecked.
            if (p[3] == 0)
                continue;
            ++covered;
            ASSERT_NEAR(p[0], 128, 1) << x << "," << y;
            ASSERT_NEAR(p[1], 102, 1);
            ASSERT_NEAR(p[2], 77, 1);
        }
    // Without this count an entirely transparent patch would pass the loop above, as every pixel
    // would be skipped.
    EXPECT_GT(covered, 1000) << "the band below and right of the button";
    EXPECT_EQ(at(patch, 44, 70)[3], 0) << "inside the button";
    EXPECT_EQ(at(patch, 0, 0)[3], 0) << "above and left of the band";

    const RgbaPixels down = powerButtonDown(picture.source);
    ASSERT_EQ(down.width, 98);
    ASSERT_EQ(down.height, 98);
    for (auto [x, y] : { std::pair { 0, 0 }, { 97, 0 }, { 0, 97 }, { 97, 97 } })
        EXPECT_EQ(at(down, x, y)[3], 0) << "corner outside the outline";
    // Half opacity, 127.5 rounded up, where the outline crosses the pixel.
    EXPECT_EQ(at(down, 1, 49)[3], 128) << "on the outline";
    EXPECT_EQ(at(down, 49, 55)[3], 255);
    // The top's middle is 0.8 of the case; towards its top and left edges it is darker.
    EXPECT_NEAR(at(down, 60, 60)[0], 0.8 * 127.5, 1.5);
    EXPECT_NEAR(at(down, 60, 60)[2], 0.8 * 76.5, 1.5);
    // The margins of 10 and 5 levels keep rounding from passing as darkening.
    EXPECT_LT(at(down, 60, 16)[0], at(down, 60, 60)[0] - 10);
    EXPECT_LT(at(down, 12, 60)[0], at(down, 60, 60)[0] - 5);

    EXPECT_TRUE(powerShadowPatch(PixelSource {}).empty());
    EXPECT_TRUE(powerButtonDown(PixelSource {}).empty());
}

TEST(FacePowerButton, ShadowPatchDividesTheDarkeningOut)
{
    // A case darkened to half in a small spot well inside the band: the patch shows the
    // surrounding colour there.
    const Picture picture(1800, 1200, [](int x, int y) {
        const bool spot = std::abs(x - 1690) < 6 && std::abs(y - 200) < 6;
        return spot ? Rgb { 0.3, 0.3, 0.3 } : Rgb { 0.6, 0.6, 0.6 };
    });
    const RgbaPixels patch = powerShadowPatch(picture.source);
    const uint8_t* p = at(patch, 100, 110);
    ASSERT_EQ(p[3], 255) << "fully inside the band";
    // 0.6 × 255 = 153. The spot's own 0.3 would give about 77, far outside the tolerance, so a
    // patch that merely copied the case would fail.
    EXPECT_NEAR(p[0], 153, 3);
    EXPECT_NEAR(p[2], 153, 3);
}
