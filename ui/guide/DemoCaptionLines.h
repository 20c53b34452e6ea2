// The demo overlay's caption wrapping: sentences on lines of their own, the first line kept short
// for the inline SKIP button beside it. The tutorial balances its lines by another rule; the two
// stay apart so neither changes the other's layout.
#pragma once

#include <string>
#include <vector>

namespace vantle {

/// Characters on the caption's first line, which it shares with the inline button.
constexpr int kDemoFirstLineChars = 27;
/// Characters on every later line.
constexpr int kDemoLineChars = 34;

/// text (UTF-8, words at single spaces) as lines: a word ending in "." or "!" or holding "?" or
/// ":" ends a sentence and every sentence starts a line; a sentence longer than its line breaks at
/// the last space that fits, else at its first space, else stays whole. Counted in code points.
std::vector<std::string> demoCaptionLines(const std::string& text);

} // namespace vantle
