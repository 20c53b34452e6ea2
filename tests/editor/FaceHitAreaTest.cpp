// The face's hit rectangles at their edges and between them, and the chrome and header items at
// the dots where the chrome draws them: the gear in the header and in the footer, the pause
// control's extra row, the undo buttons with and without the header gear, the type box and its
// arrows, the mission arrows and name, and the scene's own header items.
#include "editor/FaceHitArea.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vantle;

TEST(FaceHitArea, EachControlHoldsItsLowerEdgesAndNotItsUpperOnesAndNothingLiesBetween)
{
    struct Case
    {
        double fx, fy;
        FaceArea area;
    };
    const Case cases[] {
        { 791, 53, FaceArea::powerButton },     { 843.99, 106.99, FaceArea::powerButton },
        { 844, 53, FaceArea::none },            { 791, 107, FaceArea::none },
        { 790.99, 80, FaceArea::none },         { 796, 340, FaceArea::driveWheel },
        { 835.9, 419.9, FaceArea::driveWheel }, { 836, 380, FaceArea::none },
        { 772, 194, FaceArea::characterSlider }, { 861.9, 235.9, FaceArea::characterSlider },
        { 862, 210, FaceArea::none },           { 818, 236, FaceArea::none },
        { 818, 300, FaceArea::followButton },   { 796, 255, FaceArea::followButton },
        { 840, 300, FaceArea::none },           { 818, 319, FaceArea::none },
        { 818, 330, FaceArea::none },           { 800, 450, FaceArea::outputWheel },
        { 786.45, 443, FaceArea::outputWheel }, { 786.44, 450, FaceArea::none },
        { 835, 450, FaceArea::mixWheel },       { 848.54, 487.9, FaceArea::mixWheel },
        { 848.55, 450, FaceArea::none },        { 835, 488, FaceArea::none },
        { 817.5, 450, FaceArea::none },         { 400, 300, FaceArea::none },
    };
    for (const Case& c : cases)
        EXPECT_EQ(faceHitArea(c.fx, c.fy), c.area) << "(" << c.fx << ", " << c.fy << ")";
}

TEST(ChromeItems, GearUndoRedoAndPauseSitWhereTheChromeDrawsThem)
{
    const ChromeItemsLayout header { 6, true, true, true };
    const ChromeItemsLayout footer { 6, false, true, true };
    struct Case
    {
        const ChromeItemsLayout* layout;
        double x, y;
        int code;
    };
    const Case cases[] {
        // The header gear with L = 6 (drawn from x 141).
        { &header, 139, 3, 1 },  { &header, 150, 14, 1 }, { &header, 138.9, 8, 0 }, { &header, 150.1, 8, 0 },
        { &header, 145, 2.9, 0 }, { &header, 145, 14.1, 0 }, { &header, 238, 175, 4 }, // redo, not the footer gear
        // The footer gear.
        { &footer, 233, 169, 1 }, { &footer, 244, 180, 1 }, { &footer, 232.9, 175, 0 }, { &footer, 240, 180.5, 0 },
        { &footer, 145, 8, 0 },
        // The pause control, one row deeper than the buttons.
        { &header, 12, 169, 2 }, { &header, 23, 181, 2 }, { &header, 23.1, 175, 0 }, { &header, 12, 181.1, 0 },
        // Undo and redo beside the header gear, and moved left for the footer gear.
        { &header, 222, 169, 3 }, { &header, 232, 180, 3 }, { &header, 233, 175, 0 }, { &header, 234, 175, 4 },
        { &header, 244, 175, 4 }, { &header, 244.1, 175, 0 }, { &header, 225, 181, 0 }, { &header, 225, 168.9, 0 },
        { &footer, 209, 175, 3 }, { &footer, 219, 175, 3 }, { &footer, 220, 175, 0 }, { &footer, 221, 175, 4 },
        { &footer, 231, 175, 4 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(chromeItemAt(c.x, c.y, *c.layout), c.code)
            << (c.layout == &header ? "header gear" : "footer gear") << " (" << c.x << ", " << c.y << ")";

    // Without a pause control or an undo history their dots hit nothing; a longer type name
    // moves the header gear left with the type box.
    EXPECT_EQ(chromeItemAt(15, 175, { 6, true, false, true }), 0);
    EXPECT_EQ(chromeItemAt(225, 175, { 6, true, true, false }), 0);
    EXPECT_EQ(chromeItemAt(240, 175, { 6, false, true, false }), 1);
    // L = 8: c2 = 10, x0 = (185 − 48 − 133) / 2 + 60 = 62, so the gear spans 133..144.
    EXPECT_EQ(chromeItemAt(132.9, 8, { 8, true, false, false }), 0);
    EXPECT_EQ(chromeItemAt(133, 8, { 8, true, false, false }), 1);
    EXPECT_EQ(chromeItemAt(144, 8, { 8, true, false, false }), 1);
    EXPECT_EQ(chromeItemAt(144.1, 8, { 8, true, false, false }), 0);
}

TEST(HeaderItems, TypeBoxMissionArrowsAndNameFollowTheTypeNameLength)
{
    struct Case
    {
        double x, y;
        int code;
    };
    // L = 6 and no scene items: c = 10.
    const Case cases[] {
        { 200, 0.9, 0 },  { 200, 17, 0 },    { 200, 16.1, 0 }, { 156, 1, 8 },   { 168, 16, 8 },   { 169, 8, 5 },
        { 229, 8, 5 },    { 229.5, 8, 5 },   { 230, 8, 9 },    { 242, 8, 9 },   { 242.1, 8, 0 },  { 155.9, 8, 0 },
        { 10.9, 8, 0 },   { 11, 8, 1 },      { 21, 8, 1 },     { 21.5, 8, 2 },  { 22, 8, 2 },     { 124, 8, 2 },
        { 124.9, 8, 2 },  { 125, 8, 3 },     { 135, 8, 3 },    { 135.1, 8, 0 }, { 150, 8, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(headerItemAt(c.x, c.y, 6, nullptr, 0), c.code) << "(" << c.x << ", " << c.y << ")";

    // A long type name shortens the mission name, down to its floor of 4 characters.
    EXPECT_EQ(headerMissionChars(14, nullptr, 0), 5);
    EXPECT_EQ(headerMissionChars(15, nullptr, 0), 4);
    EXPECT_EQ(headerMissionChars(40, nullptr, 0), 4);
    EXPECT_EQ(headerItemAt(88, 8, 15, nullptr, 0), 2);
    EXPECT_EQ(headerItemAt(89, 8, 15, nullptr, 0), 3);
    EXPECT_EQ(headerItemAt(100, 8, 15, nullptr, 0), 0);
    EXPECT_EQ(headerItemAt(102, 8, 15, nullptr, 0), 8);
}

TEST(HeaderItems, SceneItemsStandRightAlignedBeforeTheTypeBoxAndShortenTheMissionName)
{
    // An icon item (11 wide) then a text item "AB" (15 wide), L = 6: the text item ends at 152
    // and begins at 137, the icon item begins at 137 − 3 − 11 = 123. They take 14 + 18 + 1 dots
    // of the header, leaving the mission name (118 − 36 − 33) / 6 = 8 characters, so the next
    // mission arrow moves to 113..123, where the icon item's hit area wins.
    const std::vector<HeaderSceneItem> items { { 0, true }, { 2, false } };
    EXPECT_EQ(headerMissionChars(6, items.data(), items.size()), 8);
    struct Case
    {
        double x;
        int code;
    };
    const Case cases[] { { 112, 2 }, { 113, 3 }, { 121, 3 }, { 122, 16 }, { 134, 16 }, { 135, 0 },
                        { 136, 17 }, { 152, 17 }, { 153, 0 }, { 156, 8 } };
    for (const Case& c : cases)
        EXPECT_EQ(headerItemAt(c.x, 8, 6, items.data(), items.size()), c.code) << "x " << c.x;
}
