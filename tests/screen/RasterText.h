// Test helpers that show a region of a raster as text, so that a failing expectation prints the
// dots, and that count lit dots.
#pragma once

#include "screen/ScreenRaster.h"

#include <cmath>
#include <string>
#include <vector>

namespace rastertext {

/// The plane index of dot (x, y).
inline std::size_t at(int x, int y)
{
    return static_cast<std::size_t>(y * vantle::ScreenRaster::kWidth + x);
}

/// One character per dot of columns x0..x1 and rows y0..y1 (inclusive), one line per row joined by
/// '\n': '.' dark (0 or below), '#' 1 or brighter, else the tenths digit of the level ('5' for 0.5..0.59).
inline std::string region(const vantle::ScreenRaster& r, int x0, int y0, int x1, int y1)
{
    std::string s;
    for (int y = y0; y <= y1; ++y)
    {
        if (y > y0)
            s += '\n';
        for (int x = x0; x <= x1; ++x)
        {
            const float v = r.levelAt(x, y);
            if (v <= 0.0f)
                s += '.';
            else if (v >= 1.0f)
                s += '#';
            else
                s += static_cast<char>('0' + static_cast<int>(std::floor(v * 10.0f)));
        }
    }
    return s;
}

/// Rows joined by '\n', so that an expected picture reads as it looks.
inline std::string lines(const std::vector<std::string>& rows)
{
    std::string s;
    for (std::size_t i = 0; i < rows.size(); ++i)
        s += (i > 0 ? "\n" : "") + rows[i];
    return s;
}

/// Dots of the whole raster whose level is above 0.
inline int litDots(const vantle::ScreenRaster& r)
{
    int n = 0;
    for (int i = 0; i < vantle::ScreenRaster::kDots; ++i)
        n += r.levels[static_cast<std::size_t>(i)] > 0.0f ? 1 : 0;
    return n;
}

} // namespace rastertext
