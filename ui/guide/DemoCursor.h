// The demo's ghost cursor as dots: its travel's easing curve, the pixel-art pointer and its dark outline,
// and the drag line, click marks and pointer drawn into the screen raster through a plotter.
// Plain data and pure drawing, so the raster picture is tested without JUCE.
#pragma once

#include "screen/ScreenRaster.h"

#include <vector>

namespace vantle {

/// 1 − (1 − c)³ with c = x clamped to 0..1.
double easeOutCubic(double x) noexcept;

/// One pixel of the pointer, column 0 at the tip, rows downwards.
struct CursorPixel
{
    int column = 0, row = 0;
    bool isOutline = false; ///< an 'X' pixel of the sprite (else a '#' fill pixel)
};

/// The pointer's 12-row sprite as pixels, built on first use and kept. Message thread.
const std::vector<CursorPixel>& cursorSprite();
/// The pixels that touch a sprite pixel on its left, right, top or bottom without being one, each
/// once; built on first use and kept. Message thread.
const std::vector<CursorPixel>& cursorOutline();

/// Seconds a click mark stays.
constexpr double kCursorMarkLife = 0.32;

/// The drag line from (x0, y0) towards (x1, y1) in dots: one dot every 3 dots from the start while
/// short of the end, level 0.5·alpha, brighter-wins.
void plotCursorLine(const DotPlotter& plot, float x0, float y0, float x1, float y1, float alpha);
/// A click mark at (x, y) in dots, age seconds old (0..0.32): kind 2 (a menu opened) a square
/// outline, kinds 0 (click) and 1 (release, dimmer) a flattened ring; radius 7·age/0.32 + 2.
void plotCursorMark(const DotPlotter& plot, float x, float y, double age, int kind);
/// The pointer with its tip at (x, y) rounded (one dot down-right while pressed): the dark
/// outline cut out when alpha > 0.5, then the sprite overwritten at alpha.
void plotCursorPointer(const DotPlotter& plot, float x, float y, float alpha, bool pressed);

} // namespace vantle
