// Wrapping, sizing and placing the tutorial's caption.
#include "guide/TutorialCaptionLayout.h"

#include <algorithm>
#include <cmath>

namespace vantle {

namespace {

// Builds a tutorial caption by wrapping its text, sizing the box and choosing a height that keeps
// it off the highlighted anchors where it can. Lines must be set before the position, since the
// box's height follows from their number. Anchors in dots give a fixed width and a search for free
// space, whereas face anchors alone, or none, give a box fitted to its text at the right. The
// caller's cache holds the current step's height between calls, so repeated layouts do not make
// the box jump.
int codePoints(const std::string& s)
{
    return CaptionBox::characterCount(s);
}

// The word must not be empty, because back() is called on it; endWord filters empty words out. A
// colon does not end a sentence here.
bool endsSentence(const std::string& word)
{
    const char last = word.back();
    return last == '.' || last == '!' || word.find('?') != std::string::npos;
}

// Has to break exactly as wrapTutorialWords does, or the width chosen from its count would produce
// a different number of lines.
std::size_t lineCount(const std::vector<std::string>& words, int width)
{
    // Counts as wrapTutorialWords breaks, without building the lines.
    std::size_t lines = 0;
    int length = 0;
    for (const std::string& word : words)
    {
        const int n = codePoints(word);
        if (lines > 0 && length + 1 + n <= width)
            length += 1 + n;
        else
        {
            ++lines;
            length = n;
        }
    }
    return lines;
}

} // namespace

// A word longer than width is never split: it gets a line of its own, and the next word starts
// another.
std::vector<std::string> wrapTutorialWords(const std::vector<std::string>& words, int width)
{
    std::vector<std::string> lines;
    int length = 0;
    for (const std::string& word : words)
    {
        const int n = codePoints(word);
        if (!lines.empty() && length + 1 + n <= width)
        {
            lines.back() += ' ';
            lines.back() += word;
            length += 1 + n;
        }
        else
        {
            lines.push_back(word);
            length = n;
        }
    }
    return lines;
}

std::vector<std::string> wrapTutorialText(std::string_view text, int maxChars)
{
    std::vector<std::vector<std::string>> sentences(1);
    std::string word;
    const auto endWord = [&] {
        if (word.empty())
            return;
        const bool ends = endsSentence(word);
        sentences.back().push_back(std::move(word));
        // A moved-from string has an unspecified value, so it is cleared before the next word is
        // gathered.
        word.clear();
        if (ends)
            sentences.emplace_back();
    };
    for (const char c : text)
    {
        if (c == ' ' || c == '\n' || c == '\r')
            endWord();
        else
            word += c;
    }
    // Flushes a last word that no separator follows.
    endWord();

    std::vector<std::string> lines;
    for (const std::vector<std::string>& sentence : sentences)
    {
        if (sentence.empty())
            continue;
        // The narrowest width that keeps the sentence's line count: the lines come out even.
        const std::size_t n = lineCount(sentence, maxChars);
        int width = maxChars;
        // Four words of 4 letters at 14 wrap as 14 and 4; narrowing to 9 still needs two lines,
        // now 9 and 9, while 8 would need four.
        while (width >= 2 && lineCount(sentence, width - 1) == n)
            --width;
        for (std::string& line : wrapTutorialWords(sentence, width))
            lines.push_back(std::move(line));
    }
    return lines;
}

CaptionBox layoutTutorialCaption(const CaptionStepText& step, const std::vector<AnchorRect>& anchors,
                                 CaptionPlacementCache& cache,
                                 const std::function<std::vector<AnchorRect>()>& targetBoxes)
{
    CaptionBox box;
    box.defaultButton = 1;
    box.title = std::string(step.title);
    box.tag = std::to_string(step.index + 1) + "/" + std::to_string(step.count);

    bool anyFace = false, anyDot = false, wide = false;
    float faceTop = 0.0f, faceBottom = 0.0f, dotTop = 0.0f, dotBottom = 0.0f;
    for (const AnchorRect& a : anchors)
    {
        if (a.space == 1)
        {
            faceTop = anyFace ? std::min(faceTop, a.y) : a.y;
            faceBottom = anyFace ? std::max(faceBottom, a.y + a.h) : a.y + a.h;
            anyFace = true;
        }
        else
        {
            // Dot anchors are widened by their margin, so the box keeps clear of the highlight and
            // not just of the target.
            const float m = a.margin >= 0.0f ? a.margin : 7.0f;
            dotTop = anyDot ? std::min(dotTop, a.y - m) : a.y - m;
            dotBottom = anyDot ? std::max(dotBottom, a.y + a.h + m) : a.y + a.h + m;
            anyDot = true;
            wide = wide || a.w >= 227.0f;
        }
    }

    if (anyDot)
    {
        // 33 characters of 12 units plus 36 of padding make the 432 below.
        box.lines = wrapTutorialText(step.text, 33);
        box.x = 40.0f;
        box.width = 432.0f;
    }
    else
    {
        box.lines = wrapTutorialText(step.text, 28);
        // Title and tag share a row, so together with one space they set the minimum width. 20
        // characters give width 276 and x 220, with the right edge at 496.
        int chars = codePoints(box.title) + 1 + codePoints(box.tag);
        for (const std::string& line : box.lines)
            chars = std::max(chars, codePoints(line));
        box.width = 12.0f * static_cast<float>(chars) + 36.0f;
        box.x = 496.0f - box.width;
    }

    const float h = box.height();
    // bottom is the lowest y allowed: two lines make h 120, so it is 216 and the box ends at 336.
    const float top = 44.0f, bottom = 336.0f - h;
    if (!anyDot)
    {
        if (!anyFace)
            box.y = top;
        else
        {
            // The anchors' centre in dots, through the screen's place in the face.
            const float c = ((faceTop + faceBottom) * 0.5f - 79.2f) / 2.4f;
            // Dots become half-dot units, then half the height centres the box: a face centre of
            // 319.2 gives c = 100 and, with h = 120, y = 140.
            const float y = 2.0f * c - h * 0.5f;
            box.y = y < top ? top : std::min(bottom, y);
        }
        return box;
    }

    // Once placed, the current step keeps its y even if its anchors move; other steps neither read
    // nor replace the cached value.
    if (step.current && cache.step == step.index)
    {
        box.y = cache.y;
        return box;
    }

    // The anchors' band plus 2 dots, caption units.
    const float aTop = 2.0f * (dotTop - 2.0f), aBottom = 2.0f * (dotBottom + 2.0f);
    // A place is free when the band lies wholly below or above it. Dots 30 to 60 give a band of 56
    // to 124; with h = 120 the bottom at 216 is free, the top at 44 is not.
    const bool bottomFree = aTop >= bottom + h || bottom >= aBottom;
    const bool topFree = aTop >= top + h || top >= aBottom;
    float y = bottom;
    if (wide || (bottomFree && topFree))
    {
        const std::vector<AnchorRect> boxes = targetBoxes ? targetBoxes() : std::vector<AnchorRect> {};
        const auto overlapping = [&](float start) {
            return std::count_if(boxes.begin(), boxes.end(), [&](const AnchorRect& t) {
                return 2.0f * t.y < start + h && 2.0f * (t.y + t.h) > start;
            });
        };
        // A tie, which includes having no target boxes, goes to the bottom.
        y = overlapping(top) < overlapping(bottom) ? top : bottom;
    }
    else if (bottomFree)
        y = bottom;
    else if (topFree)
        y = top;
    else if (aTop - h >= 4.0f)
        y = aTop - h;
    else if (aBottom + h <= 364.0f)
        y = aBottom;
    else
    {
        // No place is free of the band, so the two overlaps are measured in units, with 0 for
        // none, and the smaller wins.
        const float atBottom = std::max(std::min(bottom + h, aBottom) - std::max(bottom, aTop), 0.0f);
        const float atTop = std::max(std::min(top + h, aBottom) - std::max(top, aTop), 0.0f);
        y = atBottom > atTop ? top : bottom;
    }
    box.y = y;
    if (step.current)
    {
        cache.step = step.index;
        cache.y = y;
    }
    return box;
}

} // namespace vantle
