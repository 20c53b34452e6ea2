// The window's geometry: first-opening and stored widths against the limits, the screen's place
// at several widths, the picture scale's clamps and unusable display factors, event ages, face
// units, the press-animation window and the resource name hash.
#include "editor/EditorLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vantle;

// A stored width of zero or less counts as none, and the display then decides: 70 % of its height
// is the window's height and 1.5 times that its width, so 1000 gives 700 and 1050. A missing
// display or a NaN height falls back to 900 by 600.
TEST(EditorSize, FirstOpeningFillsSeventyPercentOfTheDisplayAndStoredWidthsKeepTheLimits)
{
    struct Case
    {
        int stored;
        bool display;
        double userHeight;
        int width, height;
    };
    // First opening has tighter limits than a stored width: 600 would give a height of 420 but is
    // raised to 720 by 480, and 1400 would give 980 but is held at 1350 by 900. Stored widths may
    // go from 600 to 2400.
    const Case cases[] {
        { 0, true, 1000, 1050, 700 },  { 0, true, 1080, 1134, 756 }, { 0, true, 600, 720, 480 },
        { 0, true, 1400, 1350, 900 },  { 0, false, 0, 900, 600 },    { 500, true, 1000, 600, 400 },
        { 3000, true, 1000, 2400, 1600 }, { 1200, false, 0, 1200, 800 }, { -7, true, 1000, 1050, 700 },
        { 0, true, std::numeric_limits<double>::quiet_NaN(), 900, 600 },
    };
    for (const Case& c : cases)
    {
        const int w = initialEditorWidth(c.stored, c.display, c.userHeight);
        EXPECT_EQ(w, c.width) << "stored " << c.stored << ", user area " << c.userHeight;
        EXPECT_EQ(editorHeightForWidth(w), c.height) << "stored " << c.stored;
    }
}

TEST(EditorLayout, ScreenSitsAtItsDesignPlaceInWholePixelsOrFillsTheWindowWhenZoomed)
{
    // 870 wide: k = 1, (37.5, 42.5, 645, 495) enlarged to (37, 42, 646, 496).
    const PixelRect at870 = screenBounds(870, 580, false);
    // Left and top round down while right and bottom round up: the right edge 682.5 becomes 683,
    // and 683 − 37 = 646.
    EXPECT_EQ(at870.x, 37);
    EXPECT_EQ(at870.y, 42);
    EXPECT_EQ(at870.w, 646);
    EXPECT_EQ(at870.h, 496);
    for (int width : { 600, 1050, 1349, 2400 })
    {
        const double k = width / 870.0;
        const PixelRect r = screenBounds(width, editorHeightForWidth(width), false);
        // It holds the design rectangle and exceeds it by less than a pixel on each side.
        EXPECT_LE(r.x, 37.5 * k);
        EXPECT_GT(r.x, 37.5 * k - 1.0);
        EXPECT_GE(r.x + r.w, (37.5 + 645.0) * k);
        EXPECT_LT(r.x + r.w, (37.5 + 645.0) * k + 1.0);
        EXPECT_LE(r.y, 42.5 * k);
        EXPECT_GE(r.y + r.h, (42.5 + 495.0) * k);
        // Zoomed, the height passed in is used as it stands; 123 fits none of these widths, so a
        // height derived from the width would fail here.
        const PixelRect z = screenBounds(width, 123, true);
        EXPECT_EQ(z.x, 0);
        EXPECT_EQ(z.y, 0);
        EXPECT_EQ(z.w, width);
        EXPECT_EQ(z.h, 123);
    }
    const PixelRect empty = screenBounds(0, 0, false);
    EXPECT_EQ(empty.w, 0);
    EXPECT_EQ(empty.h, 0);
}

TEST(EditorLayout, PictureScaleIsClampedAndUnusableFactorsCountAsOne)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double platform, global;
        float scale;
    };
    // The product is held to 1..1.5, but an unusable factor becomes 1 before the multiplication: 0
    // with 1.25 gives 1.25, while the usable 0.5 gives a product that is raised to 1.
    const Case cases[] { { 1.0, 1.0, 1.0f }, { 1.25, 1.0, 1.25f }, { 2.0, 1.0, 1.5f }, { 1.2, 1.2, 1.44f },
                         { 0.5, 1.0, 1.0f }, { 0.0, 1.25, 1.25f }, { -2.0, 1.0, 1.0f }, { nan, 1.0, 1.0f },
                         { inf, 1.3, 1.3f }, { 1.0, -inf, 1.0f } };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(screenPictureScale(c.platform, c.global), c.scale) << c.platform << " × " << c.global;
}

TEST(EditorLayout, FaceUnitsAnimationAreaAndWindow)
{
    // At 1740 pixels k = 2: the follow button's area (797.5, 263.75, 40, 42.5) moves by (15, 10).
    const UnitRect r = faceRectToEditor({ 797.5, 263.75, 40.0, 42.5 }, 1740);
    // (797.5 − 15) × 2 = 1565 and (263.75 − 10) × 2 = 507.5; the size is scaled without the move.
    EXPECT_DOUBLE_EQ(r.x, 1565.0);
    EXPECT_DOUBLE_EQ(r.y, 507.5);
    EXPECT_DOUBLE_EQ(r.w, 80.0);
    EXPECT_DOUBLE_EQ(r.h, 85.0);
    const PixelRect a = faceAnimationArea(1050); // k = 1.2069: (884.66, 277.59, 168.97, 150.86)
    // Rounded outward like the screen: the right edge 884.66 + 168.97 = 1053.63 becomes 1054.
    EXPECT_EQ(a.x, 884);
    EXPECT_EQ(a.y, 277);
    EXPECT_EQ(a.x + a.w, 1054);
    EXPECT_EQ(a.y + a.h, 429);
    // 7 × 24 + 40 + 260 = 468.
    EXPECT_DOUBLE_EQ(faceAnimationMs(24, 40, 260), 468.0);
}

TEST(EditorLayout, EventAgesAreClampedToAQuarterSecond)
{
    EXPECT_DOUBLE_EQ(eventAgeSeconds(10400, 10000), 0.25);
    EXPECT_DOUBLE_EQ(eventAgeSeconds(10100, 10000), 0.1);
    EXPECT_DOUBLE_EQ(eventAgeSeconds(10000, 10050), 0.0); // stamped in the future
}

TEST(EmbeddedResourceNames, HashIsTheSignedByteStringHash)
{
    EXPECT_EQ(resourceNameHash("mask_2x_png"), 0xF899C9A3u);
    EXPECT_EQ(resourceNameHash("glass_2x_png"), 0xBB380713u);
    EXPECT_EQ(resourceNameHash(""), 0u);
    EXPECT_EQ(resourceNameHash(nullptr), 0u);
    // A byte above 127 counts as negative: "\xe9" is −23.
    EXPECT_EQ(resourceNameHash("\xe9"), static_cast<std::uint32_t>(-23));
}

TEST(EditorSettingsValues, SchemeIndexIsClamped)
{
    EXPECT_EQ(clampSchemeIndex(14), 11);
    EXPECT_EQ(clampSchemeIndex(-3), 0);
    EXPECT_EQ(clampSchemeIndex(5), 5);
}
