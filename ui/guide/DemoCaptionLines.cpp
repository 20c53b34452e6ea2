// Sentence split and greedy wrap of the demo's captions, on code points.
#include "guide/DemoCaptionLines.h"

#include <string_view>

namespace vantle {
namespace {

// Breaks caption text into display lines in three stages: decode turns UTF-8 into code points so
// that lengths count characters, demoCaptionLines gathers words until endsSentence closes a
// sentence, and wrapSentence cuts that sentence and encodes each piece back into UTF-8. The
// growing lines vector is the shared state: wrapSentence reads it to learn whether the caption's
// first line is still to come, so sentences must be wrapped in text order.
std::u32string decode(std::string_view text)
{
    std::u32string out;
    for (size_t i = 0; i < text.size();)
    {
        const auto b = static_cast<unsigned char>(text[i]);
        const int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        // A lead byte whose sequence would run past the end of the text also counts as broken:
        // extra 2 at index 4 of 6 bytes gives 4 + 2 >= 6.
        if (extra < 0 || i + static_cast<size_t>(extra) >= text.size() + (extra == 0 ? 1 : 0))
        {
            out.push_back(0xFFFD); // a broken byte counts as one character
            ++i;
            continue;
        }
        // The shifted mask strips the length bits of the lead byte. For C3 A9, 0xC3 & 0x1F is 3,
        // and 3 << 6 | 0x29 gives 0xE9.
        char32_t c = extra == 0 ? b : (b & (0x3F >> extra));
        for (int k = 1; k <= extra; ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + static_cast<size_t>(k)]) & 0x3F);
        out.push_back(c);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

std::string encode(const std::u32string& text)
{
    std::string out;
    for (const char32_t c : text)
    {
        if (c < 0x80)
            out.push_back(static_cast<char>(c));
        else if (c < 0x800)
        {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        else if (c < 0x10000)
        {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        else
        {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// "?" and ":" count anywhere in the word, so "(why?)" ends a sentence, while "." and "!" count at
// the end alone, so "3.5" does not.
bool endsSentence(const std::u32string& word)
{
    if (word.empty())
        return false;
    const char32_t last = word.back();
    return last == U'.' || last == U'!' || word.find(U'?') != std::u32string::npos || word.find(U':') != std::u32string::npos;
}

void wrapSentence(std::u32string sentence, std::vector<std::string>& lines)
{
    for (;;)
    {
        // Read again on each pass, because the first push_back switches the limit from 27 to 34.
        const size_t limit = static_cast<size_t>(lines.empty() ? kDemoFirstLineChars : kDemoLineChars);
        if (sentence.size() <= limit)
            break;
        // One character beyond the limit is searched so that a space right after a full line
        // counts: a space at index 27 still gives a line of 27.
        size_t cut = sentence.substr(0, limit + 1).rfind(U' ');
        if (cut == std::u32string::npos || cut < 1)
            cut = sentence.find(U' ');
        if (cut == std::u32string::npos || cut < 1)
            break; // one word longer than the line stands alone
        lines.push_back(encode(sentence.substr(0, cut)));
        const size_t next = sentence.find_first_not_of(U' ', cut);
        sentence = next == std::u32string::npos ? std::u32string() : sentence.substr(next);
    }
    if (!sentence.empty())
        lines.push_back(encode(sentence));
}

} // namespace

std::vector<std::string> demoCaptionLines(const std::string& text)
{
    const std::u32string all = decode(text);
    std::vector<std::string> lines;
    std::u32string sentence;
    bool hasWord = false;
    size_t start = 0;
    for (;;)
    {
        const size_t space = all.find(U' ', start);
        // After a trailing space start equals the size, which substr accepts and answers with an
        // empty word.
        const std::u32string word = all.substr(start, space == std::u32string::npos ? std::u32string::npos : space - start);
        if (hasWord)
            sentence += U' ';
        sentence += word;
        hasWord = true;
        if (endsSentence(word))
        {
            wrapSentence(sentence, lines);
            sentence.clear();
            hasWord = false;
        }
        if (space == std::u32string::npos)
            break;
        start = space + 1;
    }
    // Wraps the text left after the last sentence end; empty input reaches this point with nothing
    // to add.
    if (!sentence.empty())
        wrapSentence(sentence, lines);
    return lines;
}

} // namespace vantle
