// The CRT picture renderer: turns the dot raster into a curved phosphor screen behind glass, set
// into the case photograph. Everything that depends only on the picture size is prepared once
// (renderBezel); a frame is a few filters on fixed dot-sized grids and one pass over the screen
// pixels. Message thread only.
#pragma once

#include "screen/ScreenRaster.h"
#include "screen/ScreenScheme.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantle {

/// The barrel mapping between picture pixels and dots: the picture centre shows dot (128, 92) and
/// the 256 × 184 dots span 256·dotPitch × 184·dotPitch pixels before the bulge.
struct CrtGeometry
{
    double imageWidth = 1290.0; ///< picture width in pixels (A)
    double imageHeight = 990.0; ///< picture height in pixels (B)
    double dotPitch = 4.8;      ///< picture pixels per dot before distortion
    double curvature = 0.06;    ///< bulge strength; 0 maps linearly
    int pixelWidth = 0;         ///< the prepared picture size in whole pixels; 0 × 0 until prepared
    int pixelHeight = 0;

    /// Forward mapping: picture position (u, v) in pixels → dot position (may lie outside the grid).
    /// Needs a positive picture size and dot pitch.
    void imageToDot(double u, double v, double& dotX, double& dotY) const noexcept;

    /// Inverse mapping: dot position → picture position (u, v) in pixels, by 12 Newton steps on
    /// the forward mapping; round-trips within 0.001 dot over the screen. Needs a positive picture
    /// size and dot pitch.
    void dotToImage(double dotX, double dotY, double& u, double& v) const noexcept;
};

/// What a frame needs of one screen pixel, all in small integers.
struct CrtPixel
{
    std::uint32_t cell;     ///< top-left cell of the pixel's 2 × 2 cells in the padded grid
    std::uint8_t w00, w01, w10, w11; ///< sharpened bilinear weights of the four cells (×255)
    std::uint8_t b00, b01, b10, b11; ///< plain bilinear weights times brightness (×255)
    std::uint8_t brightness; ///< vignette (×255); 0 more than 11 dots outside the grid
    std::uint8_t edge;       ///< ambient light falling off towards the edge (×255)
    std::uint8_t phase;      ///< position within the dot row, 0..32
    std::uint8_t quadrant;   ///< nearest of the four cells: 2 when lower, +1 when right
    std::uint16_t base[3];   ///< red, green, blue the glass shows without light (×65535)
    std::uint16_t mul[3];    ///< red, green, blue share of dot light that passes (×65535)
};

/// The records of four neighbouring pixels of one row, field by field (28 bytes a pixel), so that
/// a frame shades four pixels at once. A row's last block may have unused lanes (all zero).
struct alignas(16) CrtPixelBlock
{
    std::uint32_t cell[4];
    std::uint8_t w[4][4];    ///< [w00, w01, w10, w11][lane]
    std::uint8_t b[4][4];    ///< [b00, b01, b10, b11][lane]
    std::uint8_t brightness[4];
    std::uint8_t edge[4];
    std::uint8_t phase[4];
    std::uint8_t quadrant[4];
    std::uint16_t base[3][4]; ///< [channel][lane]
    std::uint16_t mul[3][4];  ///< [channel][lane]

    /// The record of lane 0..3.
    CrtPixel get(int lane) const noexcept;
    /// Sets lane 0..3 to p.
    void set(int lane, const CrtPixel& p) noexcept;
};

/// Columns firstColumn ≤ x < endColumn of row are screen pixels; their records fill
/// ceil((endColumn − firstColumn) / 4) blocks, the row's first block after the previous row's.
struct CrtRowSpan
{
    int row;
    int firstColumn;
    int endColumn;
};

/// Forms of the pass over the screen pixels: eight pixels at a time where the processor has AVX2
/// (fastest), four at a time with SSE2 (sse2, x86-64's baseline), one pixel and channel at a time
/// (plain, also where neither is). The vector forms do the plain form's operations in its order,
/// so all three give the same pixels, bit for bit.
enum class CrtPixelPass
{
    fastest,
    sse2,
    plain
};

/// Renderer state: the geometry, the per-pixel records made by renderBezel, the case background
/// and the work planes of a frame. Prepare with renderBezel before rendering; until then (and
/// after a preparation for a size of 0) renderCrtImage draws nothing.
class CrtRenderer
{
public:
    static constexpr int kGridWidth = 280;  ///< padded grid: the dots with 12 cells of margin
    static constexpr int kGridHeight = 208;
    static constexpr int kGridMargin = 12;
    static constexpr int kGridCells = kGridWidth * kGridHeight;
    static_assert(kGridCells <= 65536, "a cell index fits 16 bits");
    static constexpr int kHalfWidth = 140;  ///< half grid of the glow
    static constexpr int kHalfHeight = 104;
    static constexpr int kHalfCells = kHalfWidth * kHalfHeight;

    CrtGeometry geometry;        ///< 1290 × 990, pitch 4.8, curvature 0.06 until prepared
    bool sharpScanlines = false; ///< dot pitch ≥ 2.5: dots show scan lines
    bool plain = false;          ///< prepared without a case picture (the zoomed screen)
    bool backgroundWritten = false; ///< the case background is in the current picture

    std::vector<CrtPixelBlock> pixelBlocks; ///< the records of the screen pixels, row by row
    std::vector<CrtRowSpan> rowSpans;   ///< one per row that has screen pixels, in order
    /// The cells of each block's four pixels (an unused lane repeats the first), apart from the
    /// records so that a frame finds the blocks to shade without reading them.
    std::vector<std::array<std::uint16_t, 4>> blockCells;
    std::size_t screenPixels = 0;       ///< number of screen pixels (records in use)
    std::vector<std::uint8_t> picture1; ///< case picture RGB of each screen pixel in row order; empty (black) when plain
    std::vector<std::uint8_t> picture2; ///< glass picture RGB of each screen pixel in row order; empty (black) without one
    std::vector<std::uint8_t> mask;     ///< mask byte of each screen pixel in row order; empty: no mask
    std::vector<std::uint32_t> background; ///< opaque ARGB of each pixel outside the screen area, row order

    std::array<float, 256> toLinear {};       ///< sRGB byte → linear
    /// linear i/4096 → sRGB byte (i ≤ 4096); three bytes of padding, for the vector pass's four-byte gathers
    std::array<std::uint8_t, 4100> toSrgb {};
    std::array<float, 1025> knee {};          ///< soft limit of channel values above 0.8
    std::array<std::array<float, 33>, 17> scanProfile {}; ///< scan-line gain by brightness row and phase
    float cachedTint[3] { -1.0f, -1.0f, -1.0f }; ///< linear background the base values were made for

    // Work planes of a frame (fixed size, independent of the picture).
    DotPlane paddedLevels { kGridCells };      ///< dot levels on the padded grid (0 in the margin)
    DotPlane halo { kGridCells };              ///< the halo light of each cell
    DotPlane haloRows { kGridCells };          ///< the halo after its row pass
    DotPlane paddedColours { 4 * kGridCells }; ///< red, green, blue and a zero per cell
    DotPlane glowColours { 4 * kGridCells };   ///< glow and halo light per cell, then the cell's level
    DotPlane glow { 4 * kHalfCells };          ///< the glow of the half grid, four floats per cell as above
    DotPlane glowWide { 4 * kHalfCells };      ///< the glow blurred wide
    DotPlane glowScratch { 4 * kHalfCells };   ///< scratch of the blurs
    float gridPhosphor[3] { -1.0f, -1.0f, -1.0f }; ///< phosphor colour in the margin of paddedColours

    /// Test switch for the pass over the screen pixels; every form gives the same pixels.
    CrtPixelPass pixelPass = CrtPixelPass::fastest;

    // What a frame keeps of the last one, so that it shades only the pixels whose cells changed.
    std::vector<std::uint8_t> colourChanged = std::vector<std::uint8_t>(kGridCells); ///< a dot's colour changed (0 in the margin)
    std::vector<std::uint8_t> cellChanged = std::vector<std::uint8_t>(kGridCells);   ///< a cell's level, light or colour changed
    std::vector<std::uint8_t> quadChanged = std::vector<std::uint8_t>(kGridCells);   ///< a cell or its right, lower or diagonal neighbour changed
    /// The picture holds the last frame: false after a preparation, a new tint or phosphor, and
    /// when set false by a caller whose picture's pixels were changed elsewhere (or that wants the
    /// cost of a whole frame).
    bool pictureHoldsLastFrame = false;
    const std::uint32_t* lastPixels = nullptr; ///< the picture and stride of the last frame
    int lastStride = 0;
    CrtPixelPass lastPass = CrtPixelPass::fastest; ///< the pass that shaded the last frame
    std::size_t shadedPixels = 0; ///< screen pixels the last frame shaded; the others kept their value

    CrtRenderer() = default;
    CrtRenderer(const CrtRenderer&) = delete;
    CrtRenderer& operator=(const CrtRenderer&) = delete;
};

/// The vignette's falloff s^1.3 for 0 ≤ s ≤ 1.5 (clamped into that range), from a table with
/// linear interpolation: within 2e-6 of std::pow over the whole range. Any thread.
double vignetteFalloff(double s) noexcept;

/// Prepares renderer for a picture of w × h pixels with the given dot pitch and curvature.
/// picture1 (the case) and picture2 (the glass) are w·h·3 RGB bytes and mask w·h bytes (non-zero:
/// screen); an array of any other size counts as none. No picture1 prepares the plain screen (no
/// case, a lighter vignette); no mask makes the whole picture screen. w or h ≤ 0 leaves nothing to
/// draw. Allocates (nothing again at the same size and screen area); forces the next frame to tint
/// and to write the background.
void renderBezel(CrtRenderer& renderer, int w, int h, double dotPitch, double curvature,
                 const std::vector<std::uint8_t>& picture1, const std::vector<std::uint8_t>& picture2,
                 const std::vector<std::uint8_t>& mask);

/// Recomputes the base values of every screen pixel for the linear background colour bg (three
/// floats): the glass takes the colour, textured by the case picture and overlaid by the glass.
void tintScreenGlass(CrtRenderer& renderer, const float* bg) noexcept;

/// Three passes of a horizontal then vertical box filter of radius r over plane, 140 × 104 cells
/// of channels interleaved floats (1, or 4 as the renderer's glow), each channel on its own; cells
/// outside count as 0 and the divisor is always 2r + 1. scratch is a second plane of that size
/// (its contents are lost). Running sums restarted every 8 cells: a result differs from the exact
/// mean by float rounding only and depends only on the cells within 8 + r of it. Nothing when
/// r < 0 or channels is not 1 or 4.
void boxBlur3(float* plane, float* scratch, int r, int channels = 1) noexcept;

/// Writes one frame of raster in scheme into the prepared picture: pixels is ARGB, stride its
/// line length in pixels (at least the prepared width). The background is written on the first
/// frame after a preparation. A frame into the same picture at the same stride as the last one
/// takes the picture to hold that frame and shades only the screen pixels whose cells changed;
/// otherwise (and after a preparation, a new tint or phosphor, or pictureHoldsLastFrame set false)
/// it shades every screen pixel. Either way the picture ends the same. Levels below 0 or NaN
/// count as 0 and levels above 64 as 64; colours are clamped to 0..1 (NaN as 0).
/// Nothing when unprepared, the picture size is 0, pixels is null or stride is too short.
/// Allocates nothing.
void renderCrtImage(CrtRenderer& renderer, const ScreenRaster& raster, const ScreenScheme& scheme,
                    std::uint32_t* pixels, int stride) noexcept;

} // namespace vantle
