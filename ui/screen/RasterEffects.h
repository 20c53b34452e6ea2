// Whole-raster effects run by the screen chrome each frame: the halo that outlines text, the shake
// that moves the field after a hard stroke, and the glitch noise, with the hashes they draw from.
#pragma once

#include "screen/ScreenRaster.h"

#include <cstdint>

namespace vantle {

struct ScreenState;

/// The lowbias32 integer hash (32-bit wrap-around arithmetic).
std::uint32_t hashLowbias32(std::uint32_t x) noexcept;

/// Advances state to hashLowbias32(state + 0x9E3779B9) and returns its low 24 bits × 2^-24, in [0, 1).
double nextGlitchRandom(std::uint32_t& state) noexcept;

/// Halo over the marked text: every unmarked neighbour of a touched dot is darkened once (× 0.55),
/// every touched dot is raised to min(mark × 1.4, 1.45) when that is brighter, then the
/// neighbours' marks go back to 0. Run after all text of the frame, while marking is on.
void applyHalo(ScreenRaster& raster) noexcept;

/// Moves the whole picture right by dx and down by dy dots (bilinear levels, nearest colours,
/// dark where nothing moves in) by writing the scratch planes and exchanging them with the level
/// and colour planes. The clip rows play no part.
void shiftPicture(ScreenRaster& raster, double dx, double dy) noexcept;

/// Shake pass, once per frame: when shake > 0.2 shifts the picture by two noise draws
/// ((draw − 0.5) × shake for x, then y); then decays shake by 0.85^(60 × clamp(frameDelta, 0,
/// 0.25)) whether or not it moved. frameDelta in seconds.
void applyShake(ScreenRaster& raster, double frameDelta) noexcept;

/// Glitch noise in the box of columns x0..x1 and rows y0..y1−1 (cut to the raster): bands of one
/// or two rows shifted sideways by up to two dots and a bright scan line sweeping down, for an
/// effect of age seconds into its life (nothing unless 0 ≤ age / life < 1), the scan line for its
/// first scanLife seconds. The pattern follows seed and changes every second frameCounter. Acts on
/// the level and colour planes, ignores the clip rows, allocates nothing.
void drawGlitchNoise(ScreenRaster& raster, int x0, int x1, int y0, int y1, double age, double life, double scanLife,
                     std::uint32_t seed, std::uint32_t frameCounter) noexcept;

/// The field's glitch bursts: each of the state's glitchBursts whose age (now − start) lies in
/// 0 ≤ age < 0.24 s flickers a box of ±14 columns and ±9 rows around its point (rows kept within
/// 21..168), its pattern seeded from the start time and the state's frameCounter.
void drawBursts(ScreenRaster& raster, const ScreenState& state) noexcept;

/// The type box's glitch right after a type change: with typeChangeEffect set and
/// 0 ≤ typeChangeAge < 0.22 s, glitch noise over columns 189 − 6·L .. 245 and rows 3..15
/// (L = the length of typeName).
void drawTypeChangeGlitch(ScreenRaster& raster, const ScreenState& state) noexcept;

} // namespace vantle
