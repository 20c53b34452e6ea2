// The raster's planes, its plotting rules and its shape primitives (disk, ellipse, dashed line,
// marked plot). Every primitive computes whole dots and drops those outside the clip rows.
#include "screen/ScreenRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace vantle {

namespace {

// Allocates the raster's float planes and breaks shapes down into single dots. The disk, ellipse
// and line walk their points and pass each to plot or plotColoured, which check the bounds and
// decide by brightness whether the dot changes. Fractional coordinates first go through a
// saturating conversion. Marked plots go to a plane of their own, while plotDot writes straight to
// the levels and colours and ignores the clip rows.
constexpr std::align_val_t kPlaneAlignment { 32 };
constexpr double kDotLimit = 1073741824.0; // 2^30: far outside the raster, safe to add to

// The limits are tested before the cast because converting a double outside int's range is
// undefined.
int saturatedDot(double v) noexcept
{
    if (!(v > -kDotLimit)) // NaN too
        return -static_cast<int>(kDotLimit);
    return v < kDotLimit ? static_cast<int>(v) : static_cast<int>(kDotLimit);
}

} // namespace

// The aligned operator new returns uninitialised memory, so the fill must come before any read.
// AlignedFree has to pass the same alignment when it releases the block.
DotPlane::DotPlane(std::size_t n)
    : values(static_cast<float*>(::operator new[](n * sizeof(float), kPlaneAlignment))), count(n)
{
    fill(0.0f);
}

void DotPlane::AlignedFree::operator()(float* p) const noexcept
{
    ::operator delete[](p, kPlaneAlignment);
}

void DotPlane::fill(float v) noexcept
{
    std::fill(values.get(), values.get() + count, v);
}

int floorToDot(double v) noexcept
{
    return saturatedDot(std::floor(v));
}

int roundToDot(double v) noexcept
{
    return saturatedDot(std::round(v));
}

ScreenRaster::ScreenRaster()
{
    // Reserving one entry per dot up front keeps plotMarked from reallocating during a frame while
    // each dot is listed at most once.
    touched.reserve(kDots);
}

void ScreenRaster::plotColoured(int x, int y, float v, const float* rgb) noexcept
{
    if (!isPlottable(x, y))
        return;
    const std::size_t i = static_cast<std::size_t>(y * kWidth + x);
    // On equal levels the later plot wins, so drawing order decides the colour.
    if (v >= levels[i])
    {
        levels[i] = v;
        colours[3 * i] = rgb[0];
        colours[3 * i + 1] = rgb[1];
        colours[3 * i + 2] = rgb[2];
    }
}

void ScreenRaster::fillDisk(int cx, int cy, int r, float level) noexcept
{
    if (r < 0)
        return;
    // Only the rows and columns that can be plotted are visited (same dots as the whole square).
    const long long r2 = static_cast<long long>(r) * r;
    // The bounds are computed in 64 bits because centre plus or minus radius could overflow an
    // int.
    const long long top = std::max<long long>({ static_cast<long long>(cy) - r, clipTop, 0 });
    const long long bottom = std::min<long long>({ static_cast<long long>(cy) + r, clipBottom, kHeight - 1 });
    const long long left = std::max<long long>(static_cast<long long>(cx) - r, 0);
    const long long right = std::min<long long>(static_cast<long long>(cx) + r, kWidth - 1);
    for (long long y = top; y <= bottom; ++y)
    {
        const long long dy = y - cy;
        for (long long x = left; x <= right; ++x)
        {
            const long long dx = x - cx;
            // For r = 3 the limit is 9: offset (2, 2) gives 8 and is drawn, (3, 1) gives 10 and is
            // not.
            if (dx * dx + dy * dy <= r2)
                plot(static_cast<int>(x), static_cast<int>(y), level);
        }
    }
}

void ScreenRaster::drawEllipse(double cx, double cy, double rx, double ry, float level, const float* colour) noexcept
{
    // Radii 10 and 5 give 60 points. On a circle larger than the minimum of 24 points covers,
    // neighbours lie about 0.79 dot apart, which keeps the outline closed.
    const int n = std::max(24, saturatedDot(std::trunc((rx + ry) * 4.0)));
    constexpr double kTwoPi = 6.28318530717958647692;
    for (int k = 0; k < n; ++k)
    {
        const double a = kTwoPi * k / n;
        const int x = floorToDot(cx + rx * std::cos(a));
        const int y = floorToDot(cy + ry * std::sin(a));
        if (colour != nullptr)
            plotColoured(x, y, level, colour);
        else
            plot(x, y, level);
    }
}

void ScreenRaster::drawDashedLine(int x0, int y0, int x1, int y1, float level, int period, const float* colour) noexcept
{
    // 64-bit walk: the ends may be any ints, the visited points stay within 2048 of the start.
    long long x = x0, y = y0;
    const long long dx = std::llabs(static_cast<long long>(x1) - x0);
    const long long dy = -std::llabs(static_cast<long long>(y1) - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    // Bresenham's error term, with dy kept negative. From (0, 0) to (4, 2) it starts at 4 − 2 = 2
    // and the walk visits (0, 0), (1, 1), (2, 1), (3, 2), (4, 2).
    long long e = dx + dy;
    for (int k = 0; k < 2048; ++k)
    {
        // k also counts points outside the raster, so the dashes stay anchored to the line's
        // start. Period 4 draws two points and skips two; period 1 draws nothing, as 1 / 2 is 0.
        // The bounds must hold before x and y are narrowed to int.
        if ((period <= 0 || k % period < period / 2) && x >= 0 && x < kWidth && y >= 0 && y < kHeight)
        {
            if (colour != nullptr)
                plotColoured(static_cast<int>(x), static_cast<int>(y), level, colour);
            else
                plot(static_cast<int>(x), static_cast<int>(y), level);
        }
        if (x == x1 && y == y1)
            break;
        // Taken once before either step, so both tests see the same error and one pass can move
        // diagonally.
        const long long e2 = 2 * e;
        if (e2 >= dy)
        {
            e += dy;
            x += sx;
        }
        if (e2 <= dx)
        {
            e += dx;
            y += sy;
        }
    }
}

void ScreenRaster::plotMarked(int x, int y, float level)
{
    if (!marking || !isPlottable(x, y))
        return;
    const std::size_t i = static_cast<std::size_t>(y * kWidth + x);
    // A positive level makes the mark non-zero, so later hits on the dot do not list it again.
    if (marks[i] == 0.0f)
        touched.push_back(static_cast<std::uint32_t>(i));
    marks[i] = std::max(marks[i], level);
}

bool BevelBox::span(int r, int& lo, int& hi) const noexcept
{
    lo = 0;
    hi = -1;
    if (r < top || r > bottom || left > right)
        return false;
    // min(c − left, right − c) ≥ cut holds exactly on left + cut ≤ c ≤ right − cut.
    const long long dy = std::min<long long>(static_cast<long long>(r) - top, static_cast<long long>(bottom) - r);
    // The top row (dy = 0) loses 3 dots at each end, the next rows 2 and 1, then none: columns
    // 10..20 become 13..17, 12..18, 11..19, 10..20. In a box five columns wide the first row's
    // ends cross and it has no span.
    const long long cut = std::max<long long>(0, 3 - dy);
    const long long l = left + cut, h = right - cut;
    if (l > h)
        return false;
    lo = static_cast<int>(l);
    hi = static_cast<int>(h);
    return true;
}

bool BevelBox::inside(int c, int r) const noexcept
{
    int lo, hi;
    return span(r, lo, hi) && c >= lo && c <= hi;
}

void plotDot(ScreenRaster& raster, const float* rgb, int x, int y, float level, int mode) noexcept
{
    if (x < 0 || x >= ScreenRaster::kWidth || y < 0 || y >= ScreenRaster::kHeight)
        return;
    const std::size_t i = static_cast<std::size_t>(y * ScreenRaster::kWidth + x);
    // Mode 1 skips the comparison and can therefore darken a dot; in other modes an equal level
    // still replaces the colour.
    if (mode != 1 && level < raster.levels[i])
        return;
    raster.levels[i] = level;
    raster.colours[3 * i] = rgb[0];
    raster.colours[3 * i + 1] = rgb[1];
    raster.colours[3 * i + 2] = rgb[2];
}

} // namespace vantle
