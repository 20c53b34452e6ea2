// The demo caption's lines: sentences at ".", "!", "?" and ":", the short first line beside the
// inline SKIP, later lines of 34, the first-space fallback and a word longer than any line.
#include "guide/DemoCaptionLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

TEST(DemoCaptionLines, SentencesAndWrapping)
{
    struct Case { std::string text; Lines lines; };
    const Case cases[] = {
        { "TARGET A PART. PUSH IT UP, IT DISTORTS HARDER.", { "TARGET A PART.", "PUSH IT UP, IT DISTORTS HARDER." } },
        { "CHARACTER: FROM GENTLE TO BRUTAL.", { "CHARACTER:", "FROM GENTLE TO BRUTAL." } },
        { "FOLLOW FINDS THE ENERGY AND RIDES IT.", { "FOLLOW FINDS THE ENERGY AND", "RIDES IT." } },
        { "NO TARGETS? DRIVE PUSHES EVERYTHING.", { "NO TARGETS?", "DRIVE PUSHES EVERYTHING." } },
        { "PLAY A SOUND TO CONTINUE.", { "PLAY A SOUND TO CONTINUE." } },
        { "YES! NO", { "YES!", "NO" } },
        { "", {} },
        // 34 on later lines: the second sentence breaks at its last space within 35 characters.
        { "GO. AAAA BBBB CCCC DDDD EEEE FFFF GGGG HHHH", { "GO.", "AAAA BBBB CCCC DDDD EEEE FFFF GGGG", "HHHH" } },
        // No space in the first 28: the sentence breaks at its first space instead.
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234 END", { "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", "END" } },
        // A single word longer than the line stands on its own line, unbroken.
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890", { "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890" } },
        // Spaces after a break are dropped.
        { "AAAAAAAAAAAAAAAAAAAAAAAAAAAA  BBB", { "AAAAAAAAAAAAAAAAAAAAAAAAAAAA", "BBB" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(vantle::demoCaptionLines(c.text), c.lines) << c.text;
}

TEST(DemoCaptionLines, CountsCodePoints)
{
    // 27 two-byte characters fit the first line; in bytes they would not.
    std::string word;
    for (int i = 0; i < 13; ++i)
        word += "\xC3\x89";
    const std::string text = word + " " + word;
    EXPECT_EQ(vantle::demoCaptionLines(text), Lines { text });
}

} // namespace
