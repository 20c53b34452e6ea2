// The screen chrome's dots for this machine (every face option on, type names padded to the six
// letters of "OCTAVE", an undo history, the pause control): header, page, status line and footer
// items with their levels, the afterglow, power-off dimming, the glitch effects, the field's
// place in the frame, and that a frame allocates nothing once the first has run.
#include "MachineFrameState.h"
#include "RasterText.h"

#include "screen/FieldScene.h"
#include "screen/RasterEffects.h"
#include "screen/ScreenChrome.h"
#include "screen/ScreenIcons.h"
#include "screen/ScreenRaster.h"
#include "screen/ScreenState.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using vantle::ScreenRaster;
using vantle::ScreenState;
using namespace rastertext;
using screentest::machineState;

namespace {

// Levels are floats that go through several multiplications, so most expectations compare within
// this absolute distance. Darkness and copied values are compared exactly instead.
constexpr float kTol = 1e-4f;
// Bound by reference, so its address is that of the scheme object itself; the frame tests compare
// that address with the pointer the field received.
const vantle::ScreenScheme& kAmber = vantle::screenScheme(0);

// Chrome text on this machine goes through the halo, which lifts a text dot of level v to
// min(1.4·v, 1.45); the expected levels below are written that way.
constexpr float haloed(float v)
{
    // The cap takes over just above v = 1.035. So 0.7 becomes 0.98 and 1.0 becomes 1.4, while the
    // active scene item's 1.25 would be 1.75 and stops at 1.45.
    return v * 1.4f < 1.45f ? v * 1.4f : 1.45f;
}

// Draws one frame of the state into a raster of its own, so no afterglow from an earlier frame can
// reach the result. No field scene is attached, which leaves the field rows to the chrome alone.
// Tests that need a field or a second frame build their raster by hand.
std::unique_ptr<ScreenRaster> render(const ScreenState& state)
{
    auto r = std::make_unique<ScreenRaster>();
    vantle::drawScreenChrome(*r, state, kAmber);
    return r;
}

// The font choices that textAt hands on to its reference drawing. The order of the members
// matters, because the tests fill them by position: { true, true, false } is the segment font in
// wide cells, as page titles use, and {} is the plain font.
struct Style
{
    // Goes to the raster's segmentFont switch, while the other two are arguments of drawText.
    bool segment = false;
    bool wide = false;
    bool small = false;
};

constexpr Style kSegment { true, false, false };
constexpr Style kSmall { false, false, true };

// The cells of text drawn at (x, y): every dot that drawText alone lights is at level, every
// other dot of the cells is dark.
::testing::AssertionResult textAt(const ScreenRaster& r, std::string_view text, int x, int y, float level, Style style)
{
    // The expected dots come from drawText itself on an empty raster, so the check covers
    // position, font and level but not the shapes of the letters.
    auto ref = std::make_unique<ScreenRaster>();
    ref->segmentFont = style.segment;
    // The returned width sets how many columns are compared, so the box follows the text and font
    // and no caller has to state it.
    const int width = ref->drawText(text, x, y, 1.0f, style.wide, style.small);
    const int height = style.small ? 5 : 7;
    for (int yy = y; yy < y + height; ++yy)
        for (int xx = x; xx < x + width; ++xx)
        {
            const bool glyph = ref->levelAt(xx, yy) > 0.0f;
            const float v = r.levelAt(xx, yy);
            // Both directions matter: a missing or wrongly lit glyph dot fails, and so does a
            // stray lit dot between the strokes. That second half is what catches text drawn in
            // the wrong font or over something else.
            if (glyph ? std::fabs(v - level) > kTol : v > kTol)
                return ::testing::AssertionFailure()
                       << '"' << text << "\" at (" << x << ", " << y << "): dot (" << xx << ", " << yy << ") is " << v
                       << ", expected " << (glyph ? level : 0.0f) << "\nchrome:\n"
                       << region(r, x, y, x + width - 1, y + height - 1) << "\nexpected dots:\n"
                       << region(*ref, x, y, x + width - 1, y + height - 1);
        }
    return ::testing::AssertionSuccess();
}

// Every dot a reference plot lights is at level in r, and no other dot of the box is lit.
template <typename Plot>
::testing::AssertionResult iconAt(const ScreenRaster& r, int x0, int y0, int x1, int y1, float level, Plot plot)
{
    // The reference is plotted at full strength and serves only as a lit or dark mask; the level
    // to expect comes from the argument. Reference dots that fall outside the box are not looked
    // at, so the box has to enclose the whole icon.
    auto ref = std::make_unique<ScreenRaster>();
    plot(*ref);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
        {
            const bool lit = ref->levelAt(x, y) > 0.0f;
            const float v = r.levelAt(x, y);
            if (lit ? std::fabs(v - level) > kTol : v > kTol)
                return ::testing::AssertionFailure() << "dot (" << x << ", " << y << ") is " << v << "\nchrome:\n"
                                                     << region(r, x0, y0, x1, y1) << "\nexpected dots:\n"
                                                     << region(*ref, x0, y0, x1, y1);
        }
    return ::testing::AssertionSuccess();
}

// The highest level in a box.
float peak(const ScreenRaster& r, int x0, int y0, int x1, int y1)
{
    // Starting at 0 means the result is never negative, so a sum of peaks is 0 only when each box
    // is dark. A box with x1 below x0 also gives 0.
    float m = 0.0f;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            m = std::max(m, r.levelAt(x, y));
    return m;
}

// Many distinct levels over the whole raster, for the glitch effects to move around.
void fillPattern(ScreenRaster& r)
{
    // 37 and 101 share no factor, so the level runs through all 101 values from 0 to 1 before it
    // repeats: 0, 0.37, 0.74, 0.10 and so on. Neighbouring dots always differ, so moving dots
    // sideways shows up in a comparison.
    for (int i = 0; i < ScreenRaster::kDots; ++i)
        r.levels[static_cast<std::size_t>(i)] = static_cast<float>((i * 37) % 101) / 100.0f;
}

bool sameLevels(const ScreenRaster& a, const ScreenRaster& b)
{
    // Exact comparison is right here because both rasters start from the same pattern and are
    // meant to go through the same arithmetic. Colours are not compared.
    for (int i = 0; i < ScreenRaster::kDots; ++i)
        if (a.levels[static_cast<std::size_t>(i)] != b.levels[static_cast<std::size_t>(i)])
            return false;
    return true;
}

// A field drawing for the tests: runs body and records what the chrome handed it.
class FakeField : public rsface::FieldScene
{
public:
    // May stay empty, in which case the field draws nothing and only the calls are recorded.
    std::function<void(ScreenRaster&)> body;
    // The clip rows start at -1, which is no row of the raster, so a field that was never rendered
    // cannot pass for one with the right clip.
    int calls = 0, clipTop = -1, clipBottom = -1;
    const vantle::ScreenScheme* scheme = nullptr;

    void render(ScreenRaster& raster, const ScreenState&, const vantle::ScreenScheme& s) override
    {
        ++calls;
        // The clip is read during the call because the chrome sets it just for the field and opens
        // it again afterwards; a test that looked at the raster later would see the full height.
        clipTop = raster.clipTop;
        clipBottom = raster.clipBottom;
        // Keeps the address, not a copy, so a test can tell whether the chrome passed on the very
        // scheme it was given.
        scheme = &s;
        if (body)
            body(raster);
    }
    void reset() override {}
};

} // namespace

TEST(ScreenChromeHeader, MissionTypeBoxGearAndRuleOfThisMachine)
{
    // The positions hang on L, the letters reserved for the type name. The type box starts at 192
    // - 6·L, which is 156 for L = 6, 132 for L = 10 and 168 for L = 4; its right edge stays at
    // 242.
    const auto r = render(machineState());
    // L = 6 and no scene items: the mission fits 10 characters; MIDNIGHT OIL is cut back to a word.
    EXPECT_TRUE(textAt(*r, "<", 14, 5, haloed(0.7f), kSegment));
    EXPECT_TRUE(textAt(*r, "MISSION:", 26, 6, haloed(0.7f), kSmall));
    EXPECT_TRUE(textAt(*r, "MIDNIGHT", 62, 5, haloed(0.85f), kSegment));
    // The ninth and tenth cells start at 62 + 6·8 = 110. Ten letters would have fitted as
    // "MIDNIGHT O", so this shows the cut going back to the space.
    EXPECT_EQ(peak(*r, 110, 3, 126, 14), 0.0f) << "nothing of the cut-off word";
    // The arrow stands after the room for the mission, not after the letters drawn: 62 + 6·10 + 5
    // = 127. It therefore stays put when a shorter title is shown.
    EXPECT_TRUE(textAt(*r, ">", 127, 5, haloed(0.7f), kSegment));
    EXPECT_TRUE(iconAt(*r, 132, 3, 155, 14, 0.25f, [](ScreenRaster& ref) { vantle::plotGearIcon(ref, 141, 5, 1.0f); }));

    // The type box spans 156..242, rows 3..14, with its arrows and the name centred in six cells.
    for (int x = 156; x <= 242; ++x)
    {
        EXPECT_NEAR(r->levelAt(x, 3), 0.6f, kTol) << x;
        EXPECT_NEAR(r->levelAt(x, 14), 0.6f, kTol) << x;
    }
    for (int y = 3; y <= 14; ++y)
    {
        EXPECT_NEAR(r->levelAt(156, y), 0.6f, kTol) << y;
        EXPECT_NEAR(r->levelAt(242, y), 0.6f, kTol) << y;
        EXPECT_EQ(r->levelAt(155, y), 0.0f) << y;
        EXPECT_EQ(r->levelAt(243, y), 0.0f) << y;
    }
    EXPECT_TRUE(textAt(*r, "<", 160, 5, haloed(0.75f), kSegment));
    EXPECT_TRUE(textAt(*r, "TYPE", 172, 6, haloed(0.6f), kSmall));
    // The six cells start at 192. Four letters leave two cells over, one on each side, which puts
    // the W at 198.
    EXPECT_TRUE(textAt(*r, "WARM", 198, 5, haloed(0.7f), kSegment)); // the name rests at 0.7 with the effect
    EXPECT_TRUE(textAt(*r, ">", 233, 5, haloed(0.75f), kSegment));

    for (int x = 14; x <= 242; ++x)
        EXPECT_NEAR(r->levelAt(x, 18), 0.4f, kTol) << x;
    EXPECT_EQ(r->levelAt(13, 18), 0.0f);
    EXPECT_EQ(r->levelAt(243, 18), 0.0f);
}

// Each code lights one item to 1.0. The type box goes from 0.6 to 0.9 only for the codes of items
// inside it, 5, 8 and 9; the mission's codes leave it at rest.
TEST(ScreenChromeHeader, HoveredItemsLightUp)
{
    struct Case { int code; const char* text; int x, y; Style style; float box; };
    const Case cases[] {
        { 1, "<", 14, 5, kSegment, 0.6f },       { 2, "MIDNIGHT", 62, 5, kSegment, 0.6f },
        { 3, ">", 127, 5, kSegment, 0.6f },      { 5, "TYPE", 172, 6, kSmall, 0.9f },
        { 8, "<", 160, 5, kSegment, 0.9f },      { 9, ">", 233, 5, kSegment, 0.9f },
    };
    for (const Case& c : cases)
    {
        ScreenState s = machineState();
        s.hoverHeaderCode = c.code;
        const auto r = render(s);
        EXPECT_TRUE(textAt(*r, c.text, c.x, c.y, haloed(1.0f), c.style)) << "hover code " << c.code;
        // Column 200 of row 3 lies on the top edge of the box, clear of any text.
        EXPECT_NEAR(r->levelAt(200, 3), c.box, kTol) << "type box for hover code " << c.code;
    }
}

TEST(ScreenChromeHeader, UnnamedMissionAndLongTypeName)
{
    ScreenState s = machineState();
    s.missionTitle = "NEW";
    s.missionUnnamed = true;
    s.typeName = "ABCDEFGHIJ"; // L = 10: the box moves left, the mission keeps 9 characters
    s.settingsInHeader = false; // the gear would stand on the mission's ">" at this length
    s.settingsInFooter = true;
    const auto r = render(s);
    EXPECT_TRUE(textAt(*r, "<", 14, 5, haloed(0.55f), kSegment));
    EXPECT_TRUE(textAt(*r, "MISSION:", 26, 6, haloed(0.55f), kSmall));
    EXPECT_TRUE(textAt(*r, "NEW", 62, 5, haloed(0.6f), kSegment));
    // Nine characters of room put the arrow at 62 + 6·9 + 5 = 121.
    EXPECT_TRUE(textAt(*r, ">", 121, 5, haloed(0.55f), kSegment));
    // The left edge at 192 - 6·10 = 132, with the column before it dark.
    EXPECT_NEAR(r->levelAt(132, 8), 0.6f, kTol) << "the type box's left edge";
    EXPECT_EQ(r->levelAt(131, 8), 0.0f);
    EXPECT_TRUE(textAt(*r, "<", 136, 5, haloed(0.75f), kSegment));
    EXPECT_TRUE(textAt(*r, "ABCDEFGHIJ", 168, 5, haloed(0.7f), kSegment));
}

TEST(ScreenChromeHeader, SceneItemsStandRightToLeftBeforeTheTypeBox)
{
    ScreenState s = machineState();
    s.settingsInHeader = false; // the gear goes to the footer, out of the items' way
    s.settingsInFooter = true;
    s.sceneItems = { { "AB", true, 0 }, { "", false, 2 }, { "CD", false, 0 } };
    s.hoverHeaderCode = 18; // the third item
    const auto r = render(s);

    // Widths 15, 11 and 15 ending at 152, 3 apart: items at 105, 123 and 137. They take 51 dots,
    // which leaves the mission 5 characters.
    EXPECT_TRUE(textAt(*r, "MIDNI", 62, 5, haloed(0.85f), kSegment));
    // Five characters of room: 62 + 6·5 + 5 = 97, which ends before the first item's edge at 105.
    EXPECT_TRUE(textAt(*r, ">", 97, 5, haloed(0.7f), kSegment));
    const auto box = [&](int left, int right, float level) {
        for (int x = left; x <= right; ++x)
        {
            EXPECT_NEAR(r->levelAt(x, 3), level, kTol) << x;
            EXPECT_NEAR(r->levelAt(x, 14), level, kTol) << x;
        }
        EXPECT_NEAR(r->levelAt(left, 9), level, kTol);
        EXPECT_NEAR(r->levelAt(right, 9), level, kTol);
        // The dark columns on both sides pin the exact width of the box and show that the gap to
        // the next item is kept.
        EXPECT_EQ(r->levelAt(left - 1, 9), 0.0f);
        EXPECT_EQ(r->levelAt(right + 1, 9), 0.0f);
    };
    box(105, 119, 0.95f); // active
    EXPECT_TRUE(textAt(*r, "AB", 107, 5, haloed(1.25f), kSegment));
    // The compared area takes in a column or two beyond the item on either side, so an outline
    // drawn down its sides would fail as well. The icon stands one dot in from the item's left
    // edge at 123.
    EXPECT_TRUE(iconAt(*r, 122, 4, 135, 13, 0.2f, [](ScreenRaster& ref) { vantle::plotSceneItemIcon(ref, 2, 124, 1.0f); }));
    box(137, 151, 0.55f); // hovered
    EXPECT_TRUE(textAt(*r, "CD", 139, 5, haloed(0.8f), kSegment));
    EXPECT_TRUE(iconAt(*r, 230, 170, 245, 180, 0.25f, [](ScreenRaster& ref) { vantle::plotGearIcon(ref, 235, 171, 1.0f); }));
}

TEST(ScreenChromeHeader, TypeNameFadesAfterATypeChange)
{
    struct Case { bool effect; double age; float level; };
    // The name holds 0.95 up to at least 0.69 s and is back at 0.7 by 1.1 s. At 0.9 s it is
    // halfway, (0.95 + 0.7) / 2 = 0.825. A negative age means no recent change and gives the
    // resting level. With the effect off the age has no influence.
    const Case cases[] {
        { true, -1.0, 0.7f }, { true, 0.3, 0.95f }, { true, 0.69, 0.95f }, { true, 0.9, 0.825f },
        { true, 1.1, 0.7f },  { true, 1.9, 0.7f },  { false, 0.3, 1.0f },  { false, -1.0, 1.0f },
    };
    for (const Case& c : cases)
    {
        ScreenState s = machineState();
        s.typeChangeEffect = c.effect;
        s.typeChangeAge = c.age;
        const auto r = render(s);
        EXPECT_TRUE(textAt(*r, "WARM", 198, 5, haloed(c.level), kSegment)) << "effect " << c.effect << ", age " << c.age;
    }
}

TEST(ScreenChromeStatusLine, CutToWhatFitsBesideTheFooterItems)
{
    struct Case { bool pause, undo, gearInFooter; int chars; };
    const Case cases[] {
        { true, true, false, 31 }, // this machine
        { false, true, false, 34 }, { true, true, true, 29 },  { true, false, false, 35 },
        { false, false, false, 38 }, { false, false, true, 36 }, { true, false, true, 33 },
    };
    for (const Case& c : cases)
    {
        ScreenState s = machineState();
        s.pauseControl = c.pause;
        s.undoAvailable = c.undo;
        s.settingsInFooter = c.gearInFooter;
        s.settingsInHeader = !c.gearInFooter;
        // One unbroken word, longer than the largest room of 38, so the cut falls on the character
        // count and cannot step back to a space.
        s.statusText = std::string(40, 'H');
        const auto r = render(s);
        const int x = c.pause ? 29 : 14;
        // The last column to scan, just short of whatever stands first on the right: the undo
        // arrow at 211 or 224, the gear at 235, or the raster's edge.
        const int limit = c.undo ? (c.gearInFooter ? 210 : 223) : (c.gearInFooter ? 234 : 255);
        int last = -1;
        for (int xx = x; xx <= limit; ++xx)
            if (peak(*r, xx, 172, xx, 178) > 0.0f)
                last = xx;
        // Cells are 6 dots apart and the right stroke of an H is 4 dots into its cell. With 31
        // characters from column 29 the last lit column is 29 + 6·30 + 4 = 213.
        EXPECT_EQ(last, x + 6 * (c.chars - 1) + 4)
            << "pause " << c.pause << ", undo " << c.undo << ", gear in footer " << c.gearInFooter;
        EXPECT_TRUE(textAt(*r, std::string(static_cast<std::size_t>(c.chars), 'H'), x, 172, haloed(0.7f), kSegment));
    }

    struct Level { bool bright, dim; float level; };
    // The last case sets both flags: bright wins over dim.
    for (const Level& c : { Level { false, false, 0.7f }, Level { true, false, 0.9f }, Level { false, true, 0.45f },
                            Level { true, true, 0.9f } })
    {
        ScreenState s = machineState();
        s.statusText = "FOLLOW ON";
        s.statusBright = c.bright;
        s.statusDim = c.dim;
        const auto r = render(s);
        EXPECT_TRUE(textAt(*r, "FOLLOW ON", 29, 172, haloed(c.level), kSegment)) << c.bright << c.dim;
    }
}

TEST(ScreenChromeFooter, UndoAndRedoLevels)
{
    struct Case { int pressed, hover; bool canUndo, canRedo; float undo, redo; };
    // Code 3 is undo and code 4 is redo, and each arrow gets its level on its own. For one arrow
    // the order is: unavailable, then pressed, then hovered, then idle. The unavailable level is
    // 35 % of the idle one, 0.28·0.35 = 0.098.
    const Case cases[] {
        { 0, 0, true, true, 0.28f, 0.28f },   // idle
        { 0, 3, true, true, 0.5f, 0.28f },    // hovered
        { 0, 4, true, true, 0.28f, 0.5f },
        { 3, 0, true, true, 0.95f, 0.28f },   // pressed, the pointer gone
        { 3, 4, true, true, 0.95f, 0.5f },
        { 4, 4, true, true, 0.28f, 0.95f },
        { 3, 3, false, true, 0.098f, 0.28f }, // nothing to undo wins over the press
        { 4, 4, true, false, 0.28f, 0.098f },
    };
    for (const Case& c : cases)
    {
        ScreenState s = machineState();
        s.pressedChromeCode = c.pressed;
        s.hoverChromeCode = c.hover;
        s.canUndo = c.canUndo;
        s.canRedo = c.canRedo;
        const auto r = render(s);
        // Icons do not go through the halo, so the level is compared as it is, without haloed().
        EXPECT_TRUE(iconAt(*r, 222, 170, 231, 178, c.undo, [](ScreenRaster& ref) { vantle::plotIcon(ref, 224, 1.0f, false); }))
            << "undo, case pressed " << c.pressed << " hover " << c.hover;
        EXPECT_TRUE(iconAt(*r, 233, 170, 243, 178, c.redo, [](ScreenRaster& ref) { vantle::plotIcon(ref, 235, 1.0f, true); }))
            << "redo, case pressed " << c.pressed << " hover " << c.hover;
    }

    ScreenState s = machineState();
    s.settingsInHeader = false;
    s.settingsInFooter = true;
    auto r = render(s);
    // Both arrows go into one reference, so the gap between them is checked for stray dots too.
    // They move 13 columns left, from 224 and 235 to 211 and 222, and keep their spacing of 11.
    EXPECT_TRUE(iconAt(*r, 209, 170, 229, 178, 0.28f, [](ScreenRaster& ref) {
        vantle::plotIcon(ref, 211, 1.0f, false);
        vantle::plotIcon(ref, 222, 1.0f, true);
    })) << "with the gear in the footer the arrows move left";
    s.undoAvailable = false;
    r = render(s);
    // The box ends at column 234, just before the gear, which is still in the footer here.
    EXPECT_EQ(peak(*r, 200, 171, 234, 183), 0.0f) << "no undo history, no arrows";
}

TEST(ScreenChromeFooter, PauseAndPlaySigns)
{
    struct Case { bool paused; int hover; std::vector<std::string> dots; };
    const std::vector<std::string> pause5(8, "55..55");
    // The digits are tenths rounded down, so '2' stands for the idle 0.28 and '5' for the hovered
    // 0.5. This table pins the shapes and only the rough level; the exact 0.28 of the pause sign
    // is checked in the power-off test.
    const Case cases[] {
        { false, 0, { "22..22", "22..22", "22..22", "22..22", "22..22", "22..22", "22..22", "22..22" } },
        { false, 2, pause5 },
        { true, 0, { "3.....", "33....", "3333..", "33333.", "33333.", "3333..", "33....", "3....." } },
        { true, 2, { "5.....", "55....", "5555..", "55555.", "55555.", "5555..", "55....", "5....." } },
    };
    for (const Case& c : cases)
    {
        ScreenState s = machineState();
        s.motionPaused = c.paused;
        s.hoverChromeCode = c.hover;
        const auto r = render(s);
        EXPECT_EQ(region(*r, 15, 171, 20, 178), lines(c.dots)) << "paused " << c.paused << ", hover " << c.hover;
        // Blank margins on both sides, since region() prints only the six columns of the sign
        // itself.
        EXPECT_EQ(peak(*r, 12, 169, 14, 181) + peak(*r, 21, 169, 23, 181), 0.0f);
    }
    ScreenState s = machineState();
    s.pauseControl = false;
    // Without the sign the status line starts at column 14, inside this box, so the expectation
    // also relies on machineState() putting no status text there.
    EXPECT_EQ(peak(*render(s), 12, 169, 23, 181), 0.0f) << "no motion controls, no sign";
}

TEST(ScreenChromePage, ListTitleRowsDividerAndScrollBar)
{
    ScreenState s = machineState();
    // An alias into s, so the later changes through page are seen by the next render(s).
    vantle::ScreenPage& page = s.page;
    page.isOpen = true;
    page.title = "TYPE SELECT";
    page.rows = { "- TUBE & TAPE -", "WARM   SMOOTH VALVE", "TAPE   SOFT SATURATION", "- FUZZ -",
                  "FUZZ   WOOLLY", "FEEDBACK SCREAM WITH A LONG TAIL THAT RINGS", "OCTAVE UP", "R7", "R8", "R9",
                  "R10", "R11", "LAST SHOWN", "OFF SCREEN" };
    page.scrollRow = 2; // rows 2..12 on screen
    page.currentRow = 4;
    // One flag per row, with the same index as rows; a set flag asks for a divider below that row.
    page.dividerAfter.assign(page.rows.size(), 0);
    page.dividerAfter[4] = 1;  // row 5 is on screen too: drawn
    page.dividerAfter[12] = 1; // row 13 is not: left out
    const auto r = render(s);

    // Wide cells are 7 dots, and the title is centred on column 128: 11 letters take 77 dots, and
    // half of that, rounded down, is 38, so it starts at 90.
    EXPECT_TRUE(textAt(*r, "TYPE SELECT", 90, 23, haloed(1.0f), { true, true, false }));
    for (int x = 13; x <= 243; ++x)
        EXPECT_NEAR(r->levelAt(x, 32), (x >= 14 && x <= 242 && x % 2 == 0) ? 0.45f : 0.0f, kTol) << x;

    // Rows are 11 dots apart and the first one shown stands at 36, so row i is at 36 + 11·(i -
    // scrollRow): row 4 at 58, row 12 at 146.
    EXPECT_TRUE(textAt(*r, "TAPE   SOFT SATURATION", 26, 36, haloed(0.9f), kSegment));
    EXPECT_TRUE(textAt(*r, "- FUZZ -", 26, 47, haloed(0.4f), kSegment)) << "a heading is dim";
    EXPECT_TRUE(textAt(*r, "*", 17, 58, haloed(1.0f), kSegment)) << "the current row";
    EXPECT_TRUE(textAt(*r, "FUZZ   WOOLLY", 26, 58, haloed(0.9f), kSegment));
    EXPECT_TRUE(textAt(*r, "FEEDBACK SCREAM WITH A LONG TAIL", 26, 69, haloed(0.9f), kSegment)) << "cut at 33, at a word";
    // The text kept is 32 characters long and ends at 26 + 6·32 = 218, so from there on the row
    // must be dark.
    EXPECT_EQ(peak(*r, 218, 69, 240, 75), 0.0f);
    EXPECT_TRUE(textAt(*r, "LAST SHOWN", 26, 146, haloed(0.9f), kSegment));
    EXPECT_EQ(peak(*r, 0, 155, 244, 168), 0.0f) << "the row after the last visible one is not drawn";

    // The divider lies 8 dots below the top of its row, 58 + 8 = 66, between the text of row 4 and
    // that of row 5 at 69. The one after row 12 would be at 154.
    for (int x = 13; x <= 243; ++x)
        EXPECT_NEAR(r->levelAt(x, 66), (x >= 14 && x <= 242 && x % 2 == 0) ? 0.45f : 0.0f, kTol) << "divider " << x;
    EXPECT_EQ(peak(*r, 0, 154, 244, 154), 0.0f) << "no divider under the last visible row";

    // 14 rows from row 2: the thumb covers rows 52..145 of the track 35..154.
    for (int y = 33; y <= 156; ++y)
    {
        const bool thumb = y >= 52 && y <= 145;
        const bool track = y >= 35 && y <= 154 && (y - 35) % 2 == 0;
        // The thumb is 94 dots long, the 120 of the track times 11 shown rows out of 14, rounded
        // down. The track is dotted and one column wide, while the thumb is solid and fills both
        // columns.
        EXPECT_NEAR(r->levelAt(245, y), thumb ? 0.75f : (track ? 0.22f : 0.0f), kTol) << y;
        EXPECT_NEAR(r->levelAt(246, y), thumb ? 0.75f : 0.0f, kTol) << y;
    }

    page.rows.resize(11);
    page.scrollRow = 0;
    // Eleven is exactly the number of rows that fit, so this is the largest list without a bar.
    EXPECT_EQ(peak(*render(s), 245, 21, 246, 168), 0.0f) << "11 rows need no scroll bar";
}

TEST(ScreenChromePage, HighlightedRowIsABarWithItsTextCutOut)
{
    ScreenState s = machineState();
    s.page.isOpen = true;
    s.page.title = "TYPE SELECT";
    s.page.rows = { "- HEADING -", "EDGE   TUBE", "WARM" };
    s.page.selectedRow = 1;
    s.page.currentRow = 1;

    // Row 1 at y 47: a bar over rows 45..55. The text is cut out in the plain 5 × 7 font even with
    // the segment font on; the "*" is also written into the raster itself, so the halo brings it
    // back bright with a dark rim.
    auto plain = std::make_unique<ScreenRaster>();
    plain->drawText("EDGE   TUBE", 26, 47, 1.0f, false, false);
    auto star = std::make_unique<ScreenRaster>();
    star->drawText("*", 17, 47, 1.0f, false, false);
    // True for a dot of the star or one of its eight neighbours, which is the area the halo can
    // darken.
    const auto nearStar = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (star->levelAt(x + dx, y + dy) > 0.0f)
                    return true;
        return false;
    };
    for (const bool halo : { true, false })
    {
        s.haloText = halo;
        const auto r = render(s);
        for (int y = 45; y <= 55; ++y)
            for (int x = 14; x <= 242; ++x)
            {
                // The order of the tests matters. Dots of the row's text come first, then the
                // star's own dots, and only then the rim, because a star dot also counts as near
                // the star. Without the halo the star is simply cut out like the rest of the text.
                float expected = 0.78f;
                if (plain->levelAt(x, y) > 0.0f)
                    expected = 0.42f;
                else if (star->levelAt(x, y) > 0.0f)
                    expected = halo ? haloed(1.0f) : 0.42f;
                else if (halo && nearStar(x, y))
                    expected = 0.78f * 0.55f;
                // Stops the test at the first wrong dot; otherwise a shifted bar could report up
                // to 2519 failures, each with its picture.
                ASSERT_NEAR(r->levelAt(x, y), expected, kTol)
                    << "halo " << halo << ", dot (" << x << ", " << y << ")\n" << region(*r, 14, 45, 100, 55);
            }
        EXPECT_EQ(r->levelAt(13, 50) + r->levelAt(243, 50) + peak(*r, 14, 44, 242, 44) + peak(*r, 14, 56, 242, 56), 0.0f);
    }

    s.haloText = true;
    s.page.selectedRow = 0; // a heading is never highlighted
    const auto r = render(s);
    // A bar for row 0 would begin two dots above the text at 36, so rows 34 and 35 would light up.
    EXPECT_EQ(peak(*r, 14, 34, 242, 35), 0.0f);
    EXPECT_TRUE(textAt(*r, "- HEADING -", 26, 36, haloed(0.4f), kSegment));
}

TEST(ScreenChromePage, NameEntryShowsTheTailAndABlinkingCaret)
{
    ScreenState s = machineState();
    s.page.isOpen = true;
    s.page.title = "SAVE MISSION";
    s.page.textEntry = true;
    s.page.typedName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCD"; // 40: the last 29 show

    struct Case { double now; bool caret; };
    // The two middle times pin the moment the caret goes out to within a millisecond, at 0.55 s
    // into the second.
    for (const Case& c : { Case { 10.0, true }, Case { 10.549, true }, Case { 10.55, false }, Case { 10.99, false } })
    {
        s.now = c.now;
        const auto r = render(s);
        EXPECT_TRUE(textAt(*r, "SAVE MISSION", 86, 23, haloed(1.0f), { true, true, false }));
        EXPECT_TRUE(textAt(*r, "NAME:", 18, 46, haloed(0.55f), kSegment));
        // Of 40 characters the first 11 are dropped, so the text starts with L. The space in the
        // second string keeps the caret's cell among the compared dots, which proves that it is
        // dark and not merely unchecked.
        EXPECT_TRUE(textAt(*r, c.caret ? "LMNOPQRSTUVWXYZ0123456789ABCD_" : "LMNOPQRSTUVWXYZ0123456789ABCD ", 54, 46,
                           haloed(1.0f), kSegment))
            << "at " << c.now;
        for (int x = 51; x <= 239; ++x)
            EXPECT_NEAR(r->levelAt(x, 55), (x >= 52 && x <= 238) ? 0.4f : 0.0f, kTol) << x;
        EXPECT_TRUE(textAt(*r, "ENTER: SAVE  ESC: BACK", 62, 70, haloed(0.5f), kSegment));
    }

    s.now = 10.0;
    // 26 letters and 3 digits: the longest name that loses nothing.
    s.page.typedName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012"; // 29 show whole
    EXPECT_TRUE(textAt(*render(s), "ABCDEFGHIJKLMNOPQRSTUVWXYZ012_", 54, 46, haloed(1.0f), kSegment));
}

TEST(ScreenChromeFrame, FieldIsRenderedInItsRowsWithTheGivenScheme)
{
    FakeField field;
    field.body = [](ScreenRaster& r) {
        r.plot(100, 100, 1.0f);
        r.plot(100, 20, 1.0f);  // above the field rows: dropped
        r.plot(100, 169, 1.0f); // below: dropped
    };
    ScreenState s = machineState();
    auto r = std::make_unique<ScreenRaster>();
    r->fieldScene = &field;
    vantle::drawScreenChrome(*r, s, kAmber);
    EXPECT_EQ(field.calls, 1);
    EXPECT_EQ(field.clipTop, 21);
    EXPECT_EQ(field.clipBottom, 168);
    EXPECT_EQ(field.scheme, &kAmber);
    // The clip has to be open again after the field, or the footer below row 168 would be cut off.
    EXPECT_EQ(r->clipTop, 0);
    EXPECT_EQ(r->clipBottom, 183);
    EXPECT_EQ(r->levelAt(100, 100), 1.0f);
    EXPECT_EQ(r->levelAt(100, 20) + r->levelAt(100, 169), 0.0f);
    // The field never touches (50, 50), so its colour is the one the clear left there. Each dot
    // has three floats in colours.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(r->colours[3 * at(50, 50) + static_cast<std::size_t>(c)], kAmber.phosphor[c]);

    // A strong stroke shakes the field; the header drawn after the shake stays where it is.
    r->shake = 3.0f;
    vantle::drawScreenChrome(*r, s, kAmber);
    // Only "less than 1" is asked, because the dot of the first frame may still glow here.
    EXPECT_LT(r->levelAt(100, 100), 1.0f) << "the field moved";
    for (int x = 14; x <= 242; ++x)
        ASSERT_NEAR(r->levelAt(x, 18), 0.4f, kTol) << x;

    // The field gets the scheme the chrome was given, and the chrome clears to its phosphor.
    const vantle::ScreenScheme& teal = vantle::screenScheme(2);
    vantle::drawScreenChrome(*r, s, teal);
    EXPECT_EQ(field.calls, 3);
    EXPECT_EQ(field.scheme, &teal);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(r->colours[3 * at(50, 50) + static_cast<std::size_t>(c)], teal.phosphor[c]);
}

TEST(ScreenChromeFrame, AfterglowDecaysWithTheFrameDelta)
{
    struct Case { double delta; float level; };
    // Each sixtieth of a second multiplies the level by 0.55, so two of them give 100·0.3025 =
    // 30.25.
    const Case cases[] {
        { 1.0 / 60.0, 55.0f }, { 1.0 / 30.0, 30.25f }, { 0.25, 0.012747950f }, { 0.5, 0.012747950f }, // 100 × 0.55^15, capped at 0.25 s
        { 0.0, 100.0f },       { -1.0, 100.0f },       { std::nan(""), 100.0f }, // no time, or no number: kept
    };
    const float red[3] { 1.0f, 0.0f, 0.0f };
    for (const Case& c : cases)
    {
        FakeField field;
        bool first = true;
        field.body = [&](ScreenRaster& r) {
            // Drawn in the first frame only, so the second shows pure afterglow. The start at 100
            // keeps even the longest decay, about 0.0127, above the 0.01 below which a dot goes
            // dark.
            if (first)
                r.plotColoured(100, 100, 100.0f, red); // levels are not clamped while drawing
            first = false;
        };
        auto r = std::make_unique<ScreenRaster>();
        r->fieldScene = &field;
        ScreenState s = machineState();
        vantle::drawScreenChrome(*r, s, kAmber);
        s.frameDelta = c.delta;
        vantle::drawScreenChrome(*r, s, kAmber);
        // The tolerance scales with the level, since kTol would be almost 1 % of the smallest
        // value.
        EXPECT_NEAR(r->levelAt(100, 100), c.level, c.level * 1e-5f) << "frame delta " << c.delta;
        EXPECT_EQ(r->colours[3 * at(100, 100)], 1.0f) << "a fading dot keeps its colour";
        EXPECT_EQ(r->colours[3 * at(100, 100) + 1], 0.0f);
    }

    // A dot whose afterglow falls below 0.01 goes dark: 1.0 after a quarter second.
    FakeField field;
    bool first = true;
    field.body = [&](ScreenRaster& r) {
        if (first)
            r.plot(100, 100, 1.0f);
        first = false;
    };
    auto r = std::make_unique<ScreenRaster>();
    r->fieldScene = &field;
    ScreenState s = machineState();
    vantle::drawScreenChrome(*r, s, kAmber);
    s.frameDelta = 0.25;
    vantle::drawScreenChrome(*r, s, kAmber);
    // 0.55^15 is about 0.00013, well below the limit, and the dot is set to exactly 0 instead of
    // fading on.
    EXPECT_EQ(r->levelAt(100, 100), 0.0f);
}

TEST(ScreenChromeFrame, PowerOffDimsFieldHeaderAndFooterButNotThePage)
{
    FakeField field;
    field.body = [](ScreenRaster& r) { r.plot(100, 100, 1.0f); };
    ScreenState s = machineState();
    s.bypassed = true;
    auto r = std::make_unique<ScreenRaster>();
    r->fieldScene = &field;
    vantle::drawScreenChrome(*r, s, kAmber);
    EXPECT_NEAR(r->levelAt(100, 100), 0.45f, kTol) << "field";
    EXPECT_NEAR(r->levelAt(100, 18), 0.4f * 0.45f, kTol) << "header rule";
    EXPECT_TRUE(textAt(*r, "<", 14, 5, haloed(0.7f) * 0.45f, kSegment)) << "header text, dimmed after its halo";
    EXPECT_NEAR(r->levelAt(15, 171), 0.28f * 0.45f, kTol) << "pause sign";

    s.page.isOpen = true;
    s.page.title = "SETUP";
    // Drawn into the same raster on purpose: neither the field's dot nor its afterglow from the
    // frame before may show through the page.
    vantle::drawScreenChrome(*r, s, kAmber);
    EXPECT_TRUE(textAt(*r, "SETUP", 111, 23, haloed(1.0f), { true, true, false })) << "page text at full strength";
    EXPECT_EQ(r->levelAt(100, 100), 0.0f) << "the page hides the field";
}

TEST(ScreenChromeEffects, BurstsFlickerTheirBoxesOnly)
{
    // The same pattern in two rasters: one through drawBursts, one through the glitch noise with
    // the boxes, lives and seeds the live bursts stand for.
    auto a = std::make_unique<ScreenRaster>();
    auto b = std::make_unique<ScreenRaster>();
    auto untouched = std::make_unique<ScreenRaster>();
    fillPattern(*a);
    fillPattern(*b);
    fillPattern(*untouched);

    ScreenState s;
    s.now = 5.0;
    s.frameCounter = 7;
    s.glitchBursts[0] = { 4.95, 100.4, 25.6 }; // near the top: rows from 21
    s.glitchBursts[2] = { 4.9, 60.0, 165.0 };  // near the bottom: rows up to 168
    s.glitchBursts[1] = { 5.2, 150.0, 90.0 };  // starts in the future
    s.glitchBursts[3] = { 4.76, 180.0, 90.0 }; // 0.24 s old: over
    vantle::drawBursts(*a, s);
    // A box reaches 14 columns and 9 rows from the rounded centre and is cut to the field rows.
    // Here 25.6 rounds to 26, so the top would be 17 and becomes 21. The seed is the start time in
    // milliseconds, 4950, combined with a constant.
    vantle::drawGlitchNoise(*b, 86, 114, 21, 35, s.now - 4.95, 0.24, 0.16, 4950u ^ 0xB00Du, 7);
    vantle::drawGlitchNoise(*b, 46, 74, 156, 169, s.now - 4.9, 0.24, 0.16, 4900u ^ 0xB00Du, 7);
    EXPECT_TRUE(sameLevels(*a, *b));
    // Without this check the comparison above would also pass if neither call changed a dot.
    EXPECT_FALSE(sameLevels(*a, *untouched)) << "the two live bursts did flicker";

    fillPattern(*a);
    vantle::drawBursts(*a, ScreenState {}); // the defaults lie far in the past
    EXPECT_TRUE(sameLevels(*a, *untouched));
}

TEST(ScreenChromeEffects, TypeChangeGlitchCoversTheTypeBoxJustAfterAChange)
{
    ScreenState s = machineState(); // L = 6: columns 153..245
    s.frameCounter = 12;
    s.typeChangeAge = 0.05;
    auto a = std::make_unique<ScreenRaster>();
    auto b = std::make_unique<ScreenRaster>();
    auto untouched = std::make_unique<ScreenRaster>();
    fillPattern(*a);
    fillPattern(*b);
    fillPattern(*untouched);
    vantle::drawTypeChangeGlitch(*a, s);
    // The columns are those of the type box, 156..242, widened by 3 on each side.
    vantle::drawGlitchNoise(*b, 153, 245, 3, 16, 0.05, 0.22, 0.15, 32343u, 12);
    EXPECT_TRUE(sameLevels(*a, *b));
    EXPECT_FALSE(sameLevels(*a, *untouched)) << "the glitch did run";

    struct Case { bool effect; double age; };
    // Effect off, no change yet, and an age equal to the effect's length of 0.22 s, which already
    // counts as over.
    for (const Case& c : { Case { false, 0.05 }, Case { true, -1.0 }, Case { true, 0.22 } })
    {
        s.typeChangeEffect = c.effect;
        s.typeChangeAge = c.age;
        // The pattern has to be laid again each time, because the glitch above has already changed
        // this raster.
        fillPattern(*a);
        vantle::drawTypeChangeGlitch(*a, s);
        EXPECT_TRUE(sameLevels(*a, *untouched)) << "effect " << c.effect << ", age " << c.age;
    }
}

TEST(ScreenChromeFrame, AFreshStateDrawsTheDefaultHeaderAndFooter)
{
    // Levels are compared without haloed() here, since the halo is one of the options that are
    // off.
    const auto r = render(ScreenState {});
    // No face options: plain 5 × 7 text without the halo; WARM is four letters, so the box starts at 168.
    EXPECT_TRUE(textAt(*r, "NEW", 62, 5, 0.6f, {}));
    EXPECT_TRUE(textAt(*r, "<", 14, 5, 0.55f, {}));
    EXPECT_TRUE(textAt(*r, "WARM", 204, 5, 1.0f, {}));
    EXPECT_NEAR(r->levelAt(168, 8), 0.6f, kTol);
    EXPECT_TRUE(iconAt(*r, 0, 169, 255, 183, 0.25f, [](ScreenRaster& ref) { vantle::plotGearIcon(ref, 235, 171, 1.0f); }))
        << "only the gear in the footer: no pause sign, arrows or status";
    EXPECT_EQ(peak(*r, 0, 19, 255, 168), 0.0f) << "nothing on the field";
}

TEST(ScreenChromeFrame, FramesAllocateNothingAfterTheFirst)
{
    ScreenState s = machineState();
    s.page.isOpen = true;
    s.page.title = "MISSION SELECT";
    for (int i = 0; i < 20; ++i)
        s.page.rows.push_back(i == 3 ? "- YOUR MISSIONS -" : "A MISSION NAME LONGER THAN THIRTY-THREE " + std::to_string(i));
    s.page.selectedRow = 5;
    s.page.currentRow = 5;
    s.page.scrollRow = 2;
    s.page.dividerAfter.assign(20, 1);
    // Longer than the room beside the footer items, so the frames also go through the cutting of
    // text, where a temporary string would be counted as an allocation.
    s.statusText = "ENTER: GO  ESC: BACK AND A LONG TAIL OF TEXT";
    s.sceneItems = { { "LONGER LABEL", true, 0 }, { "", false, 3 } };
    s.glitchBursts[0] = { 9.95, 100.0, 100.0 };
    s.typeChangeAge = 0.1;
    FakeField field;
    field.body = [](ScreenRaster& r) { r.fillDisk(120, 90, 6, 0.8f); };
    auto r = std::make_unique<ScreenRaster>();
    r->fieldScene = &field;
    // Set before counting begins: assigning a string of this length would itself allocate.
    s.page.typedName = "A TYPED NAME OF MORE THAN THIRTY CHARACTERS";
    vantle::drawScreenChrome(*r, s, kAmber); // the first frame builds the font tables

    testsupport::AllocationScope scope;
    for (int frame = 0; frame < 3; ++frame)
    {
        s.frameCounter = static_cast<std::uint32_t>(frame);
        // The middle frame switches to name entry and the last one back to the list, so both kinds
        // of page are drawn while allocations are counted.
        s.page.textEntry = frame == 1;
        // Set again before each frame, so that every counted frame starts with a shake.
        r->shake = 2.0f;
        vantle::drawScreenChrome(*r, s, kAmber);
    }
    EXPECT_EQ(scope.count(), 0);
}
