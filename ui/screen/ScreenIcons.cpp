// The icon bitmaps, one string per row, top to bottom; any character other than '.' is a lit dot.
#include "screen/ScreenIcons.h"

namespace vantle {

namespace {

constexpr const char* kUndoArrow[7] { "..#....", ".#.....", "######.", ".#....#", "..#...#", "......#", "..####." };
constexpr const char* kGear[7] { "#..#..#", ".#####.", ".#...#.", "##...##", ".#...#.", ".#####.", "#..#..#" };
constexpr const char* kSceneItemIcons[3][7] {
    { "..XXX....", ".XX.XX...", "XXXXXX...", "...XX...X", "..XXXXXXX", "..XXXXXX.", "...XXXX.." },
    { "....X....", "....X....", "....X.X..", "XXX.X.X..", "....X.X.X", "....X.X.X", "....X.X.X" },
    { "....X....", "....X.X..", ".X..X.X.X", "XXX.X.X.X", ".X..X.X.X", "....X.X.X", "....X.X.X" },
};

// Plots a bitmap of seven rows with its top-left dot at (x, y); mirrored flips it left to right.
void plotBitmap(ScreenRaster& raster, const char* const (&rows)[7], int width, int x, int y, float level,
                bool mirrored) noexcept
{
    for (int r = 0; r < 7; ++r)
        for (int j = 0; j < width; ++j)
            if (rows[r][j] != '.')
                raster.plot(mirrored ? x + width - 1 - j : x + j, y + r, level);
}

} // namespace

void plotIcon(ScreenRaster& raster, int x, float level, bool mirrored) noexcept
{
    plotBitmap(raster, kUndoArrow, 7, x, 171, level, mirrored);
}

void plotGearIcon(ScreenRaster& raster, int x, int y, float level) noexcept
{
    plotBitmap(raster, kGear, 7, x, y, level, false);
}

void plotSceneItemIcon(ScreenRaster& raster, int icon, int x, float level) noexcept
{
    if (icon >= 1 && icon <= 3)
        plotBitmap(raster, kSceneItemIcons[icon - 1], 9, x, 5, level, false);
}

} // namespace vantle
