// A test raster (text, shapes, a gradient, coloured dots) and synthetic case, glass and mask
// pictures, deterministic, for looking at the CRT renderer by eye and for timing it.
#pragma once

#include "screen/ScreenRaster.h"
#include "screen/ScreenScheme.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace crtpreview {

/// Draws the test picture into raster in scheme's colours: a frame of text, a disk, ellipses, a
/// dashed line, a level gradient from 0 to 1.2 and dots in the two accent colours.
inline void drawTestRaster(vantle::ScreenRaster& raster, const vantle::ScreenScheme& scheme)
{
    raster.levels.fill(0.0f);
    for (int i = 0; i < vantle::ScreenRaster::kDots; ++i)
        std::copy(scheme.phosphor, scheme.phosphor + 3, raster.colours.data() + 3 * i);
    raster.drawText("CINDERHOLLOW", 4, 3, 1.0f, true, false);
    raster.drawText(scheme.name, 150, 3, 0.8f, false, false);
    raster.drawText("THE QUICK BROWN FOX 0123456789", 4, 14, 0.7f, false, false);
    raster.drawText("SMALL LABELS 12DB", 4, 24, 0.6f, false, true);
    raster.drawDashedLine(0, 32, 255, 32, 0.5f, 4, nullptr);
    raster.fillDisk(40, 70, 18, 0.9f);
    raster.drawEllipse(110, 70, 40, 22, 1.0f, scheme.firstAccent);
    raster.drawEllipse(110, 70, 30, 14, 0.7f, scheme.secondAccent);
    for (int k = 0; k < 12; ++k)
        raster.fillDisk(170 + 7 * k, 62 + (k % 3) * 8, 2, 0.4f + 0.05f * static_cast<float>(k));
    raster.drawDashedLine(160, 100, 250, 52, 0.8f, 0, scheme.firstAccent);
    for (int y = 110; y < 150; ++y) // the gradient, brighter than a full dot at its right end
        for (int x = 8; x < 248; ++x)
            raster.plot(x, y, 1.2f * static_cast<float>(x - 8) / 239.0f * (y % 2 == 0 ? 1.0f : 0.6f));
    for (int x = 0; x < 256; x += 2) // the outermost rows and columns, to see the bulge
    {
        raster.plot(x, 0, 1.0f);
        raster.plot(x, 183, 1.0f);
    }
    for (int y = 0; y < 184; y += 2)
    {
        raster.plot(0, y, 1.0f);
        raster.plot(255, y, 1.0f);
    }
    raster.drawText("LEVEL 0 TO 1.2", 8, 160, 0.9f, false, false);
}

inline std::uint32_t mix(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    return x;
}

/// A dark case around the screen: a soft vertical gradient with a fine grain, w·h RGB bytes.
inline std::vector<std::uint8_t> casePicture(int w, int h)
{
    std::vector<std::uint8_t> p(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const double t = static_cast<double>(y) / std::max(h - 1, 1);
            const int grain = static_cast<int>(mix(static_cast<std::uint32_t>(y * w + x)) % 9u) - 4;
            const int v = static_cast<int>(52.0 - 22.0 * t) + grain;
            std::uint8_t* px = p.data() + 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x));
            px[0] = static_cast<std::uint8_t>(v + 3);
            px[1] = static_cast<std::uint8_t>(v);
            px[2] = static_cast<std::uint8_t>(v - 2);
        }
    return p;
}

/// Glass reflections: black but for a soft diagonal streak and a glint near the top left corner.
inline std::vector<std::uint8_t> glassPicture(int w, int h)
{
    std::vector<std::uint8_t> p(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
            const double streak = std::exp(-std::pow((u + v - 0.55) / 0.08, 2.0)) * 38.0;
            const double glint = std::exp(-(std::pow((u - 0.15) / 0.05, 2.0) + std::pow((v - 0.12) / 0.04, 2.0))) * 70.0;
            const auto c = static_cast<std::uint8_t>(std::min(streak + glint, 255.0));
            std::uint8_t* px = p.data() + 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x));
            px[0] = px[1] = px[2] = c;
        }
    return p;
}

/// The screen's opening: a rounded rectangle inset by 4 % with a two-pixel soft edge, w·h bytes.
inline std::vector<std::uint8_t> maskPicture(int w, int h)
{
    std::vector<std::uint8_t> p(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    const double insetX = w * 0.04, insetY = h * 0.04, radius = std::min(w, h) * 0.08;
    const double hw = w * 0.5 - insetX - radius, hh = h * 0.5 - insetY - radius;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const double qx = std::max(std::fabs(x + 0.5 - w * 0.5) - hw, 0.0);
            const double qy = std::max(std::fabs(y + 0.5 - h * 0.5) - hh, 0.0);
            const double outside = std::hypot(qx, qy) - radius; // < 0 inside
            const double m = std::clamp(0.5 - outside / 2.0, 0.0, 1.0);
            p[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(std::lround(m * 255.0));
        }
    return p;
}

} // namespace crtpreview
