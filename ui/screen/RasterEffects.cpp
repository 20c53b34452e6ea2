// The halo, shake and glitch passes over the raster's planes. Flat integer indexing, no allocation:
// the shake pass writes the scratch planes and exchanges them, the glitch copies rows into the
// raster's own row buffers.
#include "screen/RasterEffects.h"
#include "screen/ScreenState.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace vantle {

namespace {

// Passes that rework a finished or half-finished picture in place, addressing a dot at y * kW + x
// and its colour at three times that index. The shake shifts the whole picture once per frame,
// before the field's bursts are laid over it. Both glitch entry points only choose a box, an age
// and a seed; the shared noise routine does the drawing. The halo relies on the marks and touched
// list left by the frame's text, so it runs after the header, footer and page are written, and the
// type box's glitch then distorts the outlined result.
constexpr int kW = ScreenRaster::kWidth;
constexpr int kH = ScreenRaster::kHeight;

} // namespace

// Each step can be undone (the multipliers are odd), so distinct inputs give distinct results.
// Zero maps to zero, which is why nextGlitchRandom adds a constant before hashing.
std::uint32_t hashLowbias32(std::uint32_t x) noexcept
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

double nextGlitchRandom(std::uint32_t& state) noexcept
{
    state = hashLowbias32(state + 0x9E3779B9u);
    return static_cast<double>(state & 0xFFFFFFu) * (1.0 / 16777216.0);
}

// During the pass a mark has three meanings: 0 is plain picture, above 0 is text, and -1 is a
// neighbour already darkened.
void applyHalo(ScreenRaster& raster) noexcept
{
    float* mark = raster.marks.data();
    float* level = raster.levels.data();
    static constexpr int kNeighbours[8][2] { { -1, -1 }, { 0, -1 }, { 1, -1 }, { -1, 0 },
                                             { 1, 0 },   { -1, 1 }, { 0, 1 },  { 1, 1 } };
    // Without a branch: whether a neighbour is text or not follows the glyphs, not a pattern.
    const auto darken = [&](int j) {
        const bool unmarked = mark[j] == 0.0f;
        level[j] *= unmarked ? 0.55f : 1.0f;
        mark[j] = unmarked ? -1.0f : mark[j]; // darkened once, however many text dots it borders
    };
    for (const std::uint32_t t : raster.touched)
    {
        if (t >= static_cast<std::uint32_t>(ScreenRaster::kDots))
            continue;
        const int tx = static_cast<int>(t % kW);
        const int ty = static_cast<int>(t / kW);
        // Text on the raster's border takes the checked path below: dot 0, for example, has only
        // three neighbours, and unchecked offsets would leave the plane or wrap into another row.
        if (tx > 0 && tx < kW - 1 && ty > 0 && ty < kH - 1)
        {
            const int i = static_cast<int>(t); // all eight neighbours lie inside
            for (const int off : { -kW - 1, -kW, -kW + 1, -1, 1, kW - 1, kW, kW + 1 })
                darken(i + off);
            continue;
        }
        for (const auto& o : kNeighbours)
        {
            const int nx = tx + o[0], ny = ty + o[1];
            if (nx >= 0 && nx < kW && ny >= 0 && ny < kH)
                darken(ny * kW + nx);
        }
    }
    // A text mark of 0.7 asks for 0.98, while 1.25 would give 1.75 and is held at 1.45. A dot
    // listed twice in touched comes out the same, since taking the maximum again changes nothing.
    for (const std::uint32_t t : raster.touched)
        if (t < static_cast<std::uint32_t>(ScreenRaster::kDots))
            level[t] = std::max(level[t], std::min(mark[t] * 1.4f, 1.45f));
    // The -1 marks must go here: drawScreenChrome resets only touched dots at the next frame, so a
    // leftover would make that dot count as already darkened.
    for (int j = 0; j < ScreenRaster::kDots; ++j)
        mark[j] = mark[j] < 0.0f ? 0.0f : mark[j];
}

void shiftPicture(ScreenRaster& raster, double dx, double dy) noexcept
{
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return;
    // Floor, not truncation, keeps the fractions in [0, 1) for negative shifts too: dx = -0.3
    // gives -1 and 0.7, so a dot takes 0.7 of its own column and 0.3 of the one to its right.
    const double fixd = std::floor(dx), fiyd = std::floor(dy);
    const double fx = dx - fixd, fy = dy - fiyd;
    // A shift past the edge leaves every source outside: cut it there (the same dark picture).
    const int ix = static_cast<int>(std::clamp(fixd, -(kW + 1.0), kW + 1.0));
    const int iy = static_cast<int>(std::clamp(fiyd, -(kH + 1.0), kH + 1.0));
    const float w00 = static_cast<float>((1.0 - fx) * (1.0 - fy));
    const float w10 = static_cast<float>(fx * (1.0 - fy));
    const float w01 = static_cast<float>((1.0 - fx) * fy);
    const float w11 = static_cast<float>(fx * fy);

    static const std::array<float, kW> kDarkRow {};
    const float* src = raster.levels.data();
    float* out = raster.scratchLevels.data();
    const auto rowOf = [&](int v) { return (v >= 0 && v < kH) ? src + v * kW : kDarkRow.data(); };
    // Columns whose two source columns (sx, sx − 1) both lie inside the raster.
    const int inLeft = std::max(ix + 1, 0), inRight = std::min(ix + kW - 1, kW - 1);
    for (int y = 0; y < kH; ++y)
    {
        const float* a = rowOf(y - iy);     // source row sy
        const float* b = rowOf(y - iy - 1); // source row sy − 1
        float* o = out + y * kW;
        const auto at = [](const float* row, int u) { return (u >= 0 && u < kW) ? row[u] : 0.0f; };
        const auto edge = [&](int x) {
            const int sx = x - ix;
            o[x] = at(a, sx) * w00 + at(a, sx - 1) * w10 + at(b, sx) * w01 + at(b, sx - 1) * w11;
        };
        // No column has both sources inside. The split loops below would then overrun the row: ix
        // = kW + 1 makes inLeft kW + 2, and a large negative ix puts inRight + 1 below 0.
        if (inLeft > inRight)
        {
            for (int x = 0; x < kW; ++x)
                edge(x);
            continue;
        }
        for (int x = 0; x < inLeft; ++x)
            edge(x);
        for (int x = inLeft; x <= inRight; ++x)
        {
            const int sx = x - ix;
            o[x] = a[sx] * w00 + a[sx - 1] * w10 + b[sx] * w01 + b[sx - 1] * w11;
        }
        for (int x = inRight + 1; x < kW; ++x)
            edge(x);
    }

    // Colours come from the nearest source dot, clamped to the raster. The column map is the same
    // for every row: copy its runs of consecutive source columns whole.
    std::array<int, kW> column {};
    for (int x = 0; x < kW; ++x)
        column[static_cast<std::size_t>(x)] = std::clamp(roundToDot(x - dx), 0, kW - 1);
    // One entry more than there are columns, for the closing kW that gives the last run its end.
    // With dx = 2 the source columns are 0, 0, 0, 1, 2 and so on, so runs start at 0, 1 and 2.
    std::array<int, kW + 1> runStart {};
    int runs = 0;
    for (int x = 0; x < kW; ++x)
        if (x == 0 || column[static_cast<std::size_t>(x)] != column[static_cast<std::size_t>(x - 1)] + 1)
            runStart[static_cast<std::size_t>(runs++)] = x;
    runStart[static_cast<std::size_t>(runs)] = kW;
    const float* csrc = raster.colours.data();
    float* cout = raster.scratchColours.data();
    for (int y = 0; y < kH; ++y)
    {
        const int sy = std::clamp(roundToDot(y - dy), 0, kH - 1);
        const float* row = csrc + 3 * sy * kW;
        float* o = cout + 3 * y * kW;
        for (int k = 0; k < runs; ++k)
        {
            const int x0 = runStart[static_cast<std::size_t>(k)], x1 = runStart[static_cast<std::size_t>(k + 1)];
            const float* from = row + 3 * column[static_cast<std::size_t>(x0)];
            std::copy(from, from + 3 * (x1 - x0), o + 3 * x0);
        }
    }

    // Every dot of both scratch planes has been written by now, so nothing of their earlier
    // content shows after the exchange.
    swap(raster.levels, raster.scratchLevels);
    swap(raster.colours, raster.scratchColours);
}

void applyShake(ScreenRaster& raster, double frameDelta) noexcept
{
    const float a = raster.shake;
    double dx = 0.0, dy = 0.0;
    // At or below the threshold no noise is drawn, so the raster's noise sequence does not
    // advance. A draw of 0.75 at shake 4 moves the picture by one dot.
    if (a > 0.2f)
    {
        dx = (static_cast<double>(raster.nextNoise()) - 0.5) * a;
        dy = (static_cast<double>(raster.nextNoise()) - 0.5) * a;
    }
    // Decay follows time, not frame count: 1/60 s multiplies by 0.85, and a long stall counts as
    // 0.25 s, or 0.85^15. It stands before the early return so that an unmoved frame decays too.
    raster.shake = static_cast<float>(a * std::pow(0.85, 60.0 * std::clamp(frameDelta, 0.0, 0.25)));
    if (dx == 0.0 && dy == 0.0)
        return;
    shiftPicture(raster, dx, dy);
}

void drawGlitchNoise(ScreenRaster& raster, int x0, int x1, int y0, int y1, double age, double life, double scanLife,
                     std::uint32_t seed, std::uint32_t frameCounter) noexcept
{
    const double p = age / life;
    // Written as a negated range so that NaN, such as 0 / 0, is rejected as well.
    if (!(p >= 0.0 && p < 1.0))
        return;
    const int xa = std::max(x0, 0), xb = std::min(x1, kW - 1); // columns xa..xb
    const int ya = std::max(y0, 0), yb = std::min(y1, kH);     // rows ya..yb − 1
    if (xb <= xa || yb <= ya)
        return;
    // Strength climbs from 0 to 1 over the first fifth of the life, then falls back to 0: p = 0.1
    // and p = 0.6 both give 0.5.
    const double e = p < 0.2 ? p / 0.2 : 1.0 - (p - 0.2) / 0.8;
    // Dropping the lowest bit gives frames 6 and 7 the same start value, so each pattern holds for
    // two frames.
    std::uint32_t h = hashLowbias32(((frameCounter >> 1) * 0x9E3779B1u) ^ seed);

    float* level = raster.levels.data();
    float* colour = raster.colours.data();
    float* rowLevel = raster.glitchRowLevels.data();
    float* rowColour = raster.glitchRowColours.data();
    for (int r = ya; r < yb;)
    {
        // All three draws are made even for an idle band. Band layout and shifts' random inputs
        // therefore stay independent of e, which still changes between two frames sharing a
        // pattern.
        const double u1 = nextGlitchRandom(h);
        const double u2 = nextGlitchRandom(h);
        const double u3 = nextGlitchRandom(h);
        // The chance of a band moving runs from 0.1 at e = 0 to 0.55 at e = 1.
        const bool active = e * 0.45 + 0.1 > u2;
        // At e = 1, u3 = 0.9 gives 0.8 × 2.2 = 1.76, a shift of 2; u3 near 0.5 gives 0 and the
        // band stays put.
        const int s = roundToDot((2.0 * u3 - 1.0) * (e * 1.2 + 1.0));
        const int end = std::min(r + 1 + static_cast<int>(std::floor(2.0 * u1)), yb);
        if (active && s != 0)
            for (int row = r; row < end; ++row)
            {
                float* l = level + row * kW;
                float* c = colour + 3 * row * kW;
                // The shift reads from a copy, because writing in place would overwrite columns
                // still to be read.
                std::copy(l + xa, l + xb + 1, rowLevel);
                std::copy(c + 3 * xa, c + 3 * (xb + 1), rowColour);
                for (int x = xa; x <= xb; ++x)
                {
                    // Sources are held inside the box, so its edge column is repeated: with s = 2,
                    // column xa reads itself and xa + 5 reads xa + 3.
                    const int from = std::clamp(x - s, xa, xb) - xa;
                    l[x] = rowLevel[from];
                    c[3 * x] = rowColour[3 * from];
                    c[3 * x + 1] = rowColour[3 * from + 1];
                    c[3 * x + 2] = rowColour[3 * from + 2];
                }
            }
        r = end;
    }

    const double q = age / scanLife;
    if (q < 1.0)
    {
        // For rows 3..15 (ya = 3, yb = 16), q = 0.5 puts the line on row 9.
        const int row = roundToDot((yb - ya - 1) * q + ya);
        if (row >= ya && row < yb)
            for (int x = xa + 1; x <= xb - 1; ++x)
                level[row * kW + x] = level[row * kW + x] * 1.35f + 0.08f;
    }
}

void drawBursts(ScreenRaster& raster, const ScreenState& state) noexcept
{
    constexpr double kLife = 0.24, kScanLife = 0.16;
    for (const ScreenBurst& burst : state.glitchBursts)
    {
        const double age = state.now - burst.startTime;
        if (!(age >= 0.0 && age < kLife))
            continue;
        const int x = roundToDot(burst.x), y = roundToDot(burst.y);
        // The box stays on the field rows; the seed is the start time in whole milliseconds.
        const auto seed = static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::llround(burst.startTime * 1000.0)));
        // The lower bound is exclusive, so 169 keeps row 168. A burst at y = 25 covers rows
        // 21..33; one at y = 5 yields an empty box, which drawGlitchNoise ignores.
        drawGlitchNoise(raster, x - 14, x + 14, std::max(y - 9, 21), std::min(y + 9, 169), age, kLife, kScanLife,
                        seed ^ 0xB00Du, state.frameCounter);
    }
}

void drawTypeChangeGlitch(ScreenRaster& raster, const ScreenState& state) noexcept
{
    constexpr double kLife = 0.22, kScanLife = 0.15;
    const double age = state.typeChangeAge;
    if (!state.typeChangeEffect || !(age >= 0.0 && age < kLife))
        return;
    // Names past 32 characters put the left edge off the raster already; the cap keeps it an int.
    const int left = 189 - 6 * static_cast<int>(std::min<std::size_t>(state.typeName.size(), 64));
    // A four-letter name starts the noise at column 165, three left of the box drawHeader outlines
    // at 168; 245 likewise lies three past its right edge.
    drawGlitchNoise(raster, left, 245, 3, 16, age, kLife, kScanLife, 32343u, state.frameCounter);
}

} // namespace vantle
