// The tutorial's anchor grammar over a described machine: every name of the table, the header
// geometry with scene items, the scene's answers taken unchanged (the field for none), the
// anchor shapes, and the names that give nothing.
#include "guide/TutorialAnchors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using vantle::AnchorMachine;
using vantle::AnchorRect;

// The values compared for one rectangle. Space 0 is the screen's dots and space 1 the face. The
// elliptic flag is left out, so tests that depend on it check it separately.
struct Expected
{
    int space;
    float x, y, w, h, margin;
};

void expectRects(const std::vector<AnchorRect>& got, const std::vector<Expected>& want, const std::string& name)
{
    // Rectangles are compared in order, so the order of the results is part of the check. A wrong
    // count leaves this helper before got[i] could run past the end; the calling test goes on.
    ASSERT_EQ(got.size(), want.size()) << name;
    for (std::size_t i = 0; i < want.size(); ++i)
    {
        SCOPED_TRACE(name + " #" + std::to_string(i));
        EXPECT_EQ(got[i].space, want[i].space);
        EXPECT_FLOAT_EQ(got[i].x, want[i].x);
        EXPECT_FLOAT_EQ(got[i].y, want[i].y);
        EXPECT_FLOAT_EQ(got[i].w, want[i].w);
        EXPECT_FLOAT_EQ(got[i].h, want[i].h);
        EXPECT_FLOAT_EQ(got[i].margin, want[i].margin);
    }
}

// This machine as the editor describes it: a type name of 5 shown, the gear in the header, a
// face layout without an eq button, a follow button and parameter, no header items.
AnchorMachine thisMachine()
{
    AnchorMachine m;
    m.typeNameLength = 5;
    m.settingsInHeader = true;
    m.hasFaceLayout = true;
    // A button without width counts as absent, although hasEqParameter is true: while there is a
    // face layout, the layout decides about eq.
    m.eqButtonArea = { 0, 0, 0, 0 };
    // part:follow returns this area as it stands, with margin -1.
    m.followButtonArea = { 797.5f, 263.75f, 40.0f, 42.5f };
    m.hasEqParameter = true;
    m.hasFollowParameter = true;
    return m;
}

TEST(TutorialAnchors, EveryNameOfTheGrammarOnThisMachine)
{
    // Where the table gives a sum: the type's width is 50 + 6 per character, so 5 characters give
    // 80, and the mission's is 64 + 6 × q, so q = 10 gives 124.
    const struct
    {
        const char* name;
        std::vector<Expected> rects;
    } cases[] {
        { "field", { { 0, 14, 21, 228, 147, 0 } } },
        { "part:pause", { { 0, 14, 171, 7, 8, -1 } } },
        { "part:power", { { 1, 794, 56, 47, 48, -1 } } },
        { "part:slider", { { 1, 766, 188, 102, 54, -1 } } },
        { "part:wheel", { { 1, 792, 338, 48, 106, -1 } } },
        { "part:out", { { 1, 786.45f, 445, 27.1f, 61, -1 } } },
        { "part:mix", { { 1, 821.45f, 445, 27.1f, 61, -1 } } },
        { "part:follow", { { 1, 797.5f, 263.75f, 40, 42.5f, -1 } } },
        { "part:eq", {} }, // the face layout's eq button has no width
        { "part:type", { { 0, 162, 3, 80, 11, 1 } } },          // x = 6 × (32 − 5)
        { "part:mission", { { 0, 11, 3, 124, 11, 1 } } },       // q = 88 / 6 = 14, clamped to 10
        { "part:settings", { { 0, 144, 5, 7, 7, 1 } } },        // k = 60, p = 60 + 22 / 2
        { "face:795,262,45,60", { { 1, 795, 262, 45, 60, -1 } } },
        { "face:772.5,-3,90,61", { { 1, 772.5f, -3, 90, 61, -1 } } },
        { "raster:10,20,30,40", { { 0, 10, 20, 30, 40, -1 } } },
        { "scene:attack", { { 0, 14, 21, 228, 147, 0 } } },     // no scene: the field
    };
    const AnchorMachine machine = thisMachine();
    for (const auto& c : cases)
        expectRects(vantle::resolveTutorialAnchor(c.name, machine), c.rects, c.name);
}

TEST(TutorialAnchors, NamesOutsideTheGrammarGiveNothing)
{
    const AnchorMachine machine = thisMachine();
    // The number lists take exactly four finite numbers, with no blank, empty field or trailing
    // comma. key:SYNC and icon:1 are well formed but find nothing, because this machine has no
    // header items. Only scene: names fall back to the field.
    for (const char* name : { "", "Field", "field ", "spot:1,2,3,4", "part:", "part:Type", "part:types", "part:type ",
                              "face:795,262,45", "face:795,262,45,60,1", "face:795,262,x,60", "face:795,,45,60",
                              "face:795,262,45,60,", "face: 795,262,45,60", "face:inf,262,45,60", "face:nan,1,2,3",
                              "raster:1,2,3", "raster:", "key:", "key:SYNC", "icon:1" })
        EXPECT_TRUE(vantle::resolveTutorialAnchor(name, machine).empty()) << '"' << name << '"';
}

TEST(TutorialAnchors, MachineVariantsMoveThePartsThatDependOnThem)
{
    AnchorMachine m = thisMachine();
    // The type name is anchored on the right: x = 6 × (32 − 12) = 120 and width 50 + 72 = 122 end
    // at 242, just as 162 + 80 did for 5 characters.
    m.typeNameLength = 12;
    expectRects(vantle::resolveTutorialAnchor("part:type", m), { { 0, 120, 3, 122, 11, 1 } }, "type, 12");
    // A longer type name leaves the mission less room: q = (118 − 6 × 12) / 6 = 7 in whole
    // numbers, so the width is 64 + 42 = 106.
    expectRects(vantle::resolveTutorialAnchor("part:mission", m), { { 0, 11, 3, 106, 11, 1 } }, "mission, 12"); // q = 7
    m.typeNameLength = 17; // q = 2, clamped up to 4
    expectRects(vantle::resolveTutorialAnchor("part:mission", m), { { 0, 11, 3, 88, 11, 1 } }, "mission, 17");

    // Start again from the plain machine. From here on the changes add up, so each check relies on
    // the lines before it.
    m = thisMachine();
    m.settingsInHeader = false;
    expectRects(vantle::resolveTutorialAnchor("part:settings", m), { { 0, 235, 171, 7, 7, -1 } }, "settings in footer");
    m.eqButtonArea = { 796, 255, 44, 64 };
    expectRects(vantle::resolveTutorialAnchor("part:eq", m), { { 1, 796, 255, 44, 64, -1 } }, "eq from layout");
    // Follow needs its parameter even though the layout still gives the button an area.
    m.hasFollowParameter = false;
    EXPECT_TRUE(vantle::resolveTutorialAnchor("part:follow", m).empty());

    m.hasFaceLayout = false; // without a face: the standard eq button when there is an eq parameter
    expectRects(vantle::resolveTutorialAnchor("part:eq", m), { { 1, 796, 255, 44, 64, -1 } }, "eq, no layout");
    // With the parameter back, follow still gives nothing, as it has no standard place to use
    // without a face layout. Eq has one, but only while its parameter exists, as the last check
    // shows.
    m.hasFollowParameter = true;
    EXPECT_TRUE(vantle::resolveTutorialAnchor("part:follow", m).empty());
    m.hasEqParameter = false;
    EXPECT_TRUE(vantle::resolveTutorialAnchor("part:eq", m).empty());
}

TEST(TutorialAnchors, HeaderItemsAreFoundByLabelAndIconAndNarrowTheMission)
{
    AnchorMachine m = thisMachine();
    // An item is a label and an icon number; the middle one has no label and is found by its icon.
    // SYNC appears twice to show that one name can light several items.
    m.headerItems = { { "SYNC", 0 }, { "", 2 }, { "SYNC", 0 } };
    // Right to left from 188 − 30 = 158: widths 27, 11, 27 with 3 between.
    expectRects(vantle::resolveTutorialAnchor("key:SYNC", m), { { 0, 86, 3, 28, 11, 1 }, { 0, 130, 3, 28, 11, 1 } }, "key");
    expectRects(vantle::resolveTutorialAnchor("icon:2", m), { { 0, 116, 3, 12, 11, 1 } }, "icon");
    // The icon number is matched as text, so a leading zero finds nothing, and labels are
    // case-sensitive.
    EXPECT_TRUE(vantle::resolveTutorialAnchor("icon:02", m).empty());
    EXPECT_TRUE(vantle::resolveTutorialAnchor("key:sync", m).empty());
    // W = 1 + 30 + 14 + 30 = 75: q = (118 − 30 − 75) / 6 = 2, clamped to 4.
    expectRects(vantle::resolveTutorialAnchor("part:mission", m), { { 0, 11, 3, 88, 11, 1 } }, "mission beside items");
}

TEST(TutorialAnchors, SceneAnswersAreTakenUnchangedAndNoneGivesTheField)
{
    AnchorMachine m = thisMachine();
    std::vector<std::string> asked;
    std::vector<AnchorRect> answer { { 0, true, 100, 60, 20, 20, -1 }, { 0, true, 40, 80, 10, 12, -1 } };
    // The scene records each name it is asked for. It answers none with an empty list, which must
    // lead to the same field rectangle as having no scene function at all.
    m.sceneAnchor = [&](const std::string& name) {
        asked.push_back(name);
        return name == "none" ? std::vector<AnchorRect> {} : answer;
    };
    const auto rects = vantle::resolveTutorialAnchor("scene:attack", m);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_TRUE(rects[0].elliptic && rects[1].elliptic);
    expectRects(rects, { { 0, 100, 60, 20, 20, -1 }, { 0, 40, 80, 10, 12, -1 } }, "scene:attack");
    expectRects(vantle::resolveTutorialAnchor("scene:none", m), { { 0, 14, 21, 228, 147, 0 } }, "scene:none");
    // The scene receives the name without its prefix, and exactly once for each anchor.
    EXPECT_EQ(asked, (std::vector<std::string> { "attack", "none" }));
}

TEST(TutorialAnchors, AStepsAnchorsConcatenateInOrderInTheStepsShape)
{
    AnchorMachine m = thisMachine();
    m.sceneAnchor = [](const std::string&) { return std::vector<AnchorRect> { { 0, true, 100, 60, 20, 20, -1 } }; };
    // An unknown name adds no rectangle and leaves no gap, so four anchors give three rectangles
    // in the order of the names.
    const std::vector<std::string> anchors { "scene:object", "nonsense", "part:power", "field" };
    // Shape 0 keeps the flag each anchor came with, so only the scene's rectangle is elliptic.
    // Shape 1 clears it on all of them and shape 2 sets it on all, the face part and the field
    // included.
    const auto asResolved = vantle::resolveTutorialAnchors(anchors, 0, m);
    expectRects(asResolved, { { 0, 100, 60, 20, 20, -1 }, { 1, 794, 56, 47, 48, -1 }, { 0, 14, 21, 228, 147, 0 } }, "shape 0");
    EXPECT_TRUE(asResolved[0].elliptic);
    EXPECT_FALSE(asResolved[1].elliptic || asResolved[2].elliptic);
    for (const AnchorRect& r : vantle::resolveTutorialAnchors(anchors, 1, m))
        EXPECT_FALSE(r.elliptic);
    for (const AnchorRect& r : vantle::resolveTutorialAnchors(anchors, 2, m))
        EXPECT_TRUE(r.elliptic);
    // A step without anchors stays empty: the field stands in only for a scene: name without an
    // answer, not for an empty list.
    EXPECT_TRUE(vantle::resolveTutorialAnchors({}, 2, m).empty());
}

} // namespace
