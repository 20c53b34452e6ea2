// The icons as drawn: their rows and places, the mirrored redo arrow, unknown header icons and
// clipping.
#include "RasterText.h"

#include "screen/ScreenIcons.h"
#include "screen/ScreenRaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using vantle::ScreenRaster;
using namespace rastertext;

namespace {

// Gives the dot count a drawing should light. A region compare sees only its own rectangle, so
// matching this count against litDots also catches stray dots lit elsewhere.
int countLit(const std::vector<std::string>& rows)
{
    int n = 0;
    for (const std::string& row : rows)
        n += static_cast<int>(std::count(row.begin(), row.end(), '#'));
    return n;
}

// Top row first, '#' for a dot at full level and '.' for a dark one. Plotted at x 20, the shaft
// "######." lands on row 173, columns 20 to 25.
const std::vector<std::string> kUndo { "..#....", ".#.....", "######.", ".#....#", "..#...#", "......#", "..####." };

} // namespace

TEST(ScreenIcons, UndoArrowAndItsMirroredRedoArrow)
{
    ScreenRaster undo;
    vantle::plotIcon(undo, 20, 1.0f, false);
    EXPECT_EQ(region(undo, 20, 171, 26, 177), lines(kUndo));
    EXPECT_EQ(litDots(undo), countLit(kUndo));

    std::vector<std::string> redoRows;
    // Each row is taken by value and reversed while the row order stays, so "######." becomes
    // ".######" and the shaft now covers columns 21 to 26.
    for (std::string row : kUndo)
        redoRows.push_back(std::string(row.rbegin(), row.rend()));
    ScreenRaster redo;
    vantle::plotIcon(redo, 20, 1.0f, true);
    EXPECT_EQ(region(redo, 20, 171, 26, 177), lines(redoRows)); // its head at the right
    EXPECT_EQ(redo.levelAt(26, 173), 1.0f); // the shaft reaches the head's column
    EXPECT_EQ(redo.levelAt(20, 173), 0.0f);
}

TEST(ScreenIcons, GearAndHeaderIcons)
{
    ScreenRaster gear;
    vantle::plotGearIcon(gear, 100, 50, 1.0f);
    const std::vector<std::string> gearRows { "#..#..#", ".#####.", ".#...#.", "##...##", ".#...#.", ".#####.", "#..#..#" };
    EXPECT_EQ(region(gear, 100, 50, 106, 56), lines(gearRows));
    EXPECT_EQ(litDots(gear), countLit(gearRows));

    const std::vector<std::string> icons[3] {
        { "..###....", ".##.##...", "######...", "...##...#", "..#######", "..######.", "...####.." },
        { "....#....", "....#....", "....#.#..", "###.#.#..", "....#.#.#", "....#.#.#", "....#.#.#" },
        { "....#....", "....#.#..", ".#..#.#.#", "###.#.#.#", ".#..#.#.#", "....#.#.#", "....#.#.#" },
    };
    // Icon numbers start at 1, hence the index icon - 1 into the drawings; 0, 4 and -1 below must
    // light nothing.
    for (int icon = 1; icon <= 3; ++icon)
    {
        ScreenRaster r;
        vantle::plotSceneItemIcon(r, icon, 40, 1.0f);
        EXPECT_EQ(region(r, 40, 5, 48, 11), lines(icons[icon - 1])) << "icon " << icon;
        EXPECT_EQ(litDots(r), countLit(icons[icon - 1])) << "icon " << icon;
    }
    for (int icon : { 0, 4, -1 })
    {
        ScreenRaster r;
        vantle::plotSceneItemIcon(r, icon, 40, 1.0f);
        EXPECT_EQ(litDots(r), 0) << "icon " << icon;
    }
}

TEST(ScreenIcons, IconsKeepTheBrighterDotAndAreClipped)
{
    ScreenRaster r;
    // Dot (1, 173) starts brighter than the icon's 0.5 and lies under the shaft, so it must
    // survive as the '#' in "5#55.".
    r.levels[static_cast<std::size_t>(173 * 256 + 1)] = 1.2f;
    r.clipBottom = 174;
    vantle::plotIcon(r, -2, 0.5f, false); // columns 2..6 of the arrow fall on 0..4; rows 175.. are clipped
    EXPECT_EQ(region(r, 0, 171, 4, 177), lines({ "5....", ".....", "5#55.", "....5", ".....", ".....", "....." }));
    // Only the gear's columns 0 to 2 fit on 253 to 255, so "#..#..#" leaves "5..".
    vantle::plotGearIcon(r, 253, 0, 0.5f);
    EXPECT_EQ(region(r, 253, 0, 255, 1), lines({ "5..", ".55" }));
}
