// The CRT renderer: its geometry, the preparation of per-pixel records, the glass tint, the
// frame filters on the padded and half grids, and the final pass over the screen pixels in its
// plain, four-pixel (SSE2) and eight-pixel (AVX2, chosen at run time) forms, which agree bit for bit.
#include "screen/CrtRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace vantle {

void CrtGeometry::imageToDot(double u, double v, double& dotX, double& dotY) const noexcept
{
    const double halfW = imageWidth * 0.5, halfH = imageHeight * 0.5;
    const double nu = (u - halfW) / halfW, nv = (v - halfH) / halfH;
    const double k = 1.0 + curvature * (0.75 * nu * nu + 0.6 * nv * nv);
    dotX = 128.0 + k * nu * halfW / dotPitch;
    dotY = 92.0 + k * nv * halfH / dotPitch;
}

double vignetteFalloff(double s) noexcept
{
    // 16384 steps: the curve bends most near 0, where a step of 1.5/16384 keeps the chord within bound.
    static constexpr int kSteps = 16384;
    static constexpr double kTop = 1.5;
    static const std::vector<double> table = [] {
        std::vector<double> t(kSteps + 2);
        for (int i = 0; i <= kSteps + 1; ++i)
            t[static_cast<std::size_t>(i)] = std::pow(std::min(i * (kTop / kSteps), kTop), 1.3);
        return t;
    }();
    const double f = std::clamp(s, 0.0, kTop) * (kSteps / kTop); // NaN: std::clamp passes it on
    if (!(f >= 0.0))
        return 0.0;
    const auto i = static_cast<std::size_t>(f);
    const double a = table[i], b = table[i + 1];
    return a + (b - a) * (f - static_cast<double>(i));
}

namespace {

constexpr int kGridW = CrtRenderer::kGridWidth;
constexpr int kHalfW = CrtRenderer::kHalfWidth;
constexpr int kHalfH = CrtRenderer::kHalfHeight;

// Levels above this count as it: far brighter than anything draws (the halo reaches 1.45), and it
// keeps every sum of the filters finite.
constexpr float kLevelCeiling = 64.0f;

// A fraction 0..1 as a byte or a 16-bit value, rounded to nearest; outside (and NaN) clamped.
std::uint8_t unitToByte(double f) noexcept
{
    if (!(f > 0.0))
        return 0;
    return f >= 1.0 ? 255 : static_cast<std::uint8_t>(f * 255.0 + 0.5);
}

std::uint16_t unitToWord(double f) noexcept
{
    if (!(f > 0.0))
        return 0;
    return f >= 1.0 ? 65535 : static_cast<std::uint16_t>(f * 65535.0 + 0.5);
}

double srgbToLinear(double c) noexcept
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luma(double r, double g, double b) noexcept
{
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

std::uint32_t opaque(std::uint32_t r, std::uint32_t g, std::uint32_t b) noexcept
{
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// The sRGB byte of a linear value; values outside 0..1 (and NaN) are clamped first.
std::uint32_t srgbByte(const std::uint8_t* toSrgb, float out) noexcept
{
    out = out > 0.0f ? out : 0.0f; // NaN too
    out = out < 1.0f ? out : 1.0f;
    return toSrgb[static_cast<std::size_t>(out * 4096.0f)];
}

void buildTables(CrtRenderer& r)
{
    for (int i = 0; i < 256; ++i)
        r.toLinear[static_cast<std::size_t>(i)] = static_cast<float>(srgbToLinear(i / 255.0));
    for (int i = 0; i <= 4096; ++i)
    {
        const double x = i / 4096.0;
        const double c = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
        r.toSrgb[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::lround(std::clamp(c, 0.0, 1.0) * 255.0));
    }
    for (int i = 0; i <= 1024; ++i)
    {
        const double v = 0.8 + i * 3.2 / 1024.0;
        r.knee[static_cast<std::size_t>(i)] = static_cast<float>(0.8 + 0.2 * std::tanh((v - 0.8) / 0.2));
    }
    for (int row = 0; row <= 16; ++row)
    {
        const double sigma = 0.2 + 0.14 * row / 16.0;
        for (int j = 0; j <= 32; ++j)
        {
            const double t = (j / 32.0 - 0.5) / sigma;
            r.scanProfile[static_cast<std::size_t>(row)][static_cast<std::size_t>(j)] =
                r.sharpScanlines ? static_cast<float>(1.25 * (0.7 * std::exp(-0.5 * t * t) + 0.3)) : 0.93f;
        }
    }
}

// The screen columns of row y: from the first to the last non-zero mask byte, the whole row
// without a mask; first == end when the row has none.
void screenColumns(const std::uint8_t* maskRow, int w, int& first, int& end) noexcept
{
    if (maskRow == nullptr)
    {
        first = 0;
        end = w;
        return;
    }
    first = 0;
    while (first < w && maskRow[first] == 0)
        ++first;
    end = w;
    while (end > first && maskRow[end - 1] == 0)
        --end;
}

// What every pixel of one picture row shares: its vertical position on the screen.
struct RecordRow
{
    double halfW, halfH, nv, nv2, edgeV, vignette;
    int y;
};

RecordRow recordRow(const CrtGeometry& g, int y, double vignette) noexcept
{
    RecordRow row {};
    row.halfW = g.imageWidth * 0.5;
    row.halfH = g.imageHeight * 0.5;
    row.nv = (y - row.halfH) / row.halfH;
    row.nv2 = 0.9 * row.nv * row.nv;
    row.edgeV = row.nv * row.nv;
    row.vignette = vignette;
    row.y = y;
    return row;
}

// One screen pixel's record, written into lane of block, from its column, pictures (three bytes
// each) and mask byte.
void writeRecord(const CrtRenderer& r, const RecordRow& row, int x, const std::uint8_t* p1, const std::uint8_t* p2, int m,
                 CrtPixelBlock& block, int lane) noexcept
{
    const auto i = static_cast<std::size_t>(lane);
    const double nu = (x - row.halfW) / row.halfW;
    double dx = 0.0, dy = 0.0;
    r.geometry.imageToDot(x, row.y, dx, dy);
    if (!std::isfinite(dx) || !std::isfinite(dy)) // a dot pitch of 0 or a NaN geometry: far off the grid
        dx = dy = -1e9;

    const double gx = std::clamp(dx + (CrtRenderer::kGridMargin - 0.5), 0.0, kGridW - 1.001);
    const double gy = std::clamp(dy + (CrtRenderer::kGridMargin - 0.5), 0.0, CrtRenderer::kGridHeight - 1.001);
    const double cx = std::floor(gx), cy = std::floor(gy);
    const double fx = gx - cx, fy = gy - cy;
    const double wx = std::clamp((fx - 0.5) * 1.8 + 0.5, 0.0, 1.0), wy = std::clamp((fy - 0.5) * 1.8 + 0.5, 0.0, 1.0);
    const bool onGrid = dx >= -11.0 && dx <= 267.0 && dy >= -11.0 && dy <= 195.0;
    const double b = onGrid ? std::max(1.0 - vignetteFalloff(row.nv2 + 0.7 * nu * nu) * row.vignette, 1.0 / 255.0)
                            : 0.0;

    block.cell[i] = static_cast<std::uint32_t>(cy) * kGridW + static_cast<std::uint32_t>(cx);
    block.w[0][i] = unitToByte((1.0 - wy) * (1.0 - wx));
    block.w[1][i] = unitToByte((1.0 - wy) * wx);
    block.w[2][i] = unitToByte(wy * (1.0 - wx));
    block.w[3][i] = unitToByte(wy * wx);
    block.b[0][i] = unitToByte((1.0 - fy) * (1.0 - fx) * b);
    block.b[1][i] = unitToByte((1.0 - fy) * fx * b);
    block.b[2][i] = unitToByte(fy * (1.0 - fx) * b);
    block.b[3][i] = unitToByte(fy * fx * b);
    block.brightness[i] = unitToByte(b);
    block.edge[i] = unitToByte(1.0 - std::min(nu * nu + row.edgeV, 1.0) * 0.5);
    // The phase of a row above the grid continues the rows below it (dy − floor(dy)).
    block.phase[i] = static_cast<std::uint8_t>(std::clamp(std::lround((dy - std::floor(dy)) * 32.0), 0L, 32L));
    block.quadrant[i] = static_cast<std::uint8_t>((fy >= 0.5 ? 2 : 0) + (fx >= 0.5 ? 1 : 0));
    for (std::size_t ch = 0; ch < 3; ++ch)
    {
        const double l1 = r.toLinear[p1[ch]], l2 = r.toLinear[p2[ch]];
        block.base[ch][i] = unitToWord(std::min(1.0 - (1.0 - l1) * (1.0 - l2), 1.0));
        block.mul[ch][i] = unitToWord(std::min((1.0 - l2) * m / 255.0, 1.0));
    }
}

constexpr float kHaloTaps[5] { 0.0152f, 0.2187f, 0.5322f, 0.2187f, 0.0152f };

// The rows and columns of the padded grid that hold dots; every cell outside them has level 0, so
// a filter of the levels is 0 more than its reach away and is computed only within it.
constexpr int kDotTop = CrtRenderer::kGridMargin, kDotBottom = kDotTop + ScreenRaster::kHeight; // rows kDotTop..kDotBottom−1
constexpr int kDotLeft = CrtRenderer::kGridMargin, kDotRight = kDotLeft + ScreenRaster::kWidth;

// The halo kernel along the rows (taps outside the row would add nothing: the margin is dark).
void haloRowsPass(const float* in, float* out) noexcept
{
    for (int y = kDotTop; y < kDotBottom; ++y)
    {
        const float* row = in + y * kGridW;
        float* o = out + y * kGridW;
        for (int x = kDotLeft - 2; x < kDotRight + 2; ++x)
            o[x] = kHaloTaps[0] * row[x - 2] + kHaloTaps[1] * row[x - 1] + kHaloTaps[2] * row[x] + kHaloTaps[3] * row[x + 1]
                   + kHaloTaps[4] * row[x + 2];
    }
}

// The halo kernel down the columns of the row pass, times the halo's gain.
void haloColumnsPass(const float* in, float* out) noexcept
{
    constexpr float kGain = 0.5f * 0.93f;
    for (int y = kDotTop - 2; y < kDotBottom + 2; ++y)
    {
        const float* c = in + y * kGridW;
        float* o = out + y * kGridW;
        for (int x = kDotLeft - 2; x < kDotRight + 2; ++x)
            o[x] = (kHaloTaps[0] * c[x - 2 * kGridW] + kHaloTaps[1] * c[x - kGridW] + kHaloTaps[2] * c[x]
                    + kHaloTaps[3] * c[x + kGridW] + kHaloTaps[4] * c[x + 2 * kGridW])
                   * kGain;
    }
}

// The box passes restart their running sum every kSumRun cells (a direct sum of the window there,
// then one cell in and one out at each step): a result depends only on the cells within its reach
// and the run it lies in, so a change moves nothing farther away, not even by rounding.
constexpr int kSumRun = 8;

// One box pass of radius r along the rows of src into dst (planes of 140 × 104 cells of C
// floats), times 1 / (2r + 1); cells outside count as 0.
template <int C>
void boxRows(const float* src, float* dst, int r) noexcept
{
    constexpr int kRow = kHalfW * C;
    const float scale = 1.0f / static_cast<float>(2 * r + 1);
    for (int y = 0; y < kHalfH; ++y)
    {
        const float* in = src + y * kRow;
        float* out = dst + y * kRow;
        float sum[C] {};
        for (int x = 0; x < kHalfW; ++x)
        {
            if (x % kSumRun == 0)
            {
                std::fill(sum, sum + C, 0.0f);
                for (int k = std::max(x - r, 0); k <= std::min(x + r, kHalfW - 1); ++k)
                    for (int c = 0; c < C; ++c)
                        sum[c] += in[k * C + c];
            }
            else
            {
                const int enter = x + r, leave = x - r - 1;
                for (int c = 0; c < C; ++c)
                    sum[c] += (enter < kHalfW ? in[enter * C + c] : 0.0f) - (leave >= 0 ? in[leave * C + c] : 0.0f);
            }
            for (int c = 0; c < C; ++c)
                out[x * C + c] = sum[c] * scale;
        }
    }
}

#if defined(__SSE2__)
// The row pass of the glow (four channels to a cell) with one vector per cell: the same operations
// per channel as the generic pass.
template <>
void boxRows<4>(const float* src, float* dst, int r) noexcept
{
    constexpr int kRow = kHalfW * 4;
    const __m128 scale = _mm_set1_ps(1.0f / static_cast<float>(2 * r + 1));
    for (int y = 0; y < kHalfH; ++y)
    {
        const float* in = src + y * kRow;
        float* out = dst + y * kRow;
        __m128 sum = _mm_setzero_ps();
        for (int x = 0; x < kHalfW; ++x)
        {
            if (x % kSumRun == 0)
            {
                sum = _mm_setzero_ps();
                for (int k = std::max(x - r, 0); k <= std::min(x + r, kHalfW - 1); ++k)
                    sum = _mm_add_ps(sum, _mm_load_ps(in + 4 * k));
            }
            else
            {
                const int enter = x + r, leave = x - r - 1;
                const __m128 e = enter < kHalfW ? _mm_load_ps(in + 4 * enter) : _mm_setzero_ps();
                const __m128 l = leave >= 0 ? _mm_load_ps(in + 4 * leave) : _mm_setzero_ps();
                sum = _mm_add_ps(sum, _mm_sub_ps(e, l));
            }
            _mm_store_ps(out + 4 * x, _mm_mul_ps(sum, scale));
        }
    }
}
#endif

// The same pass down the columns, all columns of a row at once (a run's first row summed afresh
// through o, then one row in and one out).
template <int C>
void boxColumns(const float* src, float* dst, int r) noexcept
{
    constexpr int kRow = kHalfW * C;
    static constexpr float kZeroRow[kRow] {};
    const float scale = 1.0f / static_cast<float>(2 * r + 1);
    float sum[kRow] {};
    for (int y = 0; y < kHalfH; ++y)
    {
        if (y % kSumRun == 0)
        {
            std::fill(sum, sum + kRow, 0.0f);
            for (int k = std::max(y - r, 0); k <= std::min(y + r, kHalfH - 1); ++k)
                for (int i = 0; i < kRow; ++i)
                    sum[i] += src[k * kRow + i];
        }
        else
        {
            const int enter = y + r, leave = y - r - 1;
            const float* e = enter < kHalfH ? src + enter * kRow : kZeroRow;
            const float* l = leave >= 0 ? src + leave * kRow : kZeroRow;
            for (int i = 0; i < kRow; ++i)
                sum[i] += e[i] - l[i];
        }
        float* o = dst + y * kRow;
        for (int i = 0; i < kRow; ++i)
            o[i] = sum[i] * scale;
    }
}

// boxBlur3 over a plane of C interleaved floats per cell, through scratch.
template <int C>
void blurPlane(float* plane, float* scratch, int r) noexcept
{
    for (int pass = 0; pass < 3; ++pass)
    {
        boxRows<C>(plane, scratch, r);
        boxColumns<C>(scratch, plane, r);
    }
}

// What the pass over the screen pixels reads besides the records.
struct PixelInputs
{
    const float* levels;  // paddedLevels
    const float* colours; // paddedColours, four floats per cell
    const float* light;   // glowColours, four floats per cell
    const std::array<std::array<float, 33>, 17>* scanProfile;
    const float* knee;
    const std::uint8_t* toSrgb;
    const std::uint8_t* quadChanged; // null: shade every pixel; else a pixel whose quad did not change keeps its value
    alignas(16) float ambient[4]; // linear background × 0.35 / 255 (times the edge byte gives the ambient light)
};

constexpr float kHotTint[4] { 0.55f, 0.35f, 0.40f, 0.0f };
constexpr std::uint32_t kQuadrantOffset[4] { 0, 1, kGridW, kGridW + 1 };

// Whether a block must be shaded, from its pixels' cells: always without a kept frame, else when
// one of the four cells a pixel reads changed.
bool mustShade(const PixelInputs& in, const std::array<std::uint16_t, 4>& cells) noexcept
{
    if (in.quadChanged == nullptr)
        return true;
    const std::uint8_t* q = in.quadChanged;
    return (q[cells[0]] | q[cells[1]] | q[cells[2]] | q[cells[3]]) != 0;
}

// The scan-lined dot light of a pixel: from the sharpened level v of its four cells, the light s
// and the overdrive hot.
struct DotLight
{
    float s, hot;
};

DotLight dotLight(const PixelInputs& in, const CrtPixel& p, float v) noexcept
{
    const float clipped = v < 1.0f ? v : 1.0f;
    const int row = static_cast<int>(clipped * 16.0f + 0.5f);
    const float s = v * (*in.scanProfile)[static_cast<std::size_t>(row)][p.phase] * static_cast<float>(p.brightness) * (1.0f / 255.0f);
    const float over = s - 0.85f;
    return { s, (over > 0.0f ? over : 0.0f) * 1.6f };
}

float kneeLookUp(const PixelInputs& in, float value) noexcept
{
    const float t = std::min((value - 0.8f) * 320.0f, 1024.0f);
    return in.knee[static_cast<std::size_t>(t)];
}

// The plain pass: one pixel, one channel at a time. The vector passes below do the same operations
// in the same order (a < b ? a : b and a > b ? a : b are what their min and max compute), so all
// agree bit for bit.
std::uint32_t shadeScalar(const PixelInputs& in, const CrtPixel& p) noexcept
{
    const std::uint32_t c = p.cell;
    const float* l = in.levels + c;
    const float v = ((static_cast<float>(p.w00) * l[0] + static_cast<float>(p.w10) * l[kGridW])
                     + (static_cast<float>(p.w01) * l[1] + static_cast<float>(p.w11) * l[kGridW + 1]))
                    * (1.0f / 255.0f);
    const DotLight d = dotLight(in, p, v);
    const float* dot = in.colours + 4 * (c + kQuadrantOffset[p.quadrant & 3]);
    const float* e00 = in.light + 4 * c;
    const float* e10 = e00 + 4 * kGridW;
    const float b[4] { static_cast<float>(p.b00), static_cast<float>(p.b01), static_cast<float>(p.b10), static_cast<float>(p.b11) };
    const float edge = static_cast<float>(p.edge);
    std::uint32_t out[3];
    for (int ch = 0; ch < 3; ++ch)
    {
        const float glow = (((b[0] * e00[ch] + b[1] * e00[4 + ch]) + b[2] * e10[ch]) + b[3] * e10[4 + ch]) * (1.0f / 255.0f);
        float value = ((in.ambient[ch] * edge + d.s * dot[ch]) + d.hot * kHotTint[ch]) + glow;
        if (value > 0.8f)
            value = kneeLookUp(in, value);
        out[ch] = srgbByte(in.toSrgb, (static_cast<float>(p.mul[ch]) * value + static_cast<float>(p.base[ch])) * (1.0f / 65535.0f));
    }
    return opaque(out[0], out[1], out[2]);
}

#if defined(__SSE2__)
// Four pixels of a block at once, one pixel in each lane: every lane does the plain pass's
// operations in the same order. The level of a cell rides in the fourth float of its light, so
// one transposed load of each of the four cells gives the glow's three channels and the level.
void transpose(__m128& a, __m128& b, __m128& c, __m128& d) noexcept
{
    _MM_TRANSPOSE4_PS(a, b, c, d);
}

struct Lanes
{
    __m128 r, g, b, a;
};

// Lane i of the result: the four floats at cells[i] + offset, as r, g, b, a.
Lanes gatherCells(const float* const* cells, std::ptrdiff_t offset) noexcept
{
    Lanes l { _mm_load_ps(cells[0] + offset), _mm_load_ps(cells[1] + offset), _mm_load_ps(cells[2] + offset),
              _mm_load_ps(cells[3] + offset) };
    transpose(l.r, l.g, l.b, l.a);
    return l;
}

// Pointers to the four floats of each lane's cell in a plane of four floats per cell.
void cellPointers(const float* plane, const std::uint32_t* cells, const float** out) noexcept
{
    for (int i = 0; i < 4; ++i)
        out[i] = plane + 4 * static_cast<std::size_t>(cells[i]);
}

// Four u8 fields (16 bytes, field by field) as four float vectors.
void bytesToFloats(const std::uint8_t* p, __m128* out) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i low = _mm_unpacklo_epi8(v, zero), high = _mm_unpackhi_epi8(v, zero);
    out[0] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(low, zero));
    out[1] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(low, zero));
    out[2] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(high, zero));
    out[3] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(high, zero));
}

// Four u16 values as floats.
__m128 wordsToFloats(const std::uint16_t* p) noexcept
{
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128()));
}

// The knee of every lane above 0.8: the table entry at the clamped index, taken only there.
__m128 kneeLanes(const PixelInputs& in, __m128 value) noexcept
{
    const __m128 above = _mm_cmpgt_ps(value, _mm_set1_ps(0.8f));
    const __m128 t = _mm_max_ps(_mm_min_ps(_mm_mul_ps(_mm_sub_ps(value, _mm_set1_ps(0.8f)), _mm_set1_ps(320.0f)), _mm_set1_ps(1024.0f)),
                                _mm_setzero_ps());
    alignas(16) std::int32_t i[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i), _mm_cvttps_epi32(t));
    const __m128 kneed = _mm_setr_ps(in.knee[i[0]], in.knee[i[1]], in.knee[i[2]], in.knee[i[3]]);
    return _mm_or_ps(_mm_and_ps(above, kneed), _mm_andnot_ps(above, value));
}

void shadeBlockVector(const PixelInputs& in, const CrtPixelBlock& k, std::uint32_t* out, int count) noexcept
{
    const __m128 k255 = _mm_set1_ps(1.0f / 255.0f);
    __m128 w[4], b[4], misc[4];
    bytesToFloats(&k.w[0][0], w);
    bytesToFloats(&k.b[0][0], b);
    bytesToFloats(k.brightness, misc);

    // The four cells in order 00, 01, 10, 11: the glow sums channel by channel, the level sums in
    // two pairs (00 + 10, 01 + 11), as the plain pass adds them.
    static constexpr std::ptrdiff_t kTaps[4] { 0, 4, 4 * kGridW, 4 * (kGridW + 1) };
    const float* cells[4];
    cellPointers(in.light, k.cell, cells);
    __m128 glow[3], pair[2];
    for (int tap = 0; tap < 4; ++tap)
    {
        const Lanes e = gatherCells(cells, kTaps[tap]);
        const __m128 level = _mm_mul_ps(w[tap], e.a);
        const __m128 g[3] { _mm_mul_ps(b[tap], e.r), _mm_mul_ps(b[tap], e.g), _mm_mul_ps(b[tap], e.b) };
        if (tap < 2)
            pair[tap] = level;
        else
            pair[tap - 2] = _mm_add_ps(pair[tap - 2], level);
        for (int ch = 0; ch < 3; ++ch)
            glow[ch] = tap == 0 ? g[ch] : _mm_add_ps(glow[ch], g[ch]);
    }
    const __m128 v = _mm_mul_ps(_mm_add_ps(pair[0], pair[1]), k255);
    const __m128i row = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_min_ps(v, _mm_set1_ps(1.0f)), _mm_set1_ps(16.0f)), _mm_set1_ps(0.5f)));
    const __m128i phase = _mm_cvttps_epi32(misc[2]);
    alignas(16) std::int32_t scanIndex[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(scanIndex), _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(row, 5), row), phase));
    const float* scan = (*in.scanProfile)[0].data();
    const __m128 profile = _mm_setr_ps(scan[scanIndex[0]], scan[scanIndex[1]], scan[scanIndex[2]], scan[scanIndex[3]]);
    const __m128 s = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(v, profile), misc[0]), k255);
    const __m128 hot = _mm_mul_ps(_mm_max_ps(_mm_sub_ps(s, _mm_set1_ps(0.85f)), _mm_setzero_ps()), _mm_set1_ps(1.6f));

    std::uint32_t dotCells[4];
    for (int i = 0; i < 4; ++i)
        dotCells[i] = k.cell[i] + kQuadrantOffset[k.quadrant[i] & 3];
    const float* dotPointers[4];
    cellPointers(in.colours, dotCells, dotPointers);
    const Lanes dot = gatherCells(dotPointers, 0);
    const __m128 dots[3] { dot.r, dot.g, dot.b };

    __m128 value[3];
    __m128 bright = _mm_setzero_ps();
    for (int ch = 0; ch < 3; ++ch)
    {
        value[ch] = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(in.ambient[ch]), misc[1]), _mm_mul_ps(s, dots[ch])),
                                          _mm_mul_ps(hot, _mm_set1_ps(kHotTint[ch]))),
                               _mm_mul_ps(glow[ch], k255));
        bright = _mm_or_ps(bright, _mm_cmpgt_ps(value[ch], _mm_set1_ps(0.8f)));
    }
    if (_mm_movemask_ps(bright) != 0) // the knee, for the brighter pixels only
        for (__m128& c : value)
            c = kneeLanes(in, c);

    alignas(16) std::int32_t index[3][4];
    for (int ch = 0; ch < 3; ++ch)
    {
        __m128 o = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(wordsToFloats(k.mul[ch]), value[ch]), wordsToFloats(k.base[ch])),
                              _mm_set1_ps(1.0f / 65535.0f));
        o = _mm_min_ps(_mm_max_ps(o, _mm_setzero_ps()), _mm_set1_ps(1.0f)); // max picks 0 for NaN
        _mm_store_si128(reinterpret_cast<__m128i*>(index[ch]), _mm_cvttps_epi32(_mm_mul_ps(o, _mm_set1_ps(4096.0f))));
    }
    for (int i = 0; i < count; ++i)
        out[i] = opaque(in.toSrgb[index[0][i]], in.toSrgb[index[1][i]], in.toSrgb[index[2][i]]);
}
#endif

#if defined(__SSE2__) && defined(__GNUC__) && defined(__x86_64__)
#define CINDER_CRT_AVX2_PASS 1
// The same pass eight pixels at a time on processors with AVX2 (chosen at run time): two blocks
// of one row side by side, block a in the low 128-bit lane and block b in the high one, each lane
// doing exactly what the four-pixel pass does. Only this code is compiled for AVX2.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace wide {

struct Lanes
{
    __m256 r, g, b, a;
};

[[gnu::always_inline]] inline __m256 cellPair(const float* a, const float* b) noexcept
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(a)), _mm_load_ps(b), 1);
}

// Lane i of block a (low half) and of block b (high half) at the cells' floats + offset.
[[gnu::always_inline]] inline Lanes gatherCells(const float* const* a, const float* const* b, std::ptrdiff_t offset) noexcept
{
    const __m256 r0 = cellPair(a[0] + offset, b[0] + offset), r1 = cellPair(a[1] + offset, b[1] + offset);
    const __m256 r2 = cellPair(a[2] + offset, b[2] + offset), r3 = cellPair(a[3] + offset, b[3] + offset);
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpacklo_ps(r2, r3);
    const __m256 t2 = _mm256_unpackhi_ps(r0, r1), t3 = _mm256_unpackhi_ps(r2, r3);
    return { _mm256_shuffle_ps(t0, t1, 0x44), _mm256_shuffle_ps(t0, t1, 0xEE), _mm256_shuffle_ps(t2, t3, 0x44),
             _mm256_shuffle_ps(t2, t3, 0xEE) };
}

[[gnu::always_inline]] inline void bytesToFloats(const std::uint8_t* a, const std::uint8_t* b, __m256* out) noexcept
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(a))),
                                              _mm_load_si128(reinterpret_cast<const __m128i*>(b)), 1);
    const __m256i low = _mm256_unpacklo_epi8(v, zero), high = _mm256_unpackhi_epi8(v, zero);
    out[0] = _mm256_cvtepi32_ps(_mm256_unpacklo_epi16(low, zero));
    out[1] = _mm256_cvtepi32_ps(_mm256_unpackhi_epi16(low, zero));
    out[2] = _mm256_cvtepi32_ps(_mm256_unpacklo_epi16(high, zero));
    out[3] = _mm256_cvtepi32_ps(_mm256_unpackhi_epi16(high, zero));
}

[[gnu::always_inline]] inline __m256 wordsToFloats(const std::uint16_t* a, const std::uint16_t* b) noexcept
{
    const __m128i words = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
    return _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(words));
}

[[gnu::always_inline]] inline __m256 kneeLanes(const PixelInputs& in, __m256 value) noexcept
{
    const __m256 above = _mm256_cmp_ps(value, _mm256_set1_ps(0.8f), _CMP_GT_OQ);
    const __m256 t = _mm256_max_ps(
        _mm256_min_ps(_mm256_mul_ps(_mm256_sub_ps(value, _mm256_set1_ps(0.8f)), _mm256_set1_ps(320.0f)), _mm256_set1_ps(1024.0f)),
        _mm256_setzero_ps());
    return _mm256_blendv_ps(value, _mm256_i32gather_ps(in.knee, _mm256_cvttps_epi32(t), 4), above);
}

// The cell indices of block a (low half) and block b (high half).
[[gnu::always_inline]] inline __m256i cellsOf(const CrtPixelBlock& a, const CrtPixelBlock& b) noexcept
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(a.cell))),
                                   _mm_load_si128(reinterpret_cast<const __m128i*>(b.cell)), 1);
}

// Pixels 0..3 of block a and 0..3 of block b to out[0..count), count 5..8. The table look-ups are
// gathers, the cells four-float loads; where no lane's cells hold a lit dot the dot light is 0 and is not computed (the plain
// pass adds exact zeros there, so the sums are the same).
[[gnu::always_inline]] inline void shadeBlockPair(const PixelInputs& in, const CrtPixelBlock& a, const CrtPixelBlock& b, std::uint32_t* out, int count) noexcept
{
    const __m256 k255 = _mm256_set1_ps(1.0f / 255.0f);
    __m256 w[4], bw[4], misc[4];
    bytesToFloats(&a.w[0][0], &b.w[0][0], w);
    bytesToFloats(&a.b[0][0], &b.b[0][0], bw);
    bytesToFloats(a.brightness, b.brightness, misc);

    static constexpr std::ptrdiff_t kTaps[4] { 0, 4, 4 * kGridW, 4 * (kGridW + 1) };
    const float* cellsA[4];
    const float* cellsB[4];
    cellPointers(in.light, a.cell, cellsA);
    cellPointers(in.light, b.cell, cellsB);
    __m256 glow[3], pair[2];
    for (int tap = 0; tap < 4; ++tap)
    {
        const Lanes e = gatherCells(cellsA, cellsB, kTaps[tap]);
        const __m256 level = _mm256_mul_ps(w[tap], e.a);
        const __m256 g[3] { _mm256_mul_ps(bw[tap], e.r), _mm256_mul_ps(bw[tap], e.g), _mm256_mul_ps(bw[tap], e.b) };
        if (tap < 2)
            pair[tap] = level;
        else
            pair[tap - 2] = _mm256_add_ps(pair[tap - 2], level);
        for (int ch = 0; ch < 3; ++ch)
            glow[ch] = tap == 0 ? g[ch] : _mm256_add_ps(glow[ch], g[ch]);
    }
    const __m256 v = _mm256_mul_ps(_mm256_add_ps(pair[0], pair[1]), k255);

    __m256 value[3];
    for (int ch = 0; ch < 3; ++ch)
        value[ch] = _mm256_mul_ps(_mm256_set1_ps(in.ambient[ch]), misc[1]);
    if (_mm256_movemask_ps(_mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_NEQ_UQ)) != 0)
    {
        const __m256i row = _mm256_cvttps_epi32(
            _mm256_add_ps(_mm256_mul_ps(_mm256_min_ps(v, _mm256_set1_ps(1.0f)), _mm256_set1_ps(16.0f)), _mm256_set1_ps(0.5f)));
        const __m256i scanIndex = _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(row, 5), row), _mm256_cvttps_epi32(misc[2]));
        const __m256 profile = _mm256_i32gather_ps((*in.scanProfile)[0].data(), scanIndex, 4);
        const __m256 s = _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(v, profile), misc[0]), k255);
        const __m256 hot = _mm256_mul_ps(_mm256_max_ps(_mm256_sub_ps(s, _mm256_set1_ps(0.85f)), _mm256_setzero_ps()), _mm256_set1_ps(1.6f));

        // The nearest cell's colour: cell + 1 for a right quadrant, + one grid row for a lower one.
        const __m256i quadrant = _mm256_and_si256(_mm256_cvttps_epi32(misc[3]), _mm256_set1_epi32(3));
        const __m256i offset = _mm256_add_epi32(_mm256_and_si256(quadrant, _mm256_set1_epi32(1)),
                                                _mm256_and_si256(_mm256_cmpgt_epi32(quadrant, _mm256_set1_epi32(1)), _mm256_set1_epi32(kGridW)));
        // Four-float loads of the eight cells, transposed, instead of three gathers.
        alignas(32) std::int32_t dotIndex[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(dotIndex), _mm256_slli_epi32(_mm256_add_epi32(cellsOf(a, b), offset), 2));
        const float* dotsA[4] { in.colours + dotIndex[0], in.colours + dotIndex[1], in.colours + dotIndex[2], in.colours + dotIndex[3] };
        const float* dotsB[4] { in.colours + dotIndex[4], in.colours + dotIndex[5], in.colours + dotIndex[6], in.colours + dotIndex[7] };
        const Lanes dot = gatherCells(dotsA, dotsB, 0);
        const __m256 dots[3] { dot.r, dot.g, dot.b };
        for (int ch = 0; ch < 3; ++ch)
            value[ch] = _mm256_add_ps(_mm256_add_ps(value[ch], _mm256_mul_ps(s, dots[ch])), _mm256_mul_ps(hot, _mm256_set1_ps(kHotTint[ch])));
    }
    __m256 bright = _mm256_setzero_ps();
    for (int ch = 0; ch < 3; ++ch)
    {
        value[ch] = _mm256_add_ps(value[ch], _mm256_mul_ps(glow[ch], k255));
        bright = _mm256_or_ps(bright, _mm256_cmp_ps(value[ch], _mm256_set1_ps(0.8f), _CMP_GT_OQ));
    }
    if (_mm256_movemask_ps(bright) != 0)
        for (__m256& c : value)
            c = kneeLanes(in, c);

    __m256i channel[3];
    for (int ch = 0; ch < 3; ++ch)
    {
        __m256 o = _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(wordsToFloats(a.mul[ch], b.mul[ch]), value[ch]),
                                               wordsToFloats(a.base[ch], b.base[ch])),
                                 _mm256_set1_ps(1.0f / 65535.0f));
        o = _mm256_min_ps(_mm256_max_ps(o, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
        channel[ch] = _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(in.toSrgb),
                                             _mm256_cvttps_epi32(_mm256_mul_ps(o, _mm256_set1_ps(4096.0f))), 1), _mm256_set1_epi32(0xFF));
    }
    const __m256i argb = _mm256_or_si256(_mm256_or_si256(_mm256_set1_epi32(static_cast<int>(0xFF000000u)), _mm256_slli_epi32(channel[0], 16)),
                                         _mm256_or_si256(_mm256_slli_epi32(channel[1], 8), channel[2]));
    if (count == 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), argb);
    else
        _mm256_maskstore_epi32(reinterpret_cast<int*>(out),
                               _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)), argb);
}

// Returns the number of pixels shaded.
std::size_t shadeScreen(const CrtRenderer& r, const PixelInputs& in, std::uint32_t* pixels, int stride) noexcept
{
    std::size_t shaded = 0;
    const CrtPixelBlock* block = r.pixelBlocks.data();
    const std::array<std::uint16_t, 4>* cells = r.blockCells.data();
    for (const CrtRowSpan& span : r.rowSpans)
    {
        std::uint32_t* line = pixels + static_cast<std::ptrdiff_t>(span.row) * stride;
        const int end = span.endColumn;
        int x = span.firstColumn;
        for (; x + 4 < end; x += 8, block += 2, cells += 2)
        {
            const int count = std::min(8, end - x);
            if (mustShade(in, cells[0]) || mustShade(in, cells[1]))
            {
                shadeBlockPair(in, block[0], block[1], line + x, count);
                shaded += static_cast<std::size_t>(count);
            }
        }
        if (x < end && mustShade(in, *cells))
        {
            shadeBlockVector(in, *block, line + x, end - x);
            shaded += static_cast<std::size_t>(end - x);
        }
        block += x < end ? 1 : 0;
        cells += x < end ? 1 : 0;
    }
    return shaded;
}

} // namespace wide
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

void shadeBlockScalar(const PixelInputs& in, const CrtPixelBlock& k, std::uint32_t* out, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = shadeScalar(in, k.get(i));
}

static_assert(sizeof(CrtPixelBlock) == 4 * 28 && offsetof(CrtPixelBlock, w) == 16 && offsetof(CrtPixelBlock, b) == 32
                  && offsetof(CrtPixelBlock, brightness) == 48 && offsetof(CrtPixelBlock, edge) == 52
                  && offsetof(CrtPixelBlock, phase) == 56,
              "the vector pass reads the fields of a block by these offsets, 16 bytes at a time");
static_assert(sizeof(std::array<std::array<float, 33>, 17>) == 17 * 33 * sizeof(float), "the scan profile is one flat table");

// Calls shade(inputs, block, first pixel, count) for every block that must be shaded, row by
// row; returns the number of pixels shaded.
template <typename Shade>
std::size_t shadeScreen(const CrtRenderer& r, const PixelInputs& in, std::uint32_t* pixels, int stride, Shade shade) noexcept
{
    std::size_t shaded = 0;
    const CrtPixelBlock* block = r.pixelBlocks.data();
    const std::array<std::uint16_t, 4>* cells = r.blockCells.data();
    for (const CrtRowSpan& span : r.rowSpans)
    {
        std::uint32_t* line = pixels + static_cast<std::ptrdiff_t>(span.row) * stride;
        const int end = span.endColumn;
        for (int x = span.firstColumn; x < end; x += 4, ++block, ++cells)
        {
            const int count = std::min(4, end - x);
            if (mustShade(in, *cells))
            {
                shade(in, *block, line + x, count);
                shaded += static_cast<std::size_t>(count);
            }
        }
    }
    return shaded;
}

} // namespace

void CrtGeometry::dotToImage(double dotX, double dotY, double& u, double& v) const noexcept
{
    const double halfW = imageWidth * 0.5, halfH = imageHeight * 0.5;
    const double tu = dotPitch * (dotX - 128.0) / halfW, tv = dotPitch * (dotY - 92.0) / halfH;
    const double c = curvature;
    double nu = tu, nv = tv;
    for (int step = 0; step < 12; ++step)
    {
        const double k = 1.0 + c * (0.75 * nu * nu + 0.6 * nv * nv);
        const double fu = k * nu - tu, fv = k * nv - tv;
        const double a = k + 1.5 * c * nu * nu, b = 1.2 * c * nu * nv;
        const double cc = 1.5 * c * nu * nv, d = k + 1.2 * c * nv * nv;
        const double det = a * d - b * cc;
        if (!(std::fabs(det) > 1e-12)) // a fold of a strong negative curvature: keep the last point
            break;
        nu -= (d * fu - b * fv) / det;
        nv -= (a * fv - cc * fu) / det;
    }
    u = nu * halfW + halfW;
    v = nv * halfH + halfH;
}

CrtPixel CrtPixelBlock::get(int lane) const noexcept
{
    const auto i = static_cast<std::size_t>(lane);
    CrtPixel p {};
    p.cell = cell[i];
    p.w00 = w[0][i];
    p.w01 = w[1][i];
    p.w10 = w[2][i];
    p.w11 = w[3][i];
    p.b00 = b[0][i];
    p.b01 = b[1][i];
    p.b10 = b[2][i];
    p.b11 = b[3][i];
    p.brightness = brightness[i];
    p.edge = edge[i];
    p.phase = phase[i];
    p.quadrant = quadrant[i];
    for (std::size_t ch = 0; ch < 3; ++ch)
    {
        p.base[ch] = base[ch][i];
        p.mul[ch] = mul[ch][i];
    }
    return p;
}

void CrtPixelBlock::set(int lane, const CrtPixel& p) noexcept
{
    const auto i = static_cast<std::size_t>(lane);
    cell[i] = p.cell;
    w[0][i] = p.w00;
    w[1][i] = p.w01;
    w[2][i] = p.w10;
    w[3][i] = p.w11;
    b[0][i] = p.b00;
    b[1][i] = p.b01;
    b[2][i] = p.b10;
    b[3][i] = p.b11;
    brightness[i] = p.brightness;
    edge[i] = p.edge;
    phase[i] = p.phase;
    quadrant[i] = p.quadrant;
    for (std::size_t ch = 0; ch < 3; ++ch)
    {
        base[ch][i] = p.base[ch];
        mul[ch][i] = p.mul[ch];
    }
}

namespace {

// Empties v and gives it room for exactly n elements: a preparation at the same size allocates
// nothing, and one after a larger size gives the memory back.
template <typename T>
void clearFor(std::vector<T>& v, std::size_t n)
{
    v.clear();
    if (v.capacity() < n || v.capacity() > n + n / 8)
    {
        std::vector<T> fresh;
        fresh.reserve(n);
        v.swap(fresh);
    }
}

} // namespace

void renderBezel(CrtRenderer& r, int w, int h, double dotPitch, double curvature, const std::vector<std::uint8_t>& picture1,
                 const std::vector<std::uint8_t>& picture2, const std::vector<std::uint8_t>& mask)
{
    const bool sized = w > 0 && h > 0;
    const std::size_t n = sized ? static_cast<std::size_t>(w) * static_cast<std::size_t>(h) : 0;
    const bool hasPicture1 = sized && picture1.size() == 3 * n;
    const bool hasPicture2 = sized && picture2.size() == 3 * n;
    const bool hasMask = sized && mask.size() == n;

    CrtGeometry& g = r.geometry;
    g.imageWidth = w;
    g.imageHeight = h;
    g.pixelWidth = sized ? w : 0;
    g.pixelHeight = sized ? h : 0;
    g.dotPitch = dotPitch;
    g.curvature = curvature;
    r.sharpScanlines = dotPitch >= 2.5;
    r.plain = !hasPicture1;
    r.backgroundWritten = false;
    buildTables(r);
    std::fill(std::begin(r.cachedTint), std::end(r.cachedTint), -1.0f);

    // The screen area of every row first, to size the arrays exactly.
    std::size_t screen = 0, blocks = 0, rows = 0;
    for (int y = 0; y < g.pixelHeight; ++y)
    {
        int first = 0, end = 0;
        screenColumns(hasMask ? mask.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) : nullptr, w, first, end);
        screen += static_cast<std::size_t>(end - first);
        blocks += static_cast<std::size_t>(end - first + 3) / 4;
        rows += end > first ? 1 : 0;
    }
    clearFor(r.pixelBlocks, blocks);
    clearFor(r.blockCells, blocks);
    clearFor(r.rowSpans, rows);
    clearFor(r.picture1, hasPicture1 ? 3 * screen : 0);
    clearFor(r.picture2, hasPicture2 ? 3 * screen : 0);
    clearFor(r.mask, hasMask ? screen : 0);
    clearFor(r.background, n - screen);
    r.pixelBlocks.resize(blocks); // zeroed: the unused lanes of a row's last block stay 0
    r.picture1.resize(hasPicture1 ? 3 * screen : 0);
    r.picture2.resize(hasPicture2 ? 3 * screen : 0);
    r.mask.resize(hasMask ? screen : 0);
    r.background.resize(n - screen);
    r.screenPixels = screen;
    std::size_t next = 0;       // the screen pixel being recorded, in row order
    CrtPixelBlock* block = r.pixelBlocks.data();
    std::uint32_t* outside = r.background.data();

    const double vignette = r.plain ? 0.12 : 0.35;
    static constexpr std::uint8_t kNoPicture[3] {};
    // The two pictures combined like light, for the pixels outside the screen.
    const auto writeOutside = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
        {
            const std::uint8_t* p1 = hasPicture1 ? picture1.data() + 3 * i : kNoPicture;
            const std::uint8_t* p2 = hasPicture2 ? picture2.data() + 3 * i : kNoPicture;
            std::uint32_t c[3];
            for (int ch = 0; ch < 3; ++ch)
            {
                const float out = std::min(1.0f - (1.0f - r.toLinear[p2[ch]]) * (1.0f - r.toLinear[p1[ch]]), 1.0f);
                c[ch] = srgbByte(r.toSrgb.data(), out);
            }
            *outside++ = opaque(c[0], c[1], c[2]);
        }
    };
    for (int y = 0; y < g.pixelHeight; ++y)
    {
        const std::size_t rowStart = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        int first = 0, end = 0;
        screenColumns(hasMask ? mask.data() + rowStart : nullptr, w, first, end);
        writeOutside(rowStart, rowStart + static_cast<std::size_t>(first));
        const RecordRow row = recordRow(g, y, vignette);
        for (int x = first; x < end; ++x)
        {
            const std::size_t i = rowStart + static_cast<std::size_t>(x);
            const std::uint8_t* p1 = hasPicture1 ? picture1.data() + 3 * i : kNoPicture;
            const std::uint8_t* p2 = hasPicture2 ? picture2.data() + 3 * i : kNoPicture;
            const int m = hasMask ? mask[i] : 255;
            const int lane = (x - first) % 4;
            writeRecord(r, row, x, p1, p2, m, *block, lane);
            if (lane == 3 || x + 1 == end)
                ++block;
        }
        const auto count = static_cast<std::size_t>(end - first);
        if (hasPicture1)
            std::copy_n(picture1.data() + 3 * (rowStart + static_cast<std::size_t>(first)), 3 * count, r.picture1.data() + 3 * next);
        if (hasPicture2)
            std::copy_n(picture2.data() + 3 * (rowStart + static_cast<std::size_t>(first)), 3 * count, r.picture2.data() + 3 * next);
        if (hasMask)
            std::copy_n(mask.data() + rowStart + static_cast<std::size_t>(first), count, r.mask.data() + next);
        next += count;
        writeOutside(rowStart + static_cast<std::size_t>(end), rowStart + static_cast<std::size_t>(w));
        if (end > first)
            r.rowSpans.push_back({ y, first, end });
    }

    for (const CrtRowSpan& span : r.rowSpans)
        for (int x = span.firstColumn; x < span.endColumn; x += 4)
        {
            const CrtPixelBlock& b = r.pixelBlocks[r.blockCells.size()];
            std::array<std::uint16_t, 4> cells {};
            for (int i = 0; i < 4; ++i)
                cells[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(b.cell[x + i < span.endColumn ? i : 0]);
            r.blockCells.push_back(cells);
        }

    r.paddedLevels.fill(0.0f);
    r.halo.fill(0.0f);
    r.haloRows.fill(0.0f);
    r.paddedColours.fill(0.0f);
    r.glowColours.fill(0.0f);
    r.glow.fill(0.0f);
    r.glowWide.fill(0.0f);
    r.glowScratch.fill(0.0f);
    std::fill(std::begin(r.gridPhosphor), std::end(r.gridPhosphor), -1.0f);
    std::fill(r.colourChanged.begin(), r.colourChanged.end(), std::uint8_t { 0 });
    r.pictureHoldsLastFrame = false;
}

void tintScreenGlass(CrtRenderer& r, const float* bg) noexcept
{
    const std::size_t count = r.screenPixels;
    const bool hasMask = r.mask.size() == count, hasCase = r.picture1.size() == 3 * count, hasGlass = r.picture2.size() == 3 * count;
    const auto linear = [&](const std::vector<std::uint8_t>& p, bool has, std::size_t i) { // a missing picture is black
        std::array<double, 3> l {};
        if (has)
            for (std::size_t ch = 0; ch < 3; ++ch)
                l[ch] = r.toLinear[p[3 * i + ch]];
        return l;
    };

    double weighted = 0.0, weight = 0.0;
    for (std::size_t i = 0; i < count && hasCase; ++i)
    {
        const std::array<double, 3> c = linear(r.picture1, hasCase, i);
        const double m = hasMask ? r.mask[i] / 255.0 : 1.0;
        weighted += luma(c[0], c[1], c[2]) * m;
        weight += m;
    }
    const double meanLuma = std::max(weight > 0.0 ? weighted / weight : 1.0, 1e-6);

    std::size_t i = 0;
    CrtPixelBlock* block = r.pixelBlocks.data();
    for (const CrtRowSpan& span : r.rowSpans)
        for (int x = span.firstColumn; x < span.endColumn; ++x, ++i)
        {
            const auto lane = static_cast<std::size_t>((x - span.firstColumn) % 4);
            const double m = hasMask ? r.mask[i] / 255.0 : 1.0;
            const std::array<double, 3> c = linear(r.picture1, hasCase, i), g = linear(r.picture2, hasGlass, i);
            const double k = r.plain ? 1.0 : std::clamp(luma(c[0], c[1], c[2]) / meanLuma, 0.5, 1.5);
            for (std::size_t ch = 0; ch < 3; ++ch)
            {
                const double glass = c[ch] * (1.0 - m) + bg[ch] * k * m;
                block->base[ch][lane] = unitToWord(std::clamp(1.0 - (1.0 - glass) * (1.0 - g[ch]), 0.0, 1.0));
            }
            if (lane == 3 || x + 1 == span.endColumn)
                ++block;
        }
    std::copy(bg, bg + 3, r.cachedTint);
    r.pictureHoldsLastFrame = false; // the glass changed under every pixel
}

void boxBlur3(float* plane, float* scratch, int r, int channels) noexcept
{
    if (r < 0)
        return;
    if (channels == 1)
        blurPlane<1>(plane, scratch, r);
    else if (channels == 4)
        blurPlane<4>(plane, scratch, r);
}

namespace {

// The pass over the screen pixels in the form the renderer asks for (AVX2 where the processor has
// it); returns the number of pixels shaded.
std::size_t shadeScreen(const CrtRenderer& r, const PixelInputs& in, std::uint32_t* pixels, int stride) noexcept
{
#if defined(CINDER_CRT_AVX2_PASS)
    static const bool hasAvx2 = __builtin_cpu_supports("avx2") != 0;
    if (r.pixelPass == CrtPixelPass::fastest && hasAvx2)
        return wide::shadeScreen(r, in, pixels, stride);
#endif
#if defined(__SSE2__)
    if (r.pixelPass != CrtPixelPass::plain)
        return shadeScreen(r, in, pixels, stride, shadeBlockVector);
#endif
    return shadeScreen(r, in, pixels, stride, shadeBlockScalar);
}

} // namespace

void renderCrtImage(CrtRenderer& r, const ScreenRaster& raster, const ScreenScheme& scheme, std::uint32_t* pixels,
                    int stride) noexcept
{
    const int w = r.geometry.pixelWidth, h = r.geometry.pixelHeight;
    if (w <= 0 || h <= 0 || pixels == nullptr || stride < w)
        return;

    // Background: the pixels outside the row spans, once per preparation.
    if (!r.backgroundWritten)
    {
        std::size_t next = 0;
        std::size_t span = 0;
        for (int y = 0; y < h; ++y)
        {
            int first = w, end = w;
            if (span < r.rowSpans.size() && r.rowSpans[span].row == y)
            {
                first = r.rowSpans[span].firstColumn;
                end = r.rowSpans[span].endColumn;
                ++span;
            }
            std::uint32_t* line = pixels + static_cast<std::ptrdiff_t>(y) * stride;
            for (int x = 0; x < w && next < r.background.size(); ++x)
                if (x < first || x >= end)
                    line[x] = r.background[next++];
        }
        r.backgroundWritten = true;
    }

    // The raster onto the padded grid: the margin keeps level 0 and the phosphor colour (filled
    // again only when the phosphor changes). Levels are clamped before any table sees them
    // (below 0 and NaN to 0, above the ceiling to it) and colours to 0..1 (NaN to 0).
    float* levels = r.paddedLevels.data();
    float* colours = r.paddedColours.data();
    if (!std::equal(scheme.phosphor, scheme.phosphor + 3, r.gridPhosphor))
    {
        for (int cell = 0; cell < CrtRenderer::kGridCells; ++cell)
            std::copy(scheme.phosphor, scheme.phosphor + 3, colours + 4 * cell);
        std::copy(scheme.phosphor, scheme.phosphor + 3, r.gridPhosphor);
        r.pictureHoldsLastFrame = false; // the margin's colour changed
    }
    std::uint8_t* colourChanged = r.colourChanged.data();
    for (int y = 0; y < ScreenRaster::kHeight; ++y)
    {
        const float* dotLevels = raster.levels.data() + y * ScreenRaster::kWidth;
        const float* dotColours = raster.colours.data() + 3 * y * ScreenRaster::kWidth;
        const int row = (y + kDotTop) * kGridW + kDotLeft;
        int x = 0;
#if defined(__SSE2__)
        // max(v, 0) gives 0 for NaN as the plain comparison does; a colour is read four floats at
        // a time (the fourth, the next dot's red, masked off), except the raster's last dot.
        const __m128 zero = _mm_setzero_ps(), ceiling = _mm_set1_ps(kLevelCeiling), one = _mm_set1_ps(1.0f);
        const __m128 rgb = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
        for (; x + 4 <= ScreenRaster::kWidth; x += 4)
            _mm_storeu_ps(levels + row + x, _mm_min_ps(_mm_max_ps(_mm_loadu_ps(dotLevels + x), zero), ceiling));
        const int lastRead = y + 1 < ScreenRaster::kHeight ? ScreenRaster::kWidth : ScreenRaster::kWidth - 1;
        for (x = 0; x < lastRead; ++x)
        {
            float* cell = colours + 4 * (row + x);
            const __m128 c = _mm_and_ps(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(dotColours + 3 * x), zero), one), rgb);
            colourChanged[row + x] = _mm_movemask_ps(_mm_cmpneq_ps(_mm_load_ps(cell), c)) != 0 ? 1 : 0;
            _mm_store_ps(cell, c);
        }
#endif
        for (int lx = x; lx < ScreenRaster::kWidth; ++lx)
        {
            if (x == 0) // the levels too, without SSE2
            {
                const float v = dotLevels[lx];
                levels[row + lx] = v > 0.0f ? std::min(v, kLevelCeiling) : 0.0f;
            }
            float* cell = colours + 4 * (row + lx);
            bool changed = false;
            for (int ch = 0; ch < 3; ++ch)
            {
                const float c = dotColours[3 * lx + ch];
                const float clamped = c > 0.0f ? std::min(c, 1.0f) : 0.0f;
                changed |= cell[ch] != clamped;
                cell[ch] = clamped;
            }
            colourChanged[row + lx] = changed ? 1 : 0;
        }
    }

    // Halo: the 5-tap kernel along the rows, then down the columns.
    haloRowsPass(levels, r.haloRows.data());
    haloColumnsPass(r.haloRows.data(), r.halo.data());

    // Glow on the half grid, the three channels together: the mean of colour × level over each
    // 2 × 2 cells, then a narrow and a wide blur.
    float* glow = r.glow.data();
    float* wide = r.glowWide.data();
    r.glow.fill(0.0f);
    for (int y = kDotTop / 2; y < kDotBottom / 2; ++y)
        for (int x = kDotLeft / 2; x < kDotRight / 2; ++x)
        {
            const int cells[4] { 2 * y * kGridW + 2 * x, 2 * y * kGridW + 2 * x + 1, (2 * y + 1) * kGridW + 2 * x,
                                 (2 * y + 1) * kGridW + 2 * x + 1 };
            float* g = glow + 4 * (y * kHalfW + x);
            for (int ch = 0; ch < 3; ++ch)
            {
                float s = 0.0f;
                for (const int cell : cells)
                    s += colours[4 * cell + ch] * levels[cell];
                g[ch] = s * 0.25f;
            }
        }
    std::copy(glow, glow + r.glow.size(), wide);
    blurPlane<4>(wide, r.glowScratch.data(), 4);
    blurPlane<4>(glow, r.glowScratch.data(), 1);
    for (std::size_t i = 0; i < r.glow.size(); ++i)
        glow[i] = (glow[i] * 0.28f + wide[i] * 0.14f) * 0.93f;

    // Glow light per cell: the glow sampled between its cells (down, then across), plus the
    // halo in the cell's colour; the cell's level goes in the fourth float, for the vector pass.
    float* light = r.glowColours.data();
    std::uint8_t* cellChanged = r.cellChanged.data();
    const float* haloPlane = r.halo.data();
    int across[kGridW];
    float acrossFraction[kGridW];
    for (int x = 0; x < kGridW; ++x)
    {
        const float sx = std::min(std::max(static_cast<float>(x) * 0.5f - 0.25f, 0.0f), kHalfW - 1.001f);
        across[x] = static_cast<int>(sx);
        acrossFraction[x] = sx - static_cast<float>(across[x]);
    }
    alignas(16) float column[4 * kHalfW];
    for (int y = 0; y < CrtRenderer::kGridHeight; ++y)
    {
        const float sy = std::min(std::max(static_cast<float>(y) * 0.5f - 0.25f, 0.0f), kHalfH - 1.001f);
        const int iy = static_cast<int>(sy);
        const float fy = sy - static_cast<float>(iy);
        const float* upper = glow + 4 * iy * kHalfW;
        const float* lower = upper + 4 * kHalfW;
        for (int i = 0; i < 4 * kHalfW; ++i)
            column[i] = upper[i] * (1.0f - fy) + lower[i] * fy;
        for (int x = 0; x < kGridW; ++x)
        {
            const int cell = y * kGridW + x;
            const float fx = acrossFraction[x], h = haloPlane[cell];
            const float* left = column + 4 * across[x];
            const float* dot = colours + 4 * cell;
            float* o = light + 4 * cell;
#if defined(__SSE2__)
            // One vector per cell, the fourth lane (0 in the glow and the colour) then taking the level.
            __m128 mixed = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(left), _mm_set1_ps(1.0f - fx)),
                                                 _mm_mul_ps(_mm_load_ps(left + 4), _mm_set1_ps(fx))),
                                      _mm_mul_ps(_mm_set1_ps(h), _mm_load_ps(dot)));
            mixed = _mm_or_ps(_mm_and_ps(mixed, _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1))), _mm_set_ps(levels[cell], 0.0f, 0.0f, 0.0f));
            const bool changed = _mm_movemask_ps(_mm_cmpneq_ps(_mm_load_ps(o), mixed)) != 0;
            _mm_store_ps(o, mixed);
#else
            float mixed[4];
            for (int ch = 0; ch < 3; ++ch)
                mixed[ch] = (left[ch] * (1.0f - fx) + left[4 + ch] * fx) + h * dot[ch];
            mixed[3] = levels[cell];
            bool changed = false;
            for (int ch = 0; ch < 4; ++ch)
            {
                changed |= o[ch] != mixed[ch];
                o[ch] = mixed[ch];
            }
#endif
            cellChanged[cell] = changed || colourChanged[cell] != 0 ? 1 : 0;
        }
    }

    // The glass tint follows the scheme's background.
    PixelInputs in { levels, colours, light, &r.scanProfile, r.knee.data(), r.toSrgb.data(), nullptr, {} };
    float bg[3];
    for (int ch = 0; ch < 3; ++ch)
    {
        bg[ch] = static_cast<float>(srgbToLinear(scheme.background[ch]));
        in.ambient[ch] = bg[ch] * 0.35f / 255.0f;
    }
    if (!std::equal(bg, bg + 3, r.cachedTint))
        tintScreenGlass(r, bg);

    // Over the last frame only the pixels whose cells changed are shaded; every pixel reads a
    // cell, its right, lower and diagonal neighbour (never one of the grid's last row or column).
    if (r.pictureHoldsLastFrame && pixels == r.lastPixels && stride == r.lastStride && r.pixelPass == r.lastPass)
    {
        std::uint8_t* quad = r.quadChanged.data();
        for (int cell = 0; cell < CrtRenderer::kGridCells - kGridW - 1; ++cell)
            quad[cell] = cellChanged[cell] | cellChanged[cell + 1] | cellChanged[cell + kGridW] | cellChanged[cell + kGridW + 1];
        in.quadChanged = quad;
    }
    r.shadedPixels = shadeScreen(r, in, pixels, stride);
    r.pictureHoldsLastFrame = true;
    r.lastPixels = pixels;
    r.lastStride = stride;
    r.lastPass = r.pixelPass;
}

} // namespace vantle
