// The caption balloon that the tutorial and the demo share: a cut-corner black panel that opens
// like a picture tube, with typed text, a blinking cursor and its buttons, drawn into the dot raster
// through a plotter. The geometry functions are the painter's own, so owners hit-test with them.
#pragma once

#include "screen/ScreenRaster.h"

#include <string>
#include <string_view>
#include <vector>

namespace vantle {

/// A rectangle in half-dot units (two per screen dot).
struct CaptionRect
{
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};

/// One caption box. Coordinates and sizes are half-dot units (the 256 × 184 raster is 512 × 368
/// units); texts are UTF-8 and drawn in upper case, 12 units per character. The owner fills the
/// record every frame on the message thread and paints it.
struct CaptionBox
{
    float x = 0.0f, y = 0.0f;  ///< top left
    float width = 0.0f;
    std::string title;         ///< top left, boxes with a button row only
    std::string tag;           ///< top right, boxes with a button row only
    std::vector<std::string> lines; ///< text lines
    int typedChars = 0;        ///< characters of the lines shown so far, counted over the lines in order
    int defaultButton = 0;     ///< button drawn filled; an index without a button for none
    int hoverButton = -1;      ///< button under the mouse, −1 none
    double ageMs = 0.0;        ///< milliseconds since the box appeared
    bool moreMark = false;     ///< text complete: a small downward triangle follows it
    std::vector<std::string> buttons; ///< labels; empty: the default row "< BACK", "NEXT >", "SKIP"
    bool inlineButton = false; ///< buttons[0] is one small button at the top right, no button row
    bool shown = false;        ///< kept by the owner: drawn in the last frame (not copied)

    CaptionBox() = default;
    /// Copies every field but shown, which a new copy starts false and an assigned box keeps.
    CaptionBox(const CaptionBox& other);
    CaptionBox& operator=(const CaptionBox& other);

    /// The box's height: lines × 24 + 14 with an inline button, lines × 24 + 72 with a button row.
    float height() const noexcept;
    /// x where the label of row button i starts (an i without a label counts as an empty label).
    float buttonX(int i) const;
    /// The frame of the box's own row button i: (buttonX − 14, y + 24·lines + 38, 12c + 28, 26).
    CaptionRect buttonBounds(int i) const;
    /// x of the inline button's label: x + width − 22 − 12 × its characters; 0 without buttons.
    float inlineButtonX() const;

    /// Draws the box at its age through plot (mode 1 overwrites, mode 0 keeps the brighter).
    static void paint(const DotPlotter& plot, const CaptionBox& box);
    /// The characters of UTF-8 text as the box counts and draws them (one per code point).
    static int characterCount(std::string_view text) noexcept;
};

/// The box's outline in dots at its age: what the panel covers and every drawing is clipped to.
struct CaptionOutline : BevelBox
{
    /// The outline of box at its age (the panel grows downwards from 55 ms to 126 ms).
    static CaptionOutline of(const CaptionBox& box) noexcept;
};

/// Drawing clipped to a box's outline, for the painter and for owners that add to a box.
class CaptionPainter
{
public:
    CaptionPainter(const DotPlotter& plot, const CaptionOutline& outline) noexcept : plot(plot), outline(outline) {}

    /// Level in mode 0 on the dots from floor(y/2) to ceil((y + h)/2) − 1 and from floor(x/2) to
    /// ceil((x + w)/2) − 1 (half-dot units) that lie inside the outline.
    void fillArea(double x, double y, double w, double h, float level) const;
    /// Text in upper case in the segment glyphs, character k's top left at dot (x0 + 6k, y0) with
    /// x0, y0 = x/2, y/2 rounded; only dots inside the outline. Draws at most maxChars characters.
    void drawText(std::string_view text, double x, double y, float level, int mode, int maxChars = 1 << 30) const;

private:
    const DotPlotter& plot;
    CaptionOutline outline;
};

} // namespace vantle
