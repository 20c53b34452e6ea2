// The screen's three bitmap fonts (5 × 7, small 3 × 5, segment-style 5 × 7) as constant maps built
// once on first use, and the glyph and width look-ups that layers drawing through a plotter use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>

namespace vantle {

/// Seven rows, top to bottom, of a 5 × 7 glyph; bit 0x10 is the leftmost column, 1 the rightmost.
using GlyphRows = std::array<std::uint8_t, 7>;
/// Five rows, top to bottom, of a 3 × 5 glyph; bit 4 is the leftmost column, 1 the rightmost.
using SmallGlyphRows = std::array<std::uint8_t, 5>;

/// The 5 × 7 font: 55 characters (A–Z, 0–9, space and punctuation). Any thread; built once.
const std::map<char, GlyphRows>& pixelFontRows();
/// The small 3 × 5 font of labels: 28 characters. Any thread; built once.
const std::map<char, SmallGlyphRows>& smallFontRows();
/// The 49 segment glyphs that drawText uses (the glyphForChar set without ! ( ) ? * _).
const std::map<char, GlyphRows>& segmentFontForText();

/// The segment glyph of a character code: a..z as A..Z; codes of 128 or more and characters
/// without a segment glyph give the space glyph (seven zero rows). The reference stays valid for
/// the life of the program. Any thread.
const GlyphRows& glyphForChar(std::uint32_t code);

/// The code point at text[pos] (UTF-8), advancing pos past it (pos < text.size()). A malformed or
/// cut sequence is one character of its lead byte alone, 0xFFFD (it has no glyph). Any thread.
std::uint32_t nextCodePoint(std::string_view text, std::size_t& pos) noexcept;
/// The number of characters of UTF-8 text as nextCodePoint reads them. Any thread.
int codePointCount(std::string_view text) noexcept;

/// The width in dots that drawText advances for text of normal size: bytes × 7 when wide, else × 6.
int textWidth(std::string_view text, bool wide) noexcept;

} // namespace vantle
