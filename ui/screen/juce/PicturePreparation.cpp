// The picture routines: halving-then-scaling, pixel reading for the byte arrays, the corner
// clean-up of the case pictures and the shadow clean-up of the knob sprite.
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
