// The picture routines on pictures made in memory: scaling down, the byte arrays, the corner and
// shadow clean-ups, and the high-resolution clock.
#include "ScreenTestSupport.h"
#include "screen/juce/PicturePreparation.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <utility>
#include <thread>

namespace {

using screentest::samePixels;

// Every pixel from f(x, y).
template <typename F>
juce::Image makeImage(juce::Image::PixelFormat format, int w, int h, F f)
{
    juce::Image image(format, w, h, true);
    juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            data.setPixelColour(x, y, f(x, y));
    return image;
}

juce::Image smoothPicture(int w, int h)
{
    return makeImage(juce::Image::RGB, w, h, [](int x, int y) {
        return juce::Colour(static_cast<juce::uint8>(x % 256), static_cast<juce::uint8>(y % 256), static_cast<juce::uint8>((x + y) % 256));
    });
}

} // namespace

TEST(DownsampleImage, HalvesWhileTwiceTheSizeThenScalesOnce)
{
    const juce::Image source = smoothPicture(1290, 990);
    const juce::Image argb = source.convertedToFormat(juce::Image::ARGB);

    // 645 × 495 is one halving, after which the final scale has nothing left to do.
    const juce::Image half = vantle::downsampleImage(source, 645, 495);
    EXPECT_EQ(half.getFormat(), juce::Image::ARGB);
    EXPECT_TRUE(samePixels(half, argb.rescaled(645, 495, juce::Graphics::highResamplingQuality)));

    // 1300 × 1000 is larger: one direct scale.
    const juce::Image up = vantle::downsampleImage(source, 1300, 1000);
    EXPECT_TRUE(samePixels(up, argb.rescaled(1300, 1000, juce::Graphics::highResamplingQuality)));

    // An eightfold reduction of a one-pixel checkerboard halves three times and comes out an even
    // grey, with no aliasing pattern.
    const juce::Image checker = makeImage(juce::Image::RGB, 1290, 990, [](int x, int y) {
        return (x + y) % 2 == 0 ? juce::Colours::white : juce::Colours::black;
    });
    const juce::Image small = vantle::downsampleImage(checker, 150, 110);
    ASSERT_EQ(small.getWidth(), 150);
    ASSERT_EQ(small.getHeight(), 110);
    int lo = 255, hi = 0;
    for (int y = 2; y < 108; ++y)
        for (int x = 2; x < 148; ++x)
        {
            lo = std::min<int>(lo, small.getPixelAt(x, y).getGreen());
            hi = std::max<int>(hi, small.getPixelAt(x, y).getGreen());
        }
    EXPECT_LE(hi - lo, 4);
    EXPECT_NEAR((hi + lo) / 2, 128, 8);

    EXPECT_FALSE(vantle::downsampleImage(juce::Image(), 10, 10).isValid());
    EXPECT_FALSE(vantle::downsampleImage(source, 0, 10).isValid());
}

TEST(ImageBytes, ReadRgbAsItIsArgbUnpremultipliedAndSingleChannelAsGrey)
{
    const juce::Image rgb = makeImage(juce::Image::RGB, 3, 2, [](int x, int y) {
        return juce::Colour(static_cast<juce::uint8>(10 * x), static_cast<juce::uint8>(100 + y), 7);
    });
    const std::vector<std::uint8_t> rgbBytes = vantle::imageRgbBytes(rgb);
    ASSERT_EQ(rgbBytes.size(), 3u * 2u * 3u);
    const std::vector<std::uint8_t> expected { 0, 100, 7, 10, 100, 7, 20, 100, 7, 0, 101, 7, 10, 101, 7, 20, 101, 7 };
    EXPECT_EQ(rgbBytes, expected);
    EXPECT_EQ(vantle::imageRedBytes(rgb), (std::vector<std::uint8_t> { 0, 10, 20, 0, 10, 20 }));

    const juce::Image argb = makeImage(juce::Image::ARGB, 2, 1, [](int x, int) {
        return x == 0 ? juce::Colour::fromRGBA(200, 100, 50, 128) : juce::Colour::fromRGBA(0, 0, 0, 0);
    });
    const std::vector<std::uint8_t> argbBytes = vantle::imageRgbBytes(argb);
    ASSERT_EQ(argbBytes.size(), 6u);
    EXPECT_NEAR(argbBytes[0], 200, 2);
    EXPECT_NEAR(argbBytes[1], 100, 2);
    EXPECT_NEAR(argbBytes[2], 50, 2);
    EXPECT_EQ(argbBytes[3] + argbBytes[4] + argbBytes[5], 0);

    juce::Image grey(juce::Image::SingleChannel, 2, 2, true);
    grey.setPixelAt(1, 0, juce::Colour::fromRGBA(0, 0, 0, 77));
    const std::vector<std::uint8_t> greyBytes = vantle::imageRgbBytes(grey);
    ASSERT_EQ(greyBytes.size(), 12u);
    EXPECT_EQ(greyBytes[3], 77);
    EXPECT_EQ(greyBytes[4], 77);
    EXPECT_EQ(greyBytes[5], 77);
    EXPECT_EQ(vantle::imageRedBytes(grey), (std::vector<std::uint8_t> { 0, 77, 0, 0 }));

    EXPECT_TRUE(vantle::imageRgbBytes(juce::Image()).empty());
    EXPECT_TRUE(vantle::imageRedBytes(juce::Image()).empty());
}

namespace {

// The oracle for the area-average shrink: every source pixel repeated w × h times (one copy per
// cell of a grid fine enough that each output pixel is a whole block of it), then each output
// pixel the plain mean of its srcW × srcH block, in premultiplied red, green, blue and alpha,
// unpremultiplied at the end.
std::vector<double> blockMeanOfRepeatedPixels(const juce::Image& picture, int w, int h)
{
    const int srcW = picture.getWidth(), srcH = picture.getHeight();
    const juce::Image::BitmapData data(picture, juce::Image::BitmapData::readOnly);
    const auto premultiplied = [&](int x, int y) -> std::array<double, 4> {
        const std::uint8_t* p = data.getPixelPointer(x, y);
        if (data.pixelFormat == juce::Image::SingleChannel)
            return { double(p[0]), double(p[0]), double(p[0]), 255.0 };
        if (data.pixelFormat == juce::Image::RGB)
        {
            const auto& rgb = *reinterpret_cast<const juce::PixelRGB*>(p);
            return { double(rgb.getRed()), double(rgb.getGreen()), double(rgb.getBlue()), 255.0 };
        }
        const auto& argb = *reinterpret_cast<const juce::PixelARGB*>(p);
        return { double(argb.getRed()), double(argb.getGreen()), double(argb.getBlue()), double(argb.getAlpha()) };
    };
    std::vector<double> result;
    for (int oy = 0; oy < h; ++oy)
        for (int ox = 0; ox < w; ++ox)
        {
            std::array<double, 4> sum {};
            for (int fy = oy * srcH; fy < (oy + 1) * srcH; ++fy)
                for (int fx = ox * srcW; fx < (ox + 1) * srcW; ++fx)
                {
                    const auto v = premultiplied(fx / w, fy / h);
                    for (std::size_t c = 0; c < 4; ++c)
                        sum[c] += v[c];
                }
            for (std::size_t c = 0; c < 3; ++c)
                result.push_back(sum[3] > 0.0 ? std::min(255.0, 255.0 * sum[c] / sum[3]) : 0.0);
        }
    return result;
}

struct ShrinkCase
{
    const char* name;
    juce::Image::PixelFormat format;
    int srcW, srcH, w, h;
};

} // namespace

TEST(DownsampledBytes, AreExactAreaAveragesOfTheSourcePixels)
{
    // Checkerboards and ramps at fractional, whole and unit ratios; ARGB with alpha varying so a
    // straight (not premultiplied) average would be far off.
    const ShrinkCase cases[] {
        { "rgb 13x11 to 5x4", juce::Image::RGB, 13, 11, 5, 4 },
        { "rgb 10x6 to 5x3", juce::Image::RGB, 10, 6, 5, 3 },
        { "rgb same size", juce::Image::RGB, 7, 5, 7, 5 },
        { "rgb to one pixel", juce::Image::RGB, 9, 7, 1, 1 },
        { "rgb one way only", juce::Image::RGB, 17, 6, 6, 6 },
        { "argb 15x12 to 7x5", juce::Image::ARGB, 15, 12, 7, 5 },
        { "argb 12x12 to 11x11", juce::Image::ARGB, 12, 12, 11, 11 },
        { "grey 11x9 to 4x3", juce::Image::SingleChannel, 11, 9, 4, 3 },
    };
    for (const ShrinkCase& k : cases)
    {
        SCOPED_TRACE(k.name);
        for (const bool checker : { true, false })
        {
            const juce::Image picture = makeImage(k.format, k.srcW, k.srcH, [&](int x, int y) {
                const auto v = static_cast<juce::uint8>(checker ? ((x + y) % 2 == 0 ? 250 : 10) : 20 * x + 7 * y);
                const auto alpha = static_cast<juce::uint8>(k.format == juce::Image::ARGB ? 30 + 15 * ((x + 2 * y) % 15) : 255);
                return juce::Colour::fromRGBA(v, static_cast<juce::uint8>(255 - v), static_cast<juce::uint8>(x * 9), alpha);
            });
            const std::vector<double> expected = blockMeanOfRepeatedPixels(picture, k.w, k.h);
            const std::vector<std::uint8_t> rgb = vantle::downsampledRgbBytes(picture, k.w, k.h);
            const std::vector<std::uint8_t> red = vantle::downsampledRedBytes(picture, k.w, k.h);
            ASSERT_EQ(rgb.size(), expected.size());
            ASSERT_EQ(red.size(), expected.size() / 3);
            // Within one step: the shrink sums in float and rounds once.
            for (std::size_t i = 0; i < expected.size(); ++i)
                ASSERT_NEAR(rgb[i], expected[i], 1.0) << "checker " << checker << " byte " << i;
            for (std::size_t i = 0; i < red.size(); ++i)
                ASSERT_EQ(red[i], rgb[3 * i]) << "pixel " << i;
        }
    }
}

TEST(DownsampledBytes, ReadNothingOutsideAClippedPicture)
{
    // A uniform region inside a loud frame, clipped out as the case picture's screen region is:
    // any read past an edge of the clip would pull the frame's colour into the edge pixels.
    constexpr int kLeft = 3, kTop = 2, kW = 29, kH = 23;
    for (const auto format : { juce::Image::RGB, juce::Image::ARGB })
    {
        const juce::Image framed = makeImage(format, kW + 7, kH + 5, [&](int x, int y) {
            const bool inside = x >= kLeft && x < kLeft + kW && y >= kTop && y < kTop + kH;
            return inside ? juce::Colour(90, 120, 60) : juce::Colour(255, 0, 255);
        });
        const juce::Image clip = framed.getClippedImage({ kLeft, kTop, kW, kH });
        for (const auto& [w, h] : { std::pair { 10, 7 }, std::pair { 28, 22 }, std::pair { 29, 23 }, std::pair { 3, 23 } })
        {
            const std::vector<std::uint8_t> rgb = vantle::downsampledRgbBytes(clip, w, h);
            ASSERT_EQ(rgb.size(), static_cast<std::size_t>(w * h * 3));
            for (std::size_t i = 0; i < rgb.size(); i += 3)
            {
                ASSERT_EQ(rgb[i], 90) << w << "x" << h << " pixel " << i / 3;
                ASSERT_EQ(rgb[i + 1], 120) << w << "x" << h << " pixel " << i / 3;
                ASSERT_EQ(rgb[i + 2], 60) << w << "x" << h << " pixel " << i / 3;
            }
        }
    }
}

TEST(DownsampledBytes, MatchTheRescalePathOnASmoothPictureAndTakeItWhenGrowing)
{
    // The screen's own sizes: the glass picture shrunk to a 1050-wide editor. The two filters differ
    // only in their kernels, so on a smooth picture they agree within 2 per channel.
    const juce::Image smooth = makeImage(juce::Image::RGB, 1290, 990, [](int x, int y) {
        return juce::Colour(static_cast<juce::uint8>(x / 6), static_cast<juce::uint8>(y / 4), static_cast<juce::uint8>((x + y) / 9));
    });
    const std::vector<std::uint8_t> shrunk = vantle::downsampledRgbBytes(smooth, 1050, 806);
    const std::vector<std::uint8_t> rescaled = vantle::imageRgbBytes(vantle::downsampleImage(smooth, 1050, 806));
    ASSERT_EQ(shrunk.size(), rescaled.size());
    int worst = 0;
    for (std::size_t i = 0; i < shrunk.size(); ++i)
        worst = std::max(worst, std::abs(shrunk[i] - rescaled[i]));
    EXPECT_LE(worst, 2);

    // Larger either way: the rescale path exactly.
    const juce::Image source = smoothPicture(60, 40);
    for (const auto& [w, h] : { std::pair { 70, 50 }, std::pair { 70, 30 }, std::pair { 50, 45 } })
    {
        EXPECT_EQ(vantle::downsampledRgbBytes(source, w, h), vantle::imageRgbBytes(vantle::downsampleImage(source, w, h)));
        EXPECT_EQ(vantle::downsampledRedBytes(source, w, h), vantle::imageRedBytes(vantle::downsampleImage(source, w, h)));
    }

    EXPECT_TRUE(vantle::downsampledRgbBytes(juce::Image(), 10, 10).empty());
    EXPECT_TRUE(vantle::downsampledRedBytes(source, 10, 0).empty());
    EXPECT_TRUE(vantle::downsampledRgbBytes(source, -1, 10).empty());
}

TEST(PrepareCaseImage, LeavesBrightCornersAndOtherSizesAlone)
{
    const auto grey = [](int x, int y) { return juce::Colour(static_cast<juce::uint8>(90 + x % 40), 100, static_cast<juce::uint8>(80 + y % 50)); };
    juce::Image bright = makeImage(juce::Image::RGB, 1800, 1200, grey);
    const juce::Image brightCopy = bright.createCopy();
    vantle::prepareCaseImage(bright);
    EXPECT_TRUE(samePixels(bright, brightCopy));

    juce::Image wrongSize = makeImage(juce::Image::RGB, 1800, 1199, [](int, int) { return juce::Colours::black; });
    vantle::prepareCaseImage(wrongSize);
    EXPECT_EQ(wrongSize.getPixelAt(20, 20), juce::Colours::black);
}

TEST(PrepareCaseImage, RepaintsADarkCornerFromBeyondItsPatch)
{
    // Top left: a dark triangle on the corner cell, a semi-dark cell beside it, a dark speck the
    // triangle does not reach. The other corners stay bright.
    const auto bright = [](int x, int y) { return juce::Colour(static_cast<juce::uint8>(90 + x % 40), 100, static_cast<juce::uint8>(150 + y % 50)); };
    juce::Image picture = makeImage(juce::Image::RGB, 1800, 1200, [&](int x, int y) {
        const int i = x - 20, j = y - 20;
        if (i >= 0 && j >= 0 && i + j < 20)
            return juce::Colour(12, 12, 12);
        if (i == 20 && j == 0)
            return juce::Colour(70, 70, 70);
        if (i == 40 && j == 40)
            return juce::Colour(5, 5, 5);
        return bright(x, y);
    });
    const juce::Image original = picture.createCopy();
    juce::Image shared = picture; // the picture is made unique before it changes
    vantle::prepareCaseImage(picture);
    EXPECT_TRUE(samePixels(shared, original));

    const auto at = [&](int i, int j) { return picture.getPixelAt(20 + i, 20 + j); };
    EXPECT_EQ(at(5, 2), original.getPixelAt(76, 22)); // nearer the top edge: from the same row
    EXPECT_EQ(at(2, 5), original.getPixelAt(22, 76)); // nearer the side: from the same column
    const juce::Colour rowSource = original.getPixelAt(76, 20), columnSource = original.getPixelAt(20, 76);
    EXPECT_EQ(at(0, 0).getBlue(), (rowSource.getBlue() + columnSource.getBlue() + 1) / 2); // the diagonal mixes both
    EXPECT_EQ(at(40, 40), juce::Colour(5, 5, 5));     // not reached
    EXPECT_GT(at(20, 0).getBlue(), 140);              // the semi-dark neighbour blends in
    EXPECT_EQ(at(23, 0), original.getPixelAt(43, 20)); // three cells away: untouched
    for (const auto& [x, y] : { std::pair { 1779, 20 }, std::pair { 20, 1179 }, std::pair { 1779, 1179 }, std::pair { 900, 600 } })
        EXPECT_EQ(picture.getPixelAt(x, y), original.getPixelAt(x, y)) << x << ", " << y;
}

TEST(PrepareFaceSprite, EvensTheShadowBandsAndFadesTheLowestRows)
{
    const auto shadowOf = [](int alpha) { return juce::Colour::fromRGBA(0, 0, 0, static_cast<juce::uint8>(alpha)); };
    const auto sprite = [&](int w, int h) {
        return makeImage(juce::Image::ARGB, w, h, [&](int x, int y) {
            if (x == 10 && y == 29)
                return shadowOf(100);
            if ((x == 10 || x == 11) && y == 58)
                return x == 10 ? shadowOf(200) : juce::Colours::white;
            if (x == 10 && y == 40)
                return juce::Colours::white.withAlpha(static_cast<juce::uint8>(200)); // not a shadow: kept
            if (y >= 130 && x < 4)
                return x == 0 ? shadowOf(200) : x == 1 ? shadowOf(20) : x == 2 ? juce::Colour::fromRGBA(5, 5, 5, 200) : juce::Colour::fromRGBA(20, 0, 0, 200);
            return shadowOf(0);
        });
    };
    juce::Image knob = sprite(160, 168);
    const juce::Image original = knob.createCopy();
    vantle::prepareFaceSprite(knob);
    const auto alphaAt = [&](int x, int y) { return static_cast<int>(knob.getPixelAt(x, y).getAlpha()); };
    EXPECT_EQ(alphaAt(10, 30), 103); // 100 + 100 · 1/29
    EXPECT_EQ(alphaAt(10, 57), 197); // 100 + 100 · 28/29
    EXPECT_EQ(knob.getPixelAt(10, 40), original.getPixelAt(10, 40));
    EXPECT_EQ(alphaAt(11, 40), 0); // no shadow below this column
    EXPECT_EQ(alphaAt(0, 139), 200);
    for (int y = 140; y < 168; ++y)
    {
        ASSERT_EQ(alphaAt(0, y), 32) << y;
        ASSERT_EQ(alphaAt(1, y), 20) << y;  // already fainter
        ASSERT_EQ(knob.getPixelAt(2, y), shadowOf(32)) << y;
        ASSERT_EQ(knob.getPixelAt(3, y), original.getPixelAt(3, y)) << y; // too red for a shadow
    }

    juce::Image other = sprite(160, 167);
    const juce::Image before = other.createCopy();
    vantle::prepareFaceSprite(other);
    EXPECT_TRUE(samePixels(other, before));
}

TEST(HiResSeconds, AdvancesWithTheSteadyClock)
{
    const auto s0 = std::chrono::steady_clock::now();
    const double t0 = vantle::hiResSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double t1 = vantle::hiResSeconds();
    const double steady = std::chrono::duration<double>(std::chrono::steady_clock::now() - s0).count();
    EXPECT_GE(t1 - t0, 0.019);
    EXPECT_LE(t1 - t0, steady + 0.001);
}
