// The tutorial caption's layout: a step's text broken into short, even lines sentence by
// sentence, the box sized to it and placed on the dot screen clear of the step's screen anchors
// and, where it can, of the targets on the field. Plain C++, so every step lays out in a test.
#pragma once

#include "guide/AnchorRect.h"
#include "guide/CaptionBox.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vantle {

/// Greedy wrap of words (UTF-8) into lines of at most width code points with single spaces; a
/// word longer than width stands alone on its line.
std::vector<std::string> wrapTutorialWords(const std::vector<std::string>& words, int width);

/// The caption's lines of text at most maxChars code points wide: every sentence (ending after a
/// word whose last character is "." or "!", or that holds a "?") starts a line and is wrapped on
/// its own at the narrowest width that still gives it as few lines as maxChars does.
std::vector<std::string> wrapTutorialText(std::string_view text, int maxChars);

/// The vertical position of the current step's caption, kept so that its box does not jump
/// while targets move. step −1: nothing kept.
struct CaptionPlacementCache
{
    int step = -1;   ///< step whose position is kept
    float y = 0.0f;  ///< its top, caption units
};

/// One step as the layout sees it.
struct CaptionStepText
{
    std::string_view title; ///< UTF-8
    std::string_view text;  ///< UTF-8
    int index = 0;          ///< 0-based
    int count = 1;          ///< steps in the tour
    bool current = false;   ///< the step on show: its position is taken from and kept in the cache
};

/// The caption of step over anchors in caption units (half dots): lines wrapped at 33 characters
/// at x 40, w 432 when any anchor is on the screen, else at 28 characters, right-aligned and as
/// wide as its text; placed clear of the screen anchors, by the targets' boxes (dots, fetched only
/// when the placement needs them; may be empty) when both bands are free, or under face anchors.
CaptionBox layoutTutorialCaption(const CaptionStepText& step, const std::vector<AnchorRect>& anchors,
                                 CaptionPlacementCache& cache,
                                 const std::function<std::vector<AnchorRect>()>& targetBoxes);

} // namespace vantle
