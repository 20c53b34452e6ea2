// The tutorial caption's layout: this machine's step texts wrapped, sized and placed as a table,
// the sentence rules and the balancing, the over-long word, the placement's bands against
// anchors and targets, and the kept position of the current step.
#include "guide/TutorialCaptionLayout.h"

#include "guide/TutorialAnchors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using vantle::AnchorRect;
using vantle::CaptionBox;
using vantle::CaptionPlacementCache;
using vantle::CaptionStepText;
using Lines = std::vector<std::string>;

AnchorRect face(float x, float y, float w, float h)
{
    return { 1, false, x, y, w, h, -1.0f };
}
AnchorRect dots(float x, float y, float w, float h, float margin = -1.0f)
{
    return { 0, false, x, y, w, h, margin };
}

CaptionBox lay(const std::string& text, const std::vector<AnchorRect>& anchors, const std::vector<AnchorRect>& targets = {},
               int index = 0, const std::string& title = "STEP")
{
    CaptionPlacementCache cache;
    return vantle::layoutTutorialCaption({ title, text, index, 9, true }, anchors, cache, [&] { return targets; });
}

struct Case
{
    const char* what;
    std::string title;
    std::string text;
    std::vector<AnchorRect> anchors;
    Lines lines;
    float x, w, h, y; // y < 0: not checked
};

TEST(TutorialCaptionLayout, TheMachinesStepsWrapSizeAndPlace)
{
    const AnchorRect field = vantle::resolveTutorialAnchor("field", {}).at(0);
    const std::vector<Case> cases {
        { "step 1, the field", "DROP A TARGET",
          "DROP A TARGET ANYWHERE ON YOUR SOUND AND ATTACK IT. LOWS ON THE LEFT, HIGHS ON THE RIGHT.", { field },
          { "DROP A TARGET ANYWHERE ON", "YOUR SOUND AND ATTACK IT.", "LOWS ON THE LEFT,", "HIGHS ON THE RIGHT." },
          40, 432, 168, 168 },
        { "step 2", "ATTACK", "DRAG IT UP AND THAT PART DISTORTS HARDER.", { dots(100, 60, 12, 12) },
          { "DRAG IT UP AND THAT", "PART DISTORTS HARDER." }, 40, 432, 120, -1 },
        { "step 3", "DEFEND", "CLICK A TARGET ONCE TO DEFEND IT. THAT PART STAYS CLEAN WHILE THE REST TAKES THE HIT.",
          { dots(100, 60, 12, 12) },
          { "CLICK A TARGET ONCE TO DEFEND IT.", "THAT PART STAYS CLEAN WHILE", "THE REST TAKES THE HIT." }, 40, 432, 144, -1 },
        { "step 7", "TYPE", "THE FLAVOUR OF THE DRIVE. 18 OF THEM, FROM WARM TUBE TO FUZZ, AMPS AND VESKER THINGS.",
          { dots(150, 3, 60, 12) },
          { "THE FLAVOUR OF THE DRIVE.", "18 OF THEM, FROM WARM TUBE TO", "FUZZ, AMPS AND VESKER THINGS." }, 40, 432, 144, -1 },
        { "step 5, a face anchor only", "FOLLOW",
          "HIT FOLLOW AND THE TARGETS RIDE THE ENERGY IN YOUR SOUND, GUARDING IT AS IT MOVES.", { face(795, 262, 45, 60) },
          { "HIT FOLLOW AND THE", "TARGETS RIDE THE ENERGY", "IN YOUR SOUND, GUARDING", "IT AS IT MOVES." },
          184, 312, 168, 2.0f * (292.0f - 79.2f) / 2.4f - 84.0f },
        { "step 8", "CHARACTER", "HOW THE TYPE BEHAVES, FROM GENTLE TO BRUTAL.", { face(772, 190, 90, 61) },
          { "HOW THE TYPE BEHAVES,", "FROM GENTLE TO BRUTAL." }, 196, 300, 120, -1 },
        { "step 9, low on the face: the bottom bound", "DRIVE, OUT, MIX",
          "DRIVE IS HOW HARD THE WHOLE MACHINE WORKS. OUT SETS THE LEVEL. MIX BLENDS DRY AND WET: 0% IS DRY, 100% IS WET.",
          { face(784, 334, 68, 174) },
          { "DRIVE IS HOW HARD THE", "WHOLE MACHINE WORKS.", "OUT SETS THE LEVEL.", "MIX BLENDS DRY AND WET:", "0% IS DRY, 100% IS WET." },
          184, 312, 192, 336 - 192 },
        { "high on the face: the top bound", "UP", "LOOK.", { face(400, 0, 10, 10) }, { "LOOK." }, 496 - 108, 108, 96, 44 },
        { "no anchor at all", "NONE", "NOTHING LIT HERE.", {}, { "NOTHING LIT HERE." }, 496 - 240, 240, 96, 44 },
        { "no text", "EMPTY", "  \n ", {}, {}, 496 - 144, 144, 72, 44 },
        { "one over-long word", "LONG", "ANTIDISESTABLISHMENTARIANISMUSES", {}, { "ANTIDISESTABLISHMENTARIANISMUSES" },
          496 - (12 * 32 + 36), 12 * 32 + 36, 96, 44 },
        { "two one-word sentences", "TWO", "YES. NO!", { field }, { "YES.", "NO!" }, 40, 432, 120, -1 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const CaptionBox box = lay(c.text, c.anchors, {}, 4, c.title);
        EXPECT_EQ(box.lines, c.lines);
        EXPECT_FLOAT_EQ(box.x, c.x);
        EXPECT_FLOAT_EQ(box.width, c.w);
        EXPECT_FLOAT_EQ(box.height(), c.h);
        if (c.y >= 0)
        {
            EXPECT_NEAR(box.y, c.y, 1e-3);
        }
        EXPECT_GE(box.y, 44.0f);
        EXPECT_LE(box.y, 336.0f - box.height());
        EXPECT_EQ(box.title, c.title);
        EXPECT_EQ(box.tag, "5/9");
        EXPECT_EQ(box.defaultButton, 1);
        EXPECT_EQ(box.hoverButton, -1);
        EXPECT_EQ(box.typedChars, 0);
        EXPECT_FALSE(box.moreMark);
        EXPECT_TRUE(box.buttons.empty());
    }
    // Step 1 types 86 characters (the spaces at its breaks are not typed).
    int typed = 0;
    for (const std::string& line : lay(cases[0].text, cases[0].anchors).lines)
        typed += CaptionBox::characterCount(line);
    EXPECT_EQ(typed, 86);
}

TEST(TutorialCaptionLayout, SentencesEndAtStopsAndQuestionWordsNeverAtAColon)
{
    const std::vector<std::pair<std::string, Lines>> cases {
        { "A B: C D", { "A B: C D" } },                 // a colon does not end a sentence
        { "WHY?NOT THIS", { "WHY?NOT", "THIS" } },     // a word holding "?" ends one
        { "GO! NOW. THEN", { "GO!", "NOW.", "THEN" } }, // words after the last stop form the last sentence
        { "LINE\nBREAK\r\nHERE.", { "LINE BREAK HERE." } },
        { "  MANY   SPACES  ", { "MANY SPACES" } },
    };
    for (const auto& [text, lines] : cases)
        EXPECT_EQ(vantle::wrapTutorialText(text, 33), lines) << text;

    // Balancing keeps the greedy line count and evens the lines out: greedy at 10 would give
    // "AAAA BBBB" / "C".
    EXPECT_EQ(vantle::wrapTutorialWords({ "AAAA", "BBBB", "C" }, 10), (Lines { "AAAA BBBB", "C" }));
    EXPECT_EQ(vantle::wrapTutorialText("AAAA BBBB C", 10), (Lines { "AAAA", "BBBB C" }));
    // Code points, not bytes: "ÉÉÉÉ" is four characters.
    EXPECT_EQ(vantle::wrapTutorialWords({ "\xC3\x89\xC3\x89\xC3\x89\xC3\x89", "X" }, 6), (Lines { "\xC3\x89\xC3\x89\xC3\x89\xC3\x89 X" }));
}

TEST(TutorialCaptionLayout, ScreenAnchorsKeepTheirBandFreeAndTargetsChooseBetweenFreeBands)
{
    const std::string text = "ONE LINE."; // h = 96
    // Anchor in the middle, both bands free: the targets choose; a tie goes to the bottom.
    const AnchorRect middle = dots(100, 80, 20, 10);
    const AnchorRect lowTarget { 0, false, 50, 150, 10, 10, -1 };
    const AnchorRect highTarget { 0, false, 50, 30, 10, 10, -1 };
    EXPECT_FLOAT_EQ(lay(text, { middle }).y, 240.0f);
    EXPECT_FLOAT_EQ(lay(text, { middle }, { lowTarget }).y, 44.0f);
    EXPECT_FLOAT_EQ(lay(text, { middle }, { highTarget }).y, 240.0f);
    EXPECT_FLOAT_EQ(lay(text, { middle }, { highTarget, lowTarget, lowTarget }).y, 44.0f);

    // Only one band free: that band, whatever the targets.
    EXPECT_FLOAT_EQ(lay(text, { dots(100, 150, 20, 10) }, { highTarget }).y, 44.0f);   // anchor low: top
    EXPECT_FLOAT_EQ(lay(text, { dots(100, 20, 20, 10) }, { lowTarget }).y, 240.0f);    // anchor high: bottom
    // A wide anchor always asks the targets.
    EXPECT_FLOAT_EQ(lay(text, { dots(10, 150, 230, 10) }, {}).y, 240.0f);
    EXPECT_FLOAT_EQ(lay(text, { dots(10, 150, 230, 10) }, { lowTarget }).y, 44.0f);

    // Both bands blocked by a tall anchor band: right above it when there is room...
    // anchor dots 72..130 with margin 7 → aTop = 2 · (65 − 2) = 126, room above: y = 126 − 96.
    EXPECT_FLOAT_EQ(lay(text, { dots(100, 72, 20, 58) }).y, 30.0f);
    // ... else right below it: aTop = 2 · (41 − 2) = 78 < 100, aBottom = 2 · (130 + 2) = 264.
    EXPECT_FLOAT_EQ(lay(text, { dots(100, 48, 20, 75) }).y, 264.0f);
    // ... else the band that overlaps the anchors less: anchors 30..165 with margin 0 → aTop 56,
    // aBottom 334; the bottom band 240..336 overlaps 94, the top band 44..140 overlaps 84.
    EXPECT_FLOAT_EQ(lay(text, { dots(100, 30, 20, 135, 0.0f) }).y, 44.0f);
}

TEST(TutorialCaptionLayout, TheCurrentStepKeepsItsPlaceWhileTargetsMoveAndIsPlacedAnewAfterAReset)
{
    const AnchorRect middle = dots(100, 80, 20, 10);
    std::vector<AnchorRect> targets;
    int fetches = 0;
    CaptionPlacementCache cache;
    const auto layCurrent = [&](bool current) {
        return vantle::layoutTutorialCaption({ "T", "ONE LINE.", 2, 9, current }, { middle }, cache, [&] {
            ++fetches;
            return targets;
        });
    };
    EXPECT_FLOAT_EQ(layCurrent(true).y, 240.0f);
    EXPECT_EQ(cache.step, 2);
    targets.push_back({ 0, false, 50, 150, 10, 10, -1 }); // a target moves under the caption
    EXPECT_FLOAT_EQ(layCurrent(true).y, 240.0f);
    EXPECT_EQ(fetches, 1); // the kept place asks the scene nothing
    // Another step's layout (not current) neither reads nor writes the cache.
    EXPECT_FLOAT_EQ(layCurrent(false).y, 44.0f);
    EXPECT_FLOAT_EQ(cache.y, 240.0f);
    cache.step = -1; // going to a step resets it
    EXPECT_FLOAT_EQ(layCurrent(true).y, 44.0f);
}

} // namespace
