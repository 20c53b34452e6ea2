// The 256 × 184 dot raster that every layer of the screen draws into once per frame, with its
// plotting rules and primitives. Plain planes of floats, allocated once; message thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace rsface {
class FieldScene;
}

namespace vantle {

/// A zero-filled float array allocated once, 32-byte aligned. Planes of one raster exchange their
/// storage (swap) instead of copying; a pointer into a plane is good until the next exchange.
class DotPlane
{
public:
    explicit DotPlane(std::size_t count);

    float* data() noexcept { return values.get(); }
    const float* data() const noexcept { return values.get(); }
    std::size_t size() const noexcept { return count; }
    float& operator[](std::size_t i) noexcept { return values[i]; }
    float operator[](std::size_t i) const noexcept { return values[i]; }
    /// Sets every value to v.
    void fill(float v) noexcept;

    friend void swap(DotPlane& a, DotPlane& b) noexcept
    {
        a.values.swap(b.values);
        std::swap(a.count, b.count);
    }

private:
    struct AlignedFree
    {
        void operator()(float* p) const noexcept;
    };
    std::unique_ptr<float[], AlignedFree> values;
    std::size_t count;
};

/// floor(v) as a dot coordinate; values beyond ±2^30 (and NaN) saturate to a coordinate far
/// outside the raster, so a wild input is dropped instead of overflowing.
int floorToDot(double v) noexcept;
/// v rounded to the nearest dot, halves away from zero (as lround); saturates as floorToDot.
int roundToDot(double v) noexcept;

/// A box of dots left..right × top..bottom (inclusive) with each corner cut by a bevel three dots
/// deep: dot (c, r) is inside when min(r − top, bottom − r) + min(c − left, right − c) ≥ 3. The
/// shape of the caption box and the popup menu's pages.
struct BevelBox
{
    int left = 0, top = 0, right = -1, bottom = -1;

    /// True when dot (c, r) lies inside: within the bounds and off the three-dot corner cuts.
    bool inside(int c, int r) const noexcept;
    /// The inside columns lo..hi of row r; false (and lo > hi) for a row with none.
    bool span(int r, int& lo, int& hi) const noexcept;
};

/// The screen's dot raster. Dot (x, y) has index y·256 + x; x runs 0..255 to the right, y 0..183
/// downwards. Levels are brightness (0 dark, 1 fully lit) and are never clamped here. Unless an
/// operation says otherwise a plot keeps the brighter of the old and the new level (the max rule)
/// and leaves the colour alone. Message thread only; nothing allocates after construction.
class ScreenRaster
{
public:
    static constexpr int kWidth = 256;
    static constexpr int kHeight = 184;
    static constexpr int kDots = kWidth * kHeight;
    static constexpr std::uint32_t kNoiseSeed = 0x2545F491u; ///< first state of the noise generator

    DotPlane levels { kDots };      ///< level of every dot
    DotPlane colours { 3 * kDots }; ///< red, green, blue (0..1) of dot i at 3i, 3i+1, 3i+2
    int clipTop = 0;                ///< first row (inclusive) that primitives may touch
    int clipBottom = kHeight - 1;   ///< last row (inclusive) that primitives may touch
    float shake = 0.0f;             ///< shake amount in dots; decayed by applyShake every frame
    rsface::FieldScene* fieldScene = nullptr; ///< the scene's field drawing, not owned; may be null
    bool segmentFont = false;       ///< normal-size text uses the segment font
    DotPlane glowLevels { kDots };  ///< afterglow levels, kept by the chrome between frames
    DotPlane glowColours { 3 * kDots };    ///< afterglow colours
    DotPlane scratchLevels { kDots };      ///< work plane of the shake pass (the previous levels after a shift)
    DotPlane scratchColours { 3 * kDots }; ///< work plane of the shake pass (the previous colours after a shift)
    DotPlane marks { kDots };       ///< mark plane of halo text; sized with the other planes
    std::vector<std::uint32_t> touched; ///< dot indices whose mark a marked plot found at exactly 0
    bool marking = false;           ///< text and plotMarked also write the mark plane
    std::uint32_t noiseState = kNoiseSeed; ///< xorshift32 state shared by the shake pass and the field
    DotPlane glitchRowLevels { kWidth };      ///< one row's levels, the glitch noise's copy buffer
    DotPlane glitchRowColours { 3 * kWidth }; ///< one row's colours, the glitch noise's copy buffer
    DotPlane cutoutLevels { kDots };          ///< work plane of a highlighted page row's text cut-out

    /// Allocates and zero-fills every plane; clip rows 0..183; room for one mark per dot in touched.
    ScreenRaster();
    ScreenRaster(const ScreenRaster&) = delete;
    ScreenRaster& operator=(const ScreenRaster&) = delete;

    /// True when (x, y) lies in columns 0..255 and inside both the raster's rows and the clip rows.
    bool isPlottable(int x, int y) const noexcept
    {
        return x >= 0 && x < kWidth && y >= 0 && y < kHeight && y >= clipTop && y <= clipBottom;
    }

    /// The level of dot (x, y); 0 outside the raster. The clip rows play no part.
    float levelAt(int x, int y) const noexcept
    {
        return (x >= 0 && x < kWidth && y >= 0 && y < kHeight) ? levels[static_cast<std::size_t>(y * kWidth + x)] : 0.0f;
    }

    /// Max rule: level = max(level, v) when the dot is plottable; the colour is left alone.
    void plot(int x, int y, float v) noexcept
    {
        if (isPlottable(x, y))
        {
            float& l = levels[static_cast<std::size_t>(y * kWidth + x)];
            if (v > l)
                l = v;
        }
    }

    /// Coloured rule: when the dot is plottable and v ≥ its level, sets the level to v and the
    /// colour to rgb (three floats).
    void plotColoured(int x, int y, float v, const float* rgb) noexcept;

    /// Filled disk of radius r around (cx, cy), max rule; nothing when r < 0.
    void fillDisk(int cx, int cy, int r, float level) noexcept;

    /// Ellipse outline of max(24, truncate((rx + ry)·4)) points around (cx, cy); the coloured
    /// rule with colour (three floats), the max rule when colour is null.
    void drawEllipse(double cx, double cy, double rx, double ry, float level, const float* colour) noexcept;

    /// Straight line from (x0, y0) to (x1, y1) of at most 2048 points. With period > 0 only the
    /// points k with k mod period < period / 2 are drawn (dashes); coloured rule with colour,
    /// max rule when colour is null.
    void drawDashedLine(int x0, int y0, int x1, int y1, float level, int period, const float* colour) noexcept;

    /// When marking is on and the dot is plottable: appends its index to touched if its mark is
    /// exactly 0, then mark = max(mark, level). The level plane is not touched.
    void plotMarked(int x, int y, float level);

    /// Writes text (bytes; a..z as A..Z) with its left edge at x and its top row at y in the 5 × 7
    /// font (the segment font instead when segmentFont is set and small is false), or the 3 × 5
    /// font when small. Wide doubles every bitmap dot to the right. A byte without a glyph draws
    /// nothing and still takes its advance. Max rule, plus a marked plot of every dot when marking
    /// is on. Returns the width advanced: bytes × 4 (small), × 7 (wide) or × 6.
    int drawText(std::string_view text, int x, int y, float level, bool wide, bool small);

    /// The next draw of the noise generator, in [0, 1): xorshift32 (13, 17, 5) on noiseState.
    float nextNoise() noexcept
    {
        std::uint32_t s = noiseState;
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        noiseState = s;
        return static_cast<float>(s & 0xFFFFFFu) * (1.0f / 16777216.0f);
    }
};

/// The plotting callback (x, y, level, mode) through which layers that do not hold the raster
/// draw: mode 1 overwrites, any other mode writes only when the level is at least the dot's. It
/// refers to a callable without owning or copying it (nothing allocates), so it must not outlive
/// that callable; it binds only to a named callable, never to a temporary.
class DotPlotter
{
public:
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::remove_cv_t<F>, DotPlotter>>>
    DotPlotter(F& body) noexcept
        : object(const_cast<void*>(static_cast<const void*>(std::addressof(body)))),
          call([](void* o, int x, int y, float level, int mode) { (*static_cast<F*>(o))(x, y, level, mode); })
    {
    }

    void operator()(int x, int y, float level, int mode) const { call(object, x, y, level, mode); }

private:
    void* object;
    void (*call)(void*, int, int, float, int);
};

/// The body of every plotter the screen hands out: drops the dot outside the 256 × 184 raster
/// (the clip rows play no part); with mode ≠ 1 drops it when level is below the dot's level;
/// otherwise writes the level and the phosphor colour rgb (three floats).
void plotDot(ScreenRaster& raster, const float* rgb, int x, int y, float level, int mode) noexcept;

} // namespace vantle
