// The face's pixel work and geometry: wheels, scale marks, markers, the character knob, the
// follow button's sprites and burst, and the power button's shadow patch and sunken top.
#include "editor/FacePainting.h"

#include <algorithm>
#include <cmath>

namespace vantle {
namespace {

// Computes the images and fill rectangles of the machine face from the decoded case picture and
// the current control values. Case pixels are half a face unit wide, so geometry given in face
// units is doubled before the picture is read. Renderers start from a transparent buffer, sample
// the picture through clamped coordinates and write straight RGBA with coverage in alpha. The
// power button's shadow patch takes the longest path: masks, separable blurs, a local median and
// then the corrected colour. No state is shared between calls.
constexpr double kPi = 3.14159265358979323846;

double clamp01(double x) noexcept
{
    return std::clamp(x, 0.0, 1.0);
}

// Does no bounds check, so callers clamp x and y first. The offsets are widened to ptrdiff_t
// before multiplying, which avoids int overflow and also allows a negative line stride.
const std::uint8_t* pixelAt(const PixelSource& p, int x, int y) noexcept
{
    return p.data + static_cast<std::ptrdiff_t>(y) * p.lineStride + static_cast<std::ptrdiff_t>(x) * p.pixelStride;
}

void putPixel(RgbaPixels& out, int x, int y, const Rgb& c, double alpha)
{
    std::uint8_t* q = out.rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) + static_cast<std::size_t>(x)) * 4;
    q[0] = alphaByte(c.r);
    q[1] = alphaByte(c.g);
    q[2] = alphaByte(c.b);
    q[3] = alphaByte(alpha);
}

RgbaPixels cleared(int w, int h)
{
    RgbaPixels out;
    out.width = w;
    out.height = h;
    // Zero alpha everywhere lets the renderers simply skip the pixels they leave transparent.
    out.rgba.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
    return out;
}

Rgb lerp(const Rgb& a, const Rgb& b, double t) noexcept
{
    return { a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t };
}

// The average colour of the case pixels x0..x1 × y0..y1 (inclusive).
Rgb averageColour(const PixelSource& p, int x0, int x1, int y0, int y1) noexcept
{
    Rgb sum;
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x, ++n)
        {
            const Rgb c = samplePixelClamped(p, x, y);
            sum.r += c.r, sum.g += c.g, sum.b += c.b;
        }
    // The range must hold at least one pixel, since n is the divisor.
    return { sum.r / n, sum.g / n, sum.b / n };
}

// The power button's outer outline, in case pixels.
double buttonDistance(double x, double y) noexcept
{
    // The extents exclude the corner radius, so the outline reaches 34.25 + 13 = 47.25 pixels to
    // either side of the centre and 47.5 above and below it.
    return roundedBoxDistance(x, y, 1634.75, 160.0, 34.25, 34.5, 13.0);
}

} // namespace

std::uint8_t alphaByte(double a) noexcept
{
    // Written as a negated test so that NaN also ends here; casting NaN to an integer would be
    // undefined.
    if (!(a > 0.0))
        return 0;
    if (a >= 1.0)
        return 255;
    return static_cast<std::uint8_t>(a * 255.0 + 0.5);
}

PixelRect wheelStrip(const FaceWheel& wheel) noexcept
{
    // Keeps the middle 86 % of the wheel's height. For the drive wheel a is 25.8, which gives a
    // strip at (1614, 708) of 42 × 104 case pixels.
    const double a = wheel.h * 0.5 * 0.86;
    return { static_cast<int>(std::floor(2.0 * (wheel.cx - wheel.w / 2.0))), static_cast<int>(std::floor(2.0 * (wheel.cy - a))),
             static_cast<int>(std::ceil(2.0 * wheel.w)), static_cast<int>(std::ceil(4.0 * a)) };
}

double wheelPhase(double value, int ridges) noexcept
{
    // Whole ridges look alike, so just the remainder of the turn matters. With 96 ridges the
    // period is 3.75 degrees: value 0.02 turns 5.4 degrees and leaves a phase of 1.65.
    return std::fmod(value * 2.0 * kPi * 0.75, 2.0 * kPi / std::max(ridges, 1));
}

RgbaPixels renderWheelPixels(const PixelSource& picture, const FaceWheel& wheel, double value)
{
    const PixelRect s = wheelStrip(wheel);
    // Two rows are the minimum because each output row blends a source row with the one below it.
    if (!picture.valid() || picture.height < 2 || s.x >= picture.width || s.x + s.w <= 0 || s.w <= 0 || s.h <= 0)
        return {};
    RgbaPixels out = cleared(s.w, s.h);
    const double phi = wheelPhase(value, wheel.ridges);
    const double twoR = 2.0 * wheel.radius, centreY = 2.0 * wheel.cy;
    for (int r = 0; r < s.h; ++r)
    {
        // Treats the row as a point on a cylinder seen from the side: t is the sine of its angle,
        // and taking phi off that angle finds where the same surface stood in the picture. A
        // growing phase reads from higher up, so the ridges move down.
        const double t = std::clamp((s.y + r + 0.5 - centreY) / twoR, -1.0, 1.0);
        // The half pixel converts between pixel centres and row indices. The upper limit of height
        // − 2 keeps row i + 1 inside the picture.
        const double source = std::clamp(std::sin(std::asin(t) - phi) * twoR + centreY - 0.5, 0.0, static_cast<double>(picture.height - 2));
        const int i = static_cast<int>(source);
        const double f = source - i;
        // Fades the top and bottom over three rows: the outermost row gets 0.5 / 3, about 0.17,
        // and the fourth is at full strength. The sides fade over two columns below.
        const double fv = clamp01(std::min(s.h - r - 0.5, r + 0.5) / 3.0);
        std::uint8_t* q = out.rgba.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(s.w) * 4;
        for (int c = 0; c < s.w; ++c, q += 4)
        {
            const int x = std::clamp(s.x + c, 0, picture.width - 1);
            const std::uint8_t* above = pixelAt(picture, x, i);
            const std::uint8_t* below = pixelAt(picture, x, i + 1);
            // Rounded to nearest (every value is positive).
            const auto mix = [&](int offset) { return static_cast<std::uint8_t>(above[offset] + (below[offset] - above[offset]) * f + 0.5); };
            q[0] = mix(picture.red);
            q[1] = mix(picture.green);
            q[2] = mix(picture.blue);
            q[3] = alphaByte(clamp01(std::min(s.w - c - 0.5, c + 0.5) * 0.5) * fv);
        }
    }
    return out;
}

std::array<FaceFill, 15> wheelScaleFills(double x, double top, double height, int side) noexcept
{
    std::array<FaceFill, 15> fills {};
    for (int i = 0; i < 5; ++i)
    {
        // Uses the same 3-unit inset as wheelMarkerFills, so the marks meet the marker at values
        // 0, 0.25, 0.5, 0.75 and 1. On the drive wheel they run from y = 407 up to 353. Change
        // both together.
        const double y = (1.0 - 0.25 * i) * (height - 6.0) + top + 3.0;
        const double length = i % 2 == 0 ? 4.5 : 2.5;
        const double x0 = side < 0 ? x - 1.5 - length : x + 1.5;
        // Each mark's own ink: a hash of the scale's place and the mark's number.
        const std::uint32_t hash = static_cast<std::uint32_t>(static_cast<std::int64_t>(x * 97.0))
                                   - static_cast<std::uint32_t>(i) * 1640531535u;
        // The ink's strength (0.1 to about 0.22) and its extra spread come from different bits of
        // the hash, so marks vary among themselves yet look the same on every repaint.
        const double a1 = 0.1 + 0.12 * ((hash >> 7) % 100) / 100.0;
        const double r2 = 0.4 + 0.8 * ((hash >> 15) % 100) / 100.0;
        const std::size_t n = static_cast<std::size_t>(i) * 3;
        fills[n] = { { x0 - 0.4, y - 0.5, length + 0.8 + r2, 1.6 }, (std::uint32_t(alphaByte(a1)) << 24) | 0x3a3226u, 0.6 };
        fills[n + 1] = { { x0, y + 0.5, length, 0.6 }, (66u << 24) | 0xffffffu, 0.0 };
        fills[n + 2] = { { x0, y, length, 0.65 }, (242u << 24) | 0x3f372au, 0.0 };
    }
    return fills;
}

std::array<FaceFill, 2> wheelMarkerFills(double cx, double w, double top, double height, double value) noexcept
{
    const double p = top + height - 3.0 - (height - 6.0) * clamp01(value);
    const double c = std::cos(1.25 * std::clamp((p - (top + height / 2.0)) / (height / 2.0), -1.0, 1.0));
    const double t = 0.9 * c + 0.7;
    const double mw = 0.92 * w;
    return { FaceFill { { cx - mw / 2.0, p + 0.6 * t, mw, 0.5 }, std::uint32_t(alphaByte(0.35 * c)) << 24, 0.0 },
             FaceFill { { cx - mw / 2.0, p - t / 2.0, mw, t }, (std::uint32_t(alphaByte(0.4 * c + 0.55)) << 24) | 0xf2e8cfu, 0.0 } };
}

int characterIndex(double value, int positions) noexcept
{
    // A value that is not finite counts as 0, and the clamp comes before the cast so that a huge
    // value cannot overflow int.
    const double rounded = std::isfinite(value) ? std::round(value) : 0.0;
    return static_cast<int>(std::clamp(rounded, 0.0, static_cast<double>(std::max(positions, 1) - 1)));
}

UnitRect characterKnobRect(int index, int positions) noexcept
{
    const int n = std::clamp(positions, 2, 4);
    // At least two positions keeps the divisor n − 1 above zero. Three positions give steps of 30
    // units: 769, 799 and 829.
    return { 769.0 + 60.0 / (n - 1) * std::clamp(index, 0, n - 1), 193.0, 80.0, 84.0 };
}

int steadyButtonSprite(bool powerOn, int q, bool followOn) noexcept
{
    return (powerOn ? 0 : 8) + 2 * q + (followOn ? 1 : 0);
}

int pressButtonSprite(bool eqEvent, int q, bool followOn, double ageSeconds, int frameMs) noexcept
{
    if (frameMs <= 0 || !(ageSeconds >= 0.0))
        return -1;
    // The step stays a double until it is known to be at most 4, so a very large age never reaches
    // the cast or the table.
    const double step = std::floor(ageSeconds / (frameMs / 1000.0));
    if (step > 4.0)
        return -1;
    static constexpr int kFrames[5] { 0, 1, 2, 1, 0 };
    // Eq presses use sprites 16..39 and follow presses 40..63, after the sixteen steady ones. A
    // follow event with q = 1, follow on, 70 ms old at 33 ms a frame is in step 2, so 40 + 2 · (1
    // + 8) + 1 = 59.
    return (eqEvent ? 16 : 40) + 2 * (q + 4 * kFrames[static_cast<int>(step)]) + (followOn ? 1 : 0);
}

double burstStrength(bool switchedOn, double ageSeconds, int frameMs, int holdMs, int fadeMs, double peak) noexcept
{
    if (!switchedOn)
        return 0.0;
    // The burst waits for the press to reach the bottom.
    const double t = ageSeconds * 1000.0 - 2.0 * frameMs;
    if (!(t >= 0.0))
        return 0.0;
    if (t < holdMs)
        return peak;
    // With frames of 33 ms, a hold of 40 and a fade of 100, an age of 156 ms gives t = 90 and half
    // the peak. A fade of 0 cannot enter this branch, so it never divides by zero.
    if (t < holdMs + fadeMs)
        return peak * (1.0 - (t - holdMs) / fadeMs);
    return 0.0;
}

std::uint8_t litChannel(int image, int overlay, double a) noexcept
{
    // Just the upper end is limited, so image and overlay · a must not be negative.
    return static_cast<std::uint8_t>(std::min(255.0, overlay * a + image));
}

std::vector<float> gaussianKernel(double sigma)
{
    // A single tap of 1 leaves the input unchanged, so an unusable sigma means no blur.
    if (!(sigma > 0.0) || !std::isfinite(sigma))
        return { 1.0f };
    const int r = static_cast<int>(std::ceil(3.0 * sigma));
    std::vector<float> taps(static_cast<std::size_t>(2 * r + 1));
    for (int i = -r; i <= r; ++i)
        taps[static_cast<std::size_t>(i + r)] = static_cast<float>(std::exp(-0.5 * i * i / (sigma * sigma)));
    return taps;
}

// The result is scaled up by the sum of both kernels, so a caller who needs an average must divide
// it out. Two passes keep wide blurs affordable: sigmas 1 and 24 cost 7 + 145 taps per value
// instead of 7 · 145.
std::vector<float> blurSeparable(int rows, int columns, const std::vector<float>& input, double sigmaX, double sigmaY)
{
    if (rows <= 0 || columns <= 0 || input.size() != static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns))
        return {};
    const auto at = [columns](int r, int c) { return static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(c); };
    const std::vector<float> kx = gaussianKernel(sigmaX), ky = gaussianKernel(sigmaY);
    const int rx = static_cast<int>(kx.size() / 2), ry = static_cast<int>(ky.size() / 2);
    std::vector<float> across(input.size()), out(input.size());
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
        {
            float sum = 0.0f;
            for (int i = -rx; i <= rx; ++i)
                sum += kx[static_cast<std::size_t>(i + rx)] * input[at(r, std::clamp(c + i, 0, columns - 1))];
            across[at(r, c)] = sum;
        }
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
        {
            float sum = 0.0f;
            for (int i = -ry; i <= ry; ++i)
                sum += ky[static_cast<std::size_t>(i + ry)] * across[at(std::clamp(r + i, 0, rows - 1), c)];
            out[at(r, c)] = sum;
        }
    return out;
}

double roundedBoxDistance(double px, double py, double cx, double cy, double ex, double ey, double radius) noexcept
{
    const double qx = std::abs(px - cx) - ex, qy = std::abs(py - cy) - ey;
    // The hypot term measures outside the inner box and the min term inside it; at most one
    // differs from 0. Subtracting the radius then moves the edge outward and rounds the corners.
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
}

double smoothStep(double x) noexcept
{
    const double t = clamp01(x);
    return 3.0 * t * t - 2.0 * t * t * t;
}

Rgb samplePixelClamped(const PixelSource& picture, int x, int y) noexcept
{
    if (!picture.valid())
        return {};
    const std::uint8_t* p = pixelAt(picture, std::clamp(x, 0, picture.width - 1), std::clamp(y, 0, picture.height - 1));
    return { p[picture.red] / 255.0, p[picture.green] / 255.0, p[picture.blue] / 255.0 };
}

Rgb samplePixelBilinear(const PixelSource& picture, double x, double y) noexcept
{
    // Floor, unlike a cast, also rounds down left of and above the picture, which keeps the
    // fractions in 0..1. At x = 10.5 the fetch is exactly pixel 10.
    const double fi = std::floor(x - 0.5), fj = std::floor(y - 0.5);
    const int i = static_cast<int>(fi), j = static_cast<int>(fj);
    const double fx = x - 0.5 - fi, fy = y - 0.5 - fj;
    const Rgb top = lerp(samplePixelClamped(picture, i, j), samplePixelClamped(picture, i + 1, j), fx);
    const Rgb bottom = lerp(samplePixelClamped(picture, i, j + 1), samplePixelClamped(picture, i + 1, j + 1), fx);
    return lerp(top, bottom, fy);
}

// Estimates the unshaded case colour from pixels around the band, measures the local darkening as
// the ratio of picture to estimate, and rebuilds the colour without it. It works on 210 rows but
// returns 168: the extra rows feed the blur and the medians near the lower edge.
RgbaPixels powerShadowPatch(const PixelSource& picture)
{
    if (!picture.valid())
        return {};
    constexpr int kColumns = 144, kRows = 210, kOutRows = 168;
    constexpr std::size_t kCount = static_cast<std::size_t>(kColumns) * kRows;
    // Turns offsets from the slanted lines into perpendicular distances, so the 6 in the ramps
    // below is in case pixels.
    const double norm = std::hypot(1.8, 1.0);
    std::vector<float> known(kCount), weight(kCount);
    std::array<std::vector<float>, 3> channel, masked;
    for (auto& v : channel)
        v.resize(kCount);
    for (auto& v : masked)
        v.resize(kCount);

    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
        {
            const std::size_t n = static_cast<std::size_t>(r) * kColumns + static_cast<std::size_t>(c);
            const double x = 1590 + c + 0.5, y = 90 + r + 0.5;
            const Rgb colour = samplePixelClamped(picture, 1590 + c, 90 + r);
            const double d = buttonDistance(x, y);
            // The band the raised button darkens: between two lines of slope 1/1.8, below and
            // right of the button.
            const double u = (y - ((x - 1673.5) / 1.8 + 111.5)) * 1.8 / norm;
            const double v = (x - ((y - 199.0) * 1.8 + 1581.5)) / norm;
            const bool region = x > 1676.0 || y > 200.0;
            const bool band = d > 0.5 && region && u > 0.0 && v > 0.0 && y < 258.0;
            // Ramps the patch in over one pixel at the button's outline and six at the other
            // borders, so no seam shows. It reaches 0 at y = 258, where the output rows end.
            weight[n] = region ? static_cast<float>(clamp01(d - 0.5) * smoothStep((258.0 - y) / 6.0) * smoothStep(v / 6.0) * smoothStep(u / 6.0)) : 0.0f;
            const bool inLabel = x > 1612.0 && x < 1652.0 && y > 240.0 && y < 270.0;
            // Marks the pixels trusted as plain case colour: clear of the button by 5, outside the
            // band, away from the top and bottom rows and outside the label's box.
            known[n] = (d > 5.0 && !band && y > 94.0 && y < 272.0 && !inLabel) ? 1.0f : 0.0f;
            const double rgb[3] { colour.r, colour.g, colour.b };
            for (std::size_t k = 0; k < 3; ++k)
            {
                channel[k][n] = static_cast<float>(rgb[k]);
                masked[k][n] = static_cast<float>(rgb[k]) * known[n];
            }
        }

    // The fill carries the surrounding case colour into the band, mostly vertically.
    const std::vector<float> knownBlur = blurSeparable(kRows, kColumns, known, 1.0, 24.0);
    // Blurred masked colour divided by the blurred mask is a weighted mean of the known pixels,
    // and the kernels' unnormalised sums cancel. Both blurs must therefore use the same sigmas.
    // The small floor prevents division by zero where no known pixel is in reach.
    std::array<std::vector<float>, 3> fill;
    for (std::size_t k = 0; k < 3; ++k)
    {
        fill[k] = blurSeparable(kRows, kColumns, masked[k], 1.0, 24.0);
        for (std::size_t n = 0; n < kCount; ++n)
            fill[k][n] /= std::max(knownBlur[n], 1e-6f);
    }

    RgbaPixels out = cleared(kColumns, kOutRows);
    for (int r = 0; r < kOutRows; ++r)
        for (int c = 0; c < kColumns; ++c)
        {
            const std::size_t n = static_cast<std::size_t>(r) * kColumns + static_cast<std::size_t>(c);
            if (!(weight[n] > 0.0f))
                continue;
            double value[3];
            for (std::size_t k = 0; k < 3; ++k)
            {
                // Five rows by three columns of picture-to-fill ratios; the median ignores single
                // specks of texture that a mean would take for shadow.
                std::array<double, 15> ratios {};
                std::size_t m = 0;
                for (int dr = -2; dr <= 2; ++dr)
                    for (int dc = -1; dc <= 1; ++dc)
                    {
                        const std::size_t nn = static_cast<std::size_t>(std::clamp(r + dr, 0, kRows - 1)) * kColumns
                                               + static_cast<std::size_t>(std::clamp(c + dc, 0, kColumns - 1));
                        ratios[m++] = channel[k][nn] / std::max(static_cast<double>(fill[k][nn]), 1e-4);
                    }
                // Index 7 is the middle of 15, and a full sort is not needed to place it.
                std::nth_element(ratios.begin(), ratios.begin() + 7, ratios.end());
                const double median = std::clamp(ratios[7], 0.05, 1.0);
                const double f = fill[k][n];
                // Keeps the texture around the shaded level and sets it on the fill, with a gain
                // of at most 1.3 so that noise in dark places is not blown up. Fill 0.8, median
                // 0.5 and channel 0.42 give 0.8 + 0.02 · 1.3 = 0.826.
                value[k] = clamp01(f + (channel[k][n] - median * f) * std::min(1.3, 1.0 / median));
            }
            putPixel(out, c, r, { value[0], value[1], value[2] }, clamp01(weight[n]));
        }
    return out;
}

// Composes back to front: the picture's pixel, the well in the rim colour, then the sunken top.
// The order matters because each layer is blended over the result so far.
RgbaPixels powerButtonDown(const PixelSource& picture)
{
    if (!picture.valid())
        return {};
    constexpr int kSize = 98;
    const Rgb rim = averageColour(picture, 1589, 1592, 140, 180);
    const Rgb top = averageColour(picture, 1604, 1614, 178, 188);
    RgbaPixels out = cleared(kSize, kSize);
    for (int r = 0; r < kSize; ++r)
        for (int c = 0; c < kSize; ++c)
        {
            const double x = 1586 + c + 0.5, y = 111 + r + 0.5;
            // Distance to the outline becomes coverage with a ramp one pixel wide: 0.2 outside
            // gives 0.3.
            const double a0 = clamp01(0.5 - buttonDistance(x, y));
            if (a0 <= 0.0)
                continue;
            Rgb col = samplePixelClamped(picture, 1586 + c, 111 + r);
            // The button's well.
            col = lerp(col, rim, clamp01(0.5 - roundedBoxDistance(x, y, 1634.5, 160.25, 29.0, 28.75, 10.0)));
            // This outline is the well's box moved by (0.5, 2) and scaled by 0.97 (29 · 0.97 =
            // 28.13). The sampling below inverts the same move, so the numbers must change
            // together.
            const double t2 = clamp01(0.5 - roundedBoxDistance(x, y, 1635.0, 162.25, 28.13, 27.8875, 9.7));
            if (t2 > 0.0)
            {
                // The sunken top: half a pixel right, two down, shrunk by 3 %.
                const double sx = (x - 1634.5 - 0.5) / 0.97 + 1634.5, sy = (y - 160.25 - 2.0) / 0.97 + 160.25;
                Rgb s = samplePixelBilinear(picture, sx, sy);
                // Strongest at the top's left and upper edges, gone after 5 and 6 pixels. There,
                // channels brighter than the top's average are pulled down to it, which removes
                // the raised edge's highlight; darker ones stay.
                const double e = std::max(clamp01(1.0 - (sx - 1595.5) / 5.0), clamp01(1.0 - (sy - 121.5) / 6.0));
                s.r -= std::max(s.r - top.r, 0.0) * e;
                s.g -= std::max(s.g - top.g, 0.0) * e;
                s.b -= std::max(s.b - top.b, 0.0) * e;
                // The origin is the sunken top's upper left: 162.25 − 27.8875 − 9.7 = 124.6625 and
                // 1635 − 28.13 − 9.7 = 1597.17.
                const double dy = y - 124.6625, dx = x - 1597.17;
                const double a = dy < 10.0 ? std::pow(1.0 - std::max(dy, 0.0) / 10.0, 2.0) * 0.55 : 0.0;
                const double b = dx < 6.0 ? std::pow(1.0 - std::max(dx, 0.0) / 6.0, 2.0) * 0.3 : 0.0;
                // The flat part is dimmed to 0.8; at the upper edge, away from the left one, a is
                // 0.55 and g falls to 0.36.
                const double g = (1.0 - a) * 0.8 * (1.0 - b);
                col = lerp(col, { g * s.r, g * s.g, g * s.b }, t2);
            }
            putPixel(out, c, r, col, a0);
        }
    return out;
}

} // namespace vantle
