// The picture routines: halving-then-scaling, the area-average shrink straight to byte arrays,
// pixel reading for the byte arrays, the corner clean-up of the case pictures and the shadow clean-up of the knob sprite.
#include "screen/juce/PicturePreparation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace vantle {

namespace {

// The pixel at (x, y) as red, green, blue: RGB as it is, ARGB unpremultiplied, single channel as grey.
std::array<std::uint8_t, 3> rgbAt(const juce::Image::BitmapData& data, int x, int y)
{
    const std::uint8_t* p = data.getPixelPointer(x, y);
    switch (data.pixelFormat)
    {
        case juce::Image::ARGB:
        {
            auto argb = *reinterpret_cast<const juce::PixelARGB*>(p);
            argb.unpremultiply();
            return { argb.getRed(), argb.getGreen(), argb.getBlue() };
        }
        case juce::Image::RGB:
        {
            const auto& rgb = *reinterpret_cast<const juce::PixelRGB*>(p);
            return { rgb.getRed(), rgb.getGreen(), rgb.getBlue() };
        }
        case juce::Image::SingleChannel:
            return { p[0], p[0], p[0] };
        case juce::Image::UnknownFormat:
        default:
            return { 0, 0, 0 };
    }
}

template <int Channels>
std::vector<std::uint8_t> imageBytes(const juce::Image& picture)
{
    std::vector<std::uint8_t> bytes;
    if (!picture.isValid())
        return bytes;
    const juce::Image::BitmapData data(picture, juce::Image::BitmapData::readOnly);
    bytes.resize(static_cast<std::size_t>(data.width) * static_cast<std::size_t>(data.height) * Channels);
    std::uint8_t* out = bytes.data();
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x, out += Channels)
        {
            const auto rgb = rgbAt(data, x, y);
            std::copy(rgb.begin(), rgb.begin() + Channels, out);
        }
    return bytes;
}

// A box filter from n source cells to m ≤ n output cells: output cell i covers the source span
// [i·n/m, (i+1)·n/m), and each source cell it overlaps weighs its share of that span. Spans are
// kept in whole units of 1/m cell, so the ends are exact and no tap reaches past cell n − 1.
struct BoxTaps
{
    std::vector<int> first;     // first source cell of each output cell
    std::vector<int> offset;    // each output cell's taps in weights; m + 1 entries
    std::vector<float> weights; // the shares, summing to 1 per output cell
};

BoxTaps boxTaps(int n, int m)
{
    BoxTaps taps;
    taps.first.resize(static_cast<std::size_t>(m));
    taps.offset.resize(static_cast<std::size_t>(m) + 1);
    taps.weights.reserve(static_cast<std::size_t>(n + m));
    for (int i = 0; i < m; ++i)
    {
        const std::int64_t lo = static_cast<std::int64_t>(i) * n, hi = lo + n;
        const auto s = static_cast<int>(lo / m), e = static_cast<int>((hi + m - 1) / m);
        taps.first[static_cast<std::size_t>(i)] = s;
        taps.offset[static_cast<std::size_t>(i)] = static_cast<int>(taps.weights.size());
        for (int j = s; j < e; ++j)
        {
            const std::int64_t overlap = std::min<std::int64_t>(hi, static_cast<std::int64_t>(j + 1) * m) - std::max<std::int64_t>(lo, static_cast<std::int64_t>(j) * m);
            taps.weights.push_back(static_cast<float>(static_cast<double>(overlap) / n));
        }
    }
    taps.offset[static_cast<std::size_t>(m)] = static_cast<int>(taps.weights.size());
    return taps;
}

// The area average of a srcW × srcH picture at w × h (w ≤ srcW, h ≤ srcH) in C channels:
// decode(y, row) writes source row y as srcW × C floats; finish(y, row) receives output row y as
// w × C floats. Each source row is decoded and filtered along x once.
template <int C, typename Decode, typename Finish>
void boxAverage(int srcW, int srcH, int w, int h, Decode&& decode, Finish&& finish)
{
    const BoxTaps across = boxTaps(srcW, w), down = boxTaps(srcH, h);
    std::vector<float> source(static_cast<std::size_t>(srcW) * C), filtered(static_cast<std::size_t>(w) * C),
        sum(static_cast<std::size_t>(w) * C);
    int filteredRow = -1;
    for (int y = 0; y < h; ++y)
    {
        std::fill(sum.begin(), sum.end(), 0.0f);
        const int firstTap = down.offset[static_cast<std::size_t>(y)], lastTap = down.offset[static_cast<std::size_t>(y) + 1];
        for (int t = firstTap; t < lastTap; ++t)
        {
            const int sy = down.first[static_cast<std::size_t>(y)] + t - firstTap;
            if (sy != filteredRow)
            {
                decode(sy, source.data());
                for (int x = 0; x < w; ++x)
                {
                    const float* in = source.data() + static_cast<std::size_t>(across.first[static_cast<std::size_t>(x)]) * C;
                    float acc[C] {};
                    for (int k = across.offset[static_cast<std::size_t>(x)]; k < across.offset[static_cast<std::size_t>(x) + 1]; ++k, in += C)
                        for (int c = 0; c < C; ++c)
                            acc[c] += across.weights[static_cast<std::size_t>(k)] * in[c];
                    std::copy(acc, acc + C, filtered.data() + static_cast<std::size_t>(x) * C);
                }
                filteredRow = sy;
            }
            const float weight = down.weights[static_cast<std::size_t>(t)];
            for (std::size_t i = 0; i < sum.size(); ++i)
                sum[i] += weight * filtered[i];
        }
        finish(y, sum.data());
    }
}

std::uint8_t toByte(float v) noexcept
{
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f);
}

// The area-average shrink read into Channels (3: red, green, blue; 1: red) bytes per pixel, as
// imageBytes reads a picture.
template <int Channels>
std::vector<std::uint8_t> shrunkBytes(const juce::Image& picture, int w, int h)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * Channels, 0);
    const juce::Image::BitmapData data(picture, juce::Image::BitmapData::readOnly);
    const auto row = [&](int y) { return data.getLinePointer(y); };
    const auto out = [&](int y) { return bytes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * Channels; };
    switch (data.pixelFormat)
    {
        case juce::Image::ARGB:
        {
            // Premultiplied colour channels and alpha: the average of what is drawn, then unpremultiplied.
            constexpr int C = Channels + 1;
            boxAverage<C>(
                data.width, data.height, w, h,
                [&](int y, float* dst) {
                    const std::uint8_t* p = row(y);
                    for (int x = 0; x < data.width; ++x, p += data.pixelStride, dst += C)
                    {
                        const auto& argb = *reinterpret_cast<const juce::PixelARGB*>(p);
                        const float rgb[3] { static_cast<float>(argb.getRed()), static_cast<float>(argb.getGreen()), static_cast<float>(argb.getBlue()) };
                        std::copy(rgb, rgb + Channels, dst);
                        dst[Channels] = static_cast<float>(argb.getAlpha());
                    }
                },
                [&](int y, const float* src) {
                    std::uint8_t* o = out(y);
                    for (int x = 0; x < w; ++x, src += C, o += Channels)
                    {
                        const float alpha = src[Channels];
                        // Below half a step of alpha the pixel would have stored as transparent: black.
                        if (alpha < 0.5f)
                            continue;
                        for (int c = 0; c < Channels; ++c)
                            o[c] = toByte(src[c] * 255.0f / alpha);
                    }
                });
            break;
        }
        case juce::Image::RGB:
            boxAverage<Channels>(
                data.width, data.height, w, h,
                [&](int y, float* dst) {
                    const std::uint8_t* p = row(y);
                    for (int x = 0; x < data.width; ++x, p += data.pixelStride, dst += Channels)
                    {
                        const auto& px = *reinterpret_cast<const juce::PixelRGB*>(p);
                        const float rgb[3] { static_cast<float>(px.getRed()), static_cast<float>(px.getGreen()), static_cast<float>(px.getBlue()) };
                        std::copy(rgb, rgb + Channels, dst);
                    }
                },
                [&](int y, const float* src) {
                    std::uint8_t* o = out(y);
                    for (int i = 0; i < w * Channels; ++i)
                        o[i] = toByte(src[i]);
                });
            break;
        case juce::Image::SingleChannel:
            boxAverage<1>(
                data.width, data.height, w, h,
                [&](int y, float* dst) {
                    const std::uint8_t* p = row(y);
                    for (int x = 0; x < data.width; ++x, p += data.pixelStride)
                        dst[x] = static_cast<float>(*p);
                },
                [&](int y, const float* src) {
                    std::uint8_t* o = out(y);
                    for (int x = 0; x < w; ++x, o += Channels)
                        std::fill(o, o + Channels, toByte(src[x]));
                });
            break;
        case juce::Image::UnknownFormat:
        default:
            break;
    }
    return bytes;
}

template <int Channels>
std::vector<std::uint8_t> downsampledBytes(const juce::Image& picture, int w, int h)
{
    if (!picture.isValid() || w <= 0 || h <= 0)
        return {};
    if (w <= picture.getWidth() && h <= picture.getHeight())
        return shrunkBytes<Channels>(picture, w, h);
    return imageBytes<Channels>(downsampleImage(picture, w, h));
}

int largestChannel(juce::Colour c)
{
    return std::max({ c.getRed(), c.getGreen(), c.getBlue() });
}

// One corner of a case picture: the 56 × 56 patch whose first cell is (x0, y0), walking inwards
// by (stepX, stepY).
void cleanCorner(juce::Image::BitmapData& data, int x0, int y0, int stepX, int stepY)
{
    constexpr int kPatch = 56;
    const auto pixel = [&](int i, int j) { return juce::Point<int>(x0 + stepX * i, y0 + stepY * j); };
    const auto colourAt = [&](juce::Point<int> p) { return data.getPixelColour(p.x, p.y); };
    const auto dark = [](juce::Colour c) { return largestChannel(c) < 60; };
    if (!dark(colourAt(pixel(0, 0))))
        return;

    // Every dark cell reachable from the first through its four direct neighbours.
    std::array<std::array<bool, kPatch>, kPatch> marked {};
    std::vector<std::pair<int, int>> pending { { 0, 0 } };
    marked[0][0] = true;
    while (!pending.empty())
    {
        const auto [i, j] = pending.back();
        pending.pop_back();
        const std::pair<int, int> next[4] { { i + 1, j }, { i - 1, j }, { i, j + 1 }, { i, j - 1 } };
        for (const auto& [ni, nj] : next)
            if (ni >= 0 && ni < kPatch && nj >= 0 && nj < kPatch && !marked[static_cast<std::size_t>(ni)][static_cast<std::size_t>(nj)]
                && dark(colourAt(pixel(ni, nj))))
            {
                marked[static_cast<std::size_t>(ni)][static_cast<std::size_t>(nj)] = true;
                pending.push_back({ ni, nj });
            }
    }
    const auto markedNear = [&](int i, int j) {
        for (int b = std::max(j - 2, 0); b <= std::min(j + 2, kPatch - 1); ++b)
            for (int a = std::max(i - 2, 0); a <= std::min(i + 2, kPatch - 1); ++a)
                if (marked[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)])
                    return true;
        return false;
    };

    // Repaint from beyond the patch: along the row for cells nearer the top or bottom edge, along
    // the column for cells nearer the side, both mixed on the diagonal. Cells are repainted from
    // what the patch held before, so the decisions are made first.
    std::vector<std::pair<juce::Point<int>, juce::Colour>> repaint;
    const int rowSourceX = x0 + stepX * kPatch, columnSourceY = y0 + stepY * kPatch;
    for (int j = 0; j < kPatch; ++j)
        for (int i = 0; i < kPatch; ++i)
        {
            const bool isMarked = marked[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
            if (!isMarked && !markedNear(i, j))
                continue;
            const juce::Point<int> p = pixel(i, j);
            const juce::Colour alongRow = colourAt({ rowSourceX, p.y }), alongColumn = colourAt({ p.x, columnSourceY });
            const juce::Colour source = j < i ? alongRow : i < j ? alongColumn : alongRow.interpolatedWith(alongColumn, 0.5f);
            if (isMarked)
            {
                repaint.push_back({ p, source });
                continue;
            }
            const juce::Colour here = colourAt(p);
            const int m = largestChannel(source);
            const double t = std::clamp((m - largestChannel(here)) / (std::max(m, 1) * 0.6), 0.0, 1.0);
            repaint.push_back({ p, here.interpolatedWith(source, static_cast<float>(t)) });
        }
    for (const auto& [p, c] : repaint)
        data.setPixelColour(p.x, p.y, c);
}

} // namespace

juce::Image downsampleImage(const juce::Image& picture, int w, int h)
{
    if (!picture.isValid() || w <= 0 || h <= 0)
        return {};
    juce::Image image = picture.convertedToFormat(juce::Image::ARGB);
    while (image.getWidth() >= 2 * w && image.getHeight() >= 2 * h)
        image = image.rescaled(image.getWidth() / 2, image.getHeight() / 2, juce::Graphics::highResamplingQuality);
    return image.rescaled(w, h, juce::Graphics::highResamplingQuality);
}

std::vector<std::uint8_t> imageRgbBytes(const juce::Image& picture)
{
    return imageBytes<3>(picture);
}

std::vector<std::uint8_t> imageRedBytes(const juce::Image& picture)
{
    return imageBytes<1>(picture);
}

std::vector<std::uint8_t> downsampledRgbBytes(const juce::Image& picture, int w, int h)
{
    return downsampledBytes<3>(picture, w, h);
}

std::vector<std::uint8_t> downsampledRedBytes(const juce::Image& picture, int w, int h)
{
    return downsampledBytes<1>(picture, w, h);
}

void prepareCaseImage(juce::Image& picture)
{
    if (!picture.isValid() || picture.getWidth() != 1800 || picture.getHeight() != 1200)
        return;
    picture.duplicateIfShared();
    juce::Image::BitmapData data(picture, juce::Image::BitmapData::readWrite);
    cleanCorner(data, 20, 20, 1, 1);       // top left
    cleanCorner(data, 1779, 20, -1, 1);    // top right
    cleanCorner(data, 20, 1179, 1, -1);    // bottom left
    cleanCorner(data, 1779, 1179, -1, -1); // bottom right
}

void prepareFaceSprite(juce::Image& picture)
{
    if (!picture.isValid() || picture.getWidth() != 160 || picture.getHeight() != 168)
        return;
    picture.duplicateIfShared();
    juce::Image::BitmapData data(picture, juce::Image::BitmapData::readWrite);
    const auto shadow = [](juce::Colour c) { return c.getAlpha() < 250 && largestChannel(c) < 10; };
    const auto black = [](int alpha) { return juce::Colour::fromRGBA(0, 0, 0, static_cast<juce::uint8>(std::clamp(alpha, 0, 255))); };

    // The two bands: the shadow runs evenly from the row above to the row below.
    constexpr int kBands[2][2] { { 30, 57 }, { 93, 108 } };
    for (const auto& band : kBands)
    {
        const int top = band[0], bottom = band[1];
        for (int x = 0; x < data.width; ++x)
        {
            const juce::Colour above = data.getPixelColour(x, top - 1), below = data.getPixelColour(x, bottom + 1);
            if (!shadow(above) || !shadow(below))
                continue;
            for (int y = top; y <= bottom; ++y)
                if (shadow(data.getPixelColour(x, y)))
                {
                    const double a = above.getAlpha() + (below.getAlpha() - above.getAlpha()) * static_cast<double>(y - top + 1) / (bottom - top + 2);
                    data.setPixelColour(x, y, black(static_cast<int>(std::lround(a))));
                }
        }
    }
    // The lowest rows: a faint shadow at most.
    for (int y = 140; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
        {
            const juce::Colour c = data.getPixelColour(x, y);
            if (shadow(c) && c.getAlpha() > 32)
                data.setPixelColour(x, y, black(32));
        }
}

double hiResSeconds() noexcept
{
    return static_cast<double>(juce::Time::getHighResolutionTicks()) / static_cast<double>(juce::Time::getHighResolutionTicksPerSecond());
}

} // namespace vantle
