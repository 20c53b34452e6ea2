// The caption box's geometry and painter: the opening outline, the panel, title and tag, typed lines
// with their cursor, the buttons and the frames, all in half-dot units and clipped to the outline.
#include "guide/CaptionBox.h"

#include "screen/PixelFonts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vantle {

namespace {

// Built once on first use and kept for the program's lifetime, so callers may hold the returned
// reference.
const std::vector<std::string>& defaultRow()
{
    static const std::vector<std::string> row { "< BACK", "NEXT >", "SKIP" };
    return row;
}

// A box with no labels of its own falls back to the default row, so the result has at least one
// entry and buttonX can divide by its size. For a box with its own labels the reference points
// into that box and lasts only while its buttons stay unchanged.
const std::vector<std::string>& rowLabels(const CaptionBox& box)
{
    return box.buttons.empty() ? defaultRow() : box.buttons;
}

// Counts code points, not bytes, so a multi-byte character takes one 12-unit cell. Every
// right-aligned or centred position here depends on that.
float chars(std::string_view text) noexcept
{
    return static_cast<float>(CaptionBox::characterCount(text));
}

} // namespace

// Delegates to the assignment, so shown is not taken from the source box here either.
CaptionBox::CaptionBox(const CaptionBox& other)
{
    *this = other;
}

// Copies member by member because shown must be left out; a new field has to be added to this list
// by hand or copies will silently lack it.
CaptionBox& CaptionBox::operator=(const CaptionBox& other)
{
    if (this == &other)
        return *this;
    x = other.x;
    y = other.y;
    width = other.width;
    title = other.title;
    tag = other.tag;
    lines = other.lines;
    typedChars = other.typedChars;
    defaultButton = other.defaultButton;
    hoverButton = other.hoverButton;
    ageMs = other.ageMs;
    moreMark = other.moreMark;
    buttons = other.buttons;
    inlineButton = other.inlineButton;
    return *this; // shown stays the owner's
}

// Each line takes 24 units; the rest is title and button row, or just padding with an inline
// button. Three lines give 144 units normally and 86 inline.
float CaptionBox::height() const noexcept
{
    return static_cast<float>(lines.size()) * 24.0f + (inlineButton ? 14.0f : 72.0f);
}

// Splits the width inside the 14-unit margins into equal slots: first label left-aligned, last
// right-aligned, others centred. With x 0, width 328 and the default row, a slot is 100 units and
// the labels start at 14, 128 and 266, SKIP ending at 314. An index outside the row counts as a
// label of zero length.
float CaptionBox::buttonX(int i) const
{
    const auto& labels = rowLabels(*this);
    const float n = static_cast<float>(labels.size());
    const float slot = (width - 28.0f) / n;
    const float s = x + 14.0f + static_cast<float>(i) * slot;
    const bool hasLabel = i >= 0 && static_cast<std::size_t>(i) < labels.size();
    const float c = hasLabel ? chars(labels[static_cast<std::size_t>(i)]) : 0.0f;
    // Own buttons have a plate reaching 14 units past the label on both sides, so 16 units of
    // padding keep it 2 units inside the slot.
    const float pad = buttons.empty() ? 0.0f : 16.0f;
    // Tested before the last-entry case, so a lone button is left-aligned.
    if (i == 0)
        return s + pad;
    if (static_cast<float>(i) == n - 1.0f)
        return s + slot - 12.0f * c - pad;
    return s + (slot - 12.0f * c) / 2.0f;
}

CaptionRect CaptionBox::buttonBounds(int i) const
{
    const auto& labels = rowLabels(*this);
    const bool hasLabel = i >= 0 && static_cast<std::size_t>(i) < labels.size();
    const float c = hasLabel ? chars(labels[static_cast<std::size_t>(i)]) : 0.0f;
    // The plate starts 2 units below the separator position ys used in paintContent. Its
    // horizontal place comes from buttonX, so the two must change together.
    return { buttonX(i) - 14.0f, y + 24.0f * static_cast<float>(lines.size()) + 38.0f, 12.0f * c + 28.0f, 26.0f };
}

// The 8 units leave room for the highlight around the label, whose right edge then lands on the
// 14-unit margin. Unlike the button row, this has no fallback to default labels.
float CaptionBox::inlineButtonX() const
{
    return buttons.empty() ? 0.0f : x + width - 14.0f - 8.0f - 12.0f * chars(buttons[0]);
}

int CaptionBox::characterCount(std::string_view text) noexcept
{
    return codePointCount(text);
}

// Turns the box into inclusive dot bounds at its current age. From 55 to 126 ms the bottom edge
// moves down, fast at first: halfway through, about 78% of the height is open. The minimum of 2
// units keeps at least one dot row.
CaptionOutline CaptionOutline::of(const CaptionBox& box) noexcept
{
    const double b = std::clamp((box.ageMs - 55.0) / 71.0, 0.0, 1.0);
    const double visible = std::max(2.0, box.height() * (1.0 - std::pow(1.0 - b, 2.2)));
    CaptionOutline o;
    o.left = floorToDot(box.x / 2.0);
    o.top = floorToDot(box.y / 2.0);
    // Negating around floor rounds up, so a partly covered dot counts as inside; subtracting one
    // makes the bound inclusive. With x 10 and width 21 the columns run from 5 to 15.
    o.right = floorToDot(-std::floor(-(static_cast<double>(box.x) + box.width) / 2.0)) - 1;
    o.bottom = floorToDot(-std::floor(-(box.y + visible) / 2.0)) - 1;
    return o;
}

// Fills every dot the half-dot area touches, cut to the outline row by row. An area at x 14 with
// width 1 covers column 7 only, while x 15 with width 2 touches columns 7 and 8.
void CaptionPainter::fillArea(double x, double y, double w, double h, float level) const
{
    const int c0 = floorToDot(x / 2.0);
    const int c1 = floorToDot(-std::floor(-(x + w) / 2.0)) - 1;
    const int r0 = std::max(floorToDot(y / 2.0), outline.top);
    const int r1 = std::min(floorToDot(-std::floor(-(y + h) / 2.0)) - 1, outline.bottom);
    for (int r = r0; r <= r1; ++r)
    {
        int lo, hi;
        if (!outline.span(r, lo, hi))
            continue;
        for (int c = std::max(c0, lo); c <= std::min(c1, hi); ++c)
            plot(c, r, level, 0);
    }
}

// Draws 5 by 7 glyphs on a 6-dot pitch, starting at the nearest dot. maxChars limits code points,
// which lets the typing effect cut a line without splitting a multi-byte character.
void CaptionPainter::drawText(std::string_view text, double x, double y, float level, int mode, int maxChars) const
{
    // Columns are kept in 64 bits so that a long text cannot overflow before the comparison with
    // the outline; they are narrowed only after that.
    const long long x0 = roundToDot(x / 2.0);
    const int y0 = roundToDot(y / 2.0);
    std::size_t pos = 0;
    for (long long k = 0; pos < text.size() && k < maxChars; ++k)
    {
        const GlyphRows& rows = glyphForChar(nextCodePoint(text, pos));
        const long long cell = x0 + 6 * k;
        if (cell > outline.right)
            break; // the rest lies beyond the outline
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if ((rows[static_cast<std::size_t>(row)] & (0x10 >> col)) != 0)
                {
                    const long long c = cell + col;
                    if (c >= outline.left && outline.inside(static_cast<int>(c), y0 + row))
                        plot(static_cast<int>(c), y0 + row, level, mode);
                }
    }
}

namespace {

// The content of a box old enough to show it: title, tag and rule or the inline button, the typed
// lines with the cursor or the more-mark, and the button row.
void paintContent(const CaptionPainter& p, const CaptionBox& box)
{
    const double x = box.x, y = box.y, width = box.width;
    const int lineCount = static_cast<int>(box.lines.size());
    double ty = y + 30.0;
    if (!box.inlineButton)
    {
        p.drawText(box.title, x + 14.0, y + 6.0, 0.5f, 0);
        p.drawText(box.tag, x + width - 14.0 - 12.0 * chars(box.tag), y + 6.0, 0.5f, 0);
        p.fillArea(x + 14.0, y + 24.0, width - 28.0, 1.0, 0.25f);
    }
    else
    {
        // Puts the first text line at y + 8, level with the inline button's label.
        ty = y + 3.0;
        if (!box.buttons.empty() && !box.buttons[0].empty())
        {
            const double bx = box.inlineButtonX(), by = y + 8.0;
            const double c = chars(box.buttons[0]);
            if (box.defaultButton == 0)
            {
                p.fillArea(bx - 8.0, by - 4.0, 12.0 * c + 16.0, 20.0, 0.8f);
                // Text on a filled plate uses level 0 with mode 1, the same pair paint uses to
                // clear the panel.
                p.drawText(box.buttons[0], bx, by, 0.0f, 1);
            }
            else
            {
                p.drawText(box.buttons[0], bx, by, 0.95f, 0);
                if (box.hoverButton == 0)
                    p.fillArea(bx, by + 15.0, 12.0 * c, 1.0, 0.95f);
            }
        }
    }

    // Typed lines: the first line not typed in full is cut at the last typed character.
    int remaining = std::max(0, box.typedChars);
    int cursorLine = -1, cursorChars = 0;
    // Spends the typed count line by line. With lines of 10 and 8 characters and 13 typed, the
    // first is drawn whole, the second shows 3 and takes the cursor. A count ending exactly at a
    // line's end puts the cursor at the start of the next non-empty line; empty lines use up
    // nothing.
    for (int i = 0; i < lineCount; ++i)
    {
        const std::string& line = box.lines[static_cast<std::size_t>(i)];
        const int n = CaptionBox::characterCount(line);
        const int shown = std::min(n, remaining);
        p.drawText(line, x + 14.0, ty + 5.0 + 24.0 * i, 0.95f, 0, shown);
        remaining -= shown;
        if (shown < n)
        {
            cursorLine = i;
            cursorChars = shown;
            break;
        }
    }
    if (cursorLine >= 0)
    {
        // The cursor blinks with the box's age: on for 140 ms of every 250.
        if (std::fmod(box.ageMs, 250.0) < 140.0)
            p.fillArea(x + 14.0 + 12.0 * cursorChars + 2.0, ty + 5.0 + 24.0 * cursorLine, 10.0, 14.0, 0.95f);
    }
    else if (box.moreMark && lineCount > 0)
    {
        const double cx = x + 14.0 + 12.0 * chars(box.lines.back());
        const double ly = ty + 5.0 + 24.0 * (lineCount - 1);
        // Three bars of 10, 6 and 2 units, each indented 2 further, form a triangle pointing down.
        // It appears only once all lines are typed in full.
        for (int k = 0; k < 3; ++k)
            p.fillArea(cx + 6.0 + 2.0 * k, ly + 6.0 + 2.0 * k, 10.0 - 4.0 * k, 2.0, 0.95f);
    }

    if (box.inlineButton)
        return;
    const double ys = y + 36.0 + 24.0 * lineCount;
    for (double hx = x + 14.0; hx < x + width - 14.0; hx += 4.0)
        p.fillArea(hx, ys - 1.0, 1.0, 1.0, 0.3f); // one dot on row floor((ys − 1)/2)
    const auto& labels = rowLabels(box);
    const bool ownButtons = !box.buttons.empty();
    for (int i = 0; i < static_cast<int>(labels.size()); ++i)
    {
        const std::string& label = labels[static_cast<std::size_t>(i)];
        // An empty label draws nothing but still holds its slot and index, so the other buttons
        // stay in place.
        if (label.empty())
            continue;
        const double bx = box.buttonX(i);
        const double c = chars(label);
        const bool isDefault = i == box.defaultButton;
        double labelY = ys + 6.0;
        if (!ownButtons)
        {
            if (isDefault)
                p.fillArea(bx - 8.0, ys + 2.0, 12.0 * c + 16.0, 20.0, 0.8f);
            // In the default row the middle entry gets no hover underline.
            if (i == box.hoverButton && i != 1 && !isDefault)
                p.fillArea(bx, ys + 21.0, 12.0 * c, 1.0, 0.95f);
        }
        else
        {
            const CaptionRect r = box.buttonBounds(i);
            if (isDefault)
                p.fillArea(r.x, r.y, r.width, r.height, 0.8f);
            else
            {
                p.fillArea(r.x, r.y, r.width, 2.0, 0.75f);
                p.fillArea(r.x, r.y + r.height - 2.0, r.width, 2.0, 0.75f);
                p.fillArea(r.x, r.y, 2.0, r.height, 0.75f);
                p.fillArea(r.x + r.width - 2.0, r.y, 2.0, r.height, 0.75f);
            }
            if (i == box.hoverButton && !isDefault)
                p.fillArea(bx, r.y + r.height - 6.0, 12.0 * c, 1.0, 0.95f);
            labelY = r.y + 6.0;
        }
        if (isDefault)
            p.drawText(label, bx, labelY, 0.0f, 1);
        else
            p.drawText(label, bx, labelY, 0.95f, 0);
    }
}

} // namespace

// Paints by age: a line growing along the top until 55 ms, the panel opening downwards until 126
// ms, and the content from 166 ms. Later passes draw over earlier ones, so clearing comes first,
// then content, then outline and frame.
void CaptionBox::paint(const DotPlotter& plot, const CaptionBox& box)
{
    const CaptionOutline o = CaptionOutline::of(box);
    if (box.ageMs <= 55.0)
    {
        const double a = std::min(1.0, std::max(0.0, box.ageMs) / 55.0);
        // The line slows as it nears the right side: at 27.5 ms it already spans 87.5% of the
        // width.
        const double reach = box.x + box.width * (1.0 - std::pow(1.0 - a, 3.0));
        const int end = std::min(floorToDot(std::trunc(reach / 2.0)), ScreenRaster::kWidth);
        for (int c = std::max(o.left, -1); c <= end; ++c)
            plot(c, o.top, 0.95f, 0);
        return;
    }

    // Row by row over the inside spans, clamped to the raster (the plotter drops nothing else).
    const int r0 = std::max(o.top, 0), r1 = std::min(o.bottom, ScreenRaster::kHeight - 1);
    const auto onRaster = [](int& lo, int& hi) {
        lo = std::max(lo, 0);
        hi = std::min(hi, ScreenRaster::kWidth - 1);
    };
    for (int r = r0; r <= r1; ++r)
    {
        int lo, hi;
        if (!o.span(r, lo, hi))
            continue;
        onRaster(lo, hi);
        for (int c = lo; c <= hi; ++c)
            plot(c, r, 0.0f, 1);
    }

    const CaptionPainter p(plot, o);
    if (box.ageMs >= 166.0)
        paintContent(p, box);

    // The outline: inside dots off the interior, which is what the rows above and below both
    // cover, less the row's own ends.
    for (int r = r0; r <= r1; ++r)
    {
        int lo, hi, aboveLo, aboveHi, belowLo, belowHi;
        if (!o.span(r, lo, hi))
            continue;
        const bool above = o.span(r - 1, aboveLo, aboveHi);
        const bool below = o.span(r + 1, belowLo, belowHi);
        int innerLo = hi + 1, innerHi = hi; // empty unless both neighbours have dots
        if (above && below)
        {
            // With a row spanning 10 to 50, 12 to 48 above and 10 to 50 below, the interior is 12
            // to 48, so dots 10, 11, 49 and 50 are drawn. This closes the steps where the span
            // changes between rows.
            innerLo = std::max({ lo + 1, aboveLo, belowLo });
            innerHi = std::min({ hi - 1, aboveHi, belowHi });
        }
        // Without an interior the first run takes the whole row and the second is empty; crossed
        // bounds would otherwise make the two runs overlap.
        if (innerLo > innerHi)
        {
            innerLo = hi + 1;
            innerHi = hi;
        }
        int a = lo, b = innerLo - 1;
        // Clamped only after the interior is known, so a box cut off by the raster's edge gets no
        // false border there.
        onRaster(a, b);
        for (int c = a; c <= b; ++c)
            plot(c, r, 0.9f, 0);
        a = innerHi + 1;
        b = hi;
        onRaster(a, b);
        for (int c = a; c <= b; ++c)
            plot(c, r, 0.9f, 0);
    }

    const auto frameDot = [&](int c, int r) {
        if (o.inside(c, r))
            plot(c, r, 0.22f, 0);
    };
    // The inner frame lies two dots inside the outline. At a difference of 4 its top and bottom
    // rows would coincide, so a panel that low skips them.
    if (o.bottom - o.top > 4)
        for (int c = std::max(o.left + 2, 0); c <= std::min(o.right - 2, ScreenRaster::kWidth - 1); ++c)
        {
            frameDot(c, o.top + 2);
            frameDot(c, o.bottom - 2);
        }
    for (int r = std::max(o.top + 2, 0); r <= std::min(o.bottom - 2, ScreenRaster::kHeight - 1); ++r)
    {
        frameDot(o.left + 2, r);
        frameDot(o.right - 2, r);
    }

    // The same progress as in CaptionOutline::of, so the bright bottom edge follows the opening
    // panel and disappears at 126 ms, when it is fully open.
    const double b = std::clamp((box.ageMs - 55.0) / 71.0, 0.0, 1.0);
    if (b < 1.0)
        for (int c = std::max(o.left, 0); c <= std::min(o.right, ScreenRaster::kWidth - 1); ++c)
            plot(c, o.bottom, 1.4f, 0);
}

} // namespace vantle
