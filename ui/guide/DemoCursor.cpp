// The ghost cursor's dots: the sprite table turned into pixels once, its outline derived from it,
// and the three drawing passes the frame renderer runs over the popup menu.
#include "guide/DemoCursor.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace vantle {
namespace {

// Supplies the pointer's shape and draws it, along with its drag line and click marks, as single
// dots through the caller's plotter. The character rows become pixels once, and the outline is
// computed from those pixels, so editing the rows changes both. The two pixel lists are the only
// state kept between calls; the drawing functions work from their arguments alone. The line and
// the marks use mode 0, whereas the pointer overwrites with mode 1.
constexpr const char* kSpriteRows[] = {
    "X",
    "XX",
    "X#X",
    "X##X",
    "X###X",
    "X####X",
    "X#####X",
    "X###XXXX",
    "X#X#X",
    "XX.X#X",
    "X...X#X",
    ".....XX",
};

std::vector<CursorPixel> buildSprite()
{
    std::vector<CursorPixel> pixels;
    int row = 0;
    for (const char* text : kSpriteRows)
    {
        for (int column = 0; text[column] != '\0'; ++column)
            if (text[column] != '.')
                pixels.push_back({ column, row, text[column] == 'X' });
        ++row;
    }
    return pixels;
}

// Collects the free neighbours of the sprite pixels. The filled set has to be complete before the
// second loop, or sprite pixels would be taken for outline. Gaps inside the shape count too, such
// as column 2 of row 9, and coordinates can be −1, as beside the tip.
std::vector<CursorPixel> buildOutline(const std::vector<CursorPixel>& sprite)
{
    std::set<std::pair<int, int>> filled;
    for (const CursorPixel& p : sprite)
        filled.insert({ p.column, p.row });
    std::set<std::pair<int, int>> seen;
    std::vector<CursorPixel> outline;
    constexpr int kSides[4][2] = { { -1, 0 }, { 1, 0 }, { 0, -1 }, { 0, 1 } };
    for (const CursorPixel& p : sprite)
        for (const auto& side : kSides)
        {
            const std::pair<int, int> at { p.column + side[0], p.row + side[1] };
            if (filled.count(at) == 0 && seen.insert(at).second)
                outline.push_back({ at.first, at.second, true });
        }
    return outline;
}

int nearest(double v) noexcept
{
    return static_cast<int>(std::lround(v));
}

} // namespace

double easeOutCubic(double x) noexcept
{
    // Halfway, x = 0.5, c is 0.5 and the result 1 − 0.125 = 0.875.
    const double c = 1.0 - std::clamp(x, 0.0, 1.0);
    return 1.0 - c * c * c;
}

const std::vector<CursorPixel>& cursorSprite()
{
    static const std::vector<CursorPixel> sprite = buildSprite();
    return sprite;
}

const std::vector<CursorPixel>& cursorOutline()
{
    static const std::vector<CursorPixel> outline = buildOutline(cursorSprite());
    return outline;
}

void plotCursorLine(const DotPlotter& plot, float x0, float y0, float x1, float y1, float alpha)
{
    const double dx = x1 - x0, dy = y1 - y0;
    const double length = std::hypot(dx, dy);
    // Rejects a zero length, which the loop divides by, and in this negated form NaN as well.
    if (!(length > 0.0) || !std::isfinite(length))
        return;
    for (double d = 0.0; d < length; d += 3.0)
        plot(nearest(x0 + dx * d / length), nearest(y0 + dy * d / length), alpha * 0.5f, 0);
}

void plotCursorMark(const DotPlotter& plot, float x, float y, double age, int kind)
{
    // At age 0.16 f is 0.5, which gives radius 5.5 and level 0.55, or 0.385 for kind 1; at the end
    // of its life the mark reaches level 0.
    const double f = age / kCursorMarkLife;
    const double r = 7.0 * f + 2.0;
    const float level = static_cast<float>((1.0 - f) * 1.1 * (kind == 1 ? 0.7 : 1.0));
    if (kind == 2)
    {
        // The small tolerance keeps rounding errors from dropping the last step at +r. Corners are
        // plotted twice, which mode 0 leaves unchanged.
        for (double s = -r; s <= r + 1e-9; s += 1.0)
        {
            plot(nearest(x + s), nearest(y - r), level, 0);
            plot(nearest(x + s), nearest(y + r), level, 0);
            plot(nearest(x - r), nearest(y + s), level, 0);
            plot(nearest(x + r), nearest(y + s), level, 0);
        }
        return;
    }
    constexpr double kStep = 3.14159265358979323846 / 12.0;
    for (int i = 0; i < 24; ++i)
        plot(nearest(x + r * std::cos(i * kStep)), nearest(y + 0.85 * r * std::sin(i * kStep)), level, 0);
}

void plotCursorPointer(const DotPlotter& plot, float x, float y, float alpha, bool pressed)
{
    // Keeps NaN and huge positions away from the conversion to int in nearest.
    if (!std::isfinite(x) || !std::isfinite(y) || std::abs(x) > 1e6f || std::abs(y) > 1e6f)
        return;
    const int tipX = nearest(x) + (pressed ? 1 : 0);
    const int tipY = nearest(y) + (pressed ? 1 : 0);
    // Level 0 needs mode 1 here, since mode 0 keeps the brighter dot and could not darken the
    // picture.
    if (alpha > 0.5f)
        for (const CursorPixel& p : cursorOutline())
            plot(tipX + p.column, tipY + p.row, 0.0f, 1);
    const float fill = pressed ? 0.9f : 0.42f;
    for (const CursorPixel& p : cursorSprite())
        plot(tipX + p.column, tipY + p.row, alpha * (p.isOutline ? 1.15f : fill), 1);
}

} // namespace vantle
