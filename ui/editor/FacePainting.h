// The machine face's pixel work and geometry without JUCE: the wheels re-rendered from the case
// picture's own strip, their scale marks and value markers, the character knob's place, the
// follow button's sprite choice and burst, and the power button's pressed look (shadow patch and
// sunken top) with the image helpers they share. Pictures are read through a plain pixel view so
// that the editor hands in its decoded images without copying them. Any thread; no state.
#pragma once

#include "editor/EditorLayout.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vantle {

/// One wheel of the face, in face units: its edge (centre, radius, width, height, ridge count),
/// its printed scale (x, top, height, side −1 left / +1 right) and its value marker (centre x,
/// width, top, height).
struct FaceWheel
{
    double cx, cy, radius, w, h;
    int ridges;
    double scaleX, scaleTop, scaleHeight;
    int scaleSide;
    double markerCx, markerW, markerTop, markerHeight;
};

constexpr FaceWheel kDriveWheel { 817.5, 380, 32.5, 21, 60, 96, 803.75, 350, 60, -1, 817.5, 21, 350, 60 };
constexpr FaceWheel kOutputWheel { 800, 465.5, 17.875, 11.55, 33, 64, 792.45, 449, 33, -1, 800, 11.55, 449, 33 };
constexpr FaceWheel kMixWheel { 835, 465.5, 17.875, 11.55, 33, 64, 842.55, 449, 33, 1, 835, 11.55, 449, 33 };

/// Read-only pixels of a picture: byte offsets of red, green and blue inside a pixel, and the
/// strides in bytes. The data must outlive the view.
struct PixelSource
{
    const std::uint8_t* data = nullptr;
    int width = 0, height = 0;
    int pixelStride = 3, lineStride = 0;
    int red = 0, green = 1, blue = 2;

    bool valid() const noexcept { return data != nullptr && width > 0 && height > 0; }
};

/// Pixels made by the face: red, green, blue, alpha per pixel (not premultiplied), row by row.
struct RgbaPixels
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;

    bool empty() const noexcept { return width <= 0 || height <= 0; }
};

/// A colour with channels 0..1.
struct Rgb
{
    double r = 0.0, g = 0.0, b = 0.0;
};

/// 0 for a ≤ 0, 255 for a ≥ 1, else a·255 rounded.
std::uint8_t alphaByte(double a) noexcept;

// --- Wheels ---------------------------------------------------------------------------------

/// The case-pixel strip a wheel re-renders: x0, y0 and its size W × H.
PixelRect wheelStrip(const FaceWheel& wheel) noexcept;

/// The ridge phase (radians, 0..2π/ridges) of a wheel value 0..1: the whole range turns the
/// wheel by 270 degrees and the ridges repeat every 2π/ridges.
double wheelPhase(double value, int ridges) noexcept;

/// The wheel's strip re-rendered as the edge rolled to value (0..1), faded at its borders. Columns
/// outside picture read its nearest column, rows are clamped to 0..height − 2; empty when picture
/// has fewer than 2 rows or no column of the strip lies inside it.
RgbaPixels renderWheelPixels(const PixelSource& picture, const FaceWheel& wheel, double value);

/// One filled (rounded) rectangle in face units: colour 0xAARRGGBB, corner size (0: square).
struct FaceFill
{
    UnitRect rect;
    std::uint32_t argb = 0;
    double corner = 0.0;
};

/// The five scale marks of a wheel in painting order, three fills each (ink spread, highlight,
/// mark), bottom mark first.
std::array<FaceFill, 15> wheelScaleFills(double x, double top, double height, int side) noexcept;

/// The value marker at value (clamped to 0..1): its shadow, then its line.
std::array<FaceFill, 2> wheelMarkerFills(double cx, double w, double top, double height, double value) noexcept;

/// The character index shown for a value in its own units: rounded (halves away from zero) and
/// clamped to 0..positions − 1.
int characterIndex(double value, int positions) noexcept;

/// The slider knob's face rectangle at index (clamped) of positions (2..4).
UnitRect characterKnobRect(int index, int positions) noexcept;

/// Face x right of which the knob never paints.
constexpr double kSliderClipRight = 866.5;

// --- Follow button ----------------------------------------------------------------------------

/// The steady sprite index: 2q + f with the power on, 8 + 2q + f with it off (q eq index 0..3,
/// f follow on).
int steadyButtonSprite(bool powerOn, int q, bool followOn) noexcept;

/// The press animation's sprite index ageSeconds after an eq (else follow) event, over frames
/// 0, 1, 2, 1, 0 of frameMs each; −1 outside the five steps (or with frameMs ≤ 0).
int pressButtonSprite(bool eqEvent, int q, bool followOn, double ageSeconds, int frameMs) noexcept;

/// The burst's strength ageSeconds after an event: 0 unless it switched the function on; 0 for
/// two frames, then peak for holdMs, falling linearly to 0 over fadeMs.
double burstStrength(bool switchedOn, double ageSeconds, int frameMs, int holdMs, int fadeMs, double peak) noexcept;

/// One channel lit by an overlay channel at strength a: min(255, overlay·a + image), truncated.
std::uint8_t litChannel(int image, int overlay, double a) noexcept;

// --- Power button -----------------------------------------------------------------------------

/// exp(−0.5·i²/σ²) for i = −r..r with r = ceil(3σ) (not normalised).
std::vector<float> gaussianKernel(double sigma);

/// input (rows × columns, row by row) blurred with the kernel of sigmaX along rows, then of
/// sigmaY along columns; indices beyond an edge read the edge. input of another size: empty.
std::vector<float> blurSeparable(int rows, int columns, const std::vector<float>& input, double sigmaX, double sigmaY);

/// Distance from (px, py) to a rounded box (centre, inner half extents, corner radius):
/// negative inside.
double roundedBoxDistance(double px, double py, double cx, double cy, double ex, double ey, double radius) noexcept;

/// 3t² − 2t³ with t = x clamped to 0..1.
double smoothStep(double x) noexcept;

/// The pixel at (x, y), clamped to the picture, channels 0..1; black for an invalid picture.
Rgb samplePixelClamped(const PixelSource& picture, int x, int y) noexcept;

/// Bilinear fetch between pixel centres at integer + 0.5.
Rgb samplePixelBilinear(const PixelSource& picture, double x, double y) noexcept;

/// The shadow patch (144 × 168, case pixels 1590..1733 × 90..257): the band the raised button
/// darkens, with the darkening divided out; transparent elsewhere. Empty for an invalid picture.
RgbaPixels powerShadowPatch(const PixelSource& picture);

/// The pressed button (98 × 98, case pixels 1586..1683 × 111..208): the top sunk into its well,
/// shrunk and darkened towards its top and left edges; transparent outside the outline. Empty
/// for an invalid picture.
RgbaPixels powerButtonDown(const PixelSource& picture);

/// Face rectangles the two images are drawn into.
constexpr UnitRect kPowerShadowRect { 795, 45, 72, 84 };
constexpr UnitRect kPowerDownRect { 793, 55.5, 49, 49 };

} // namespace vantle
