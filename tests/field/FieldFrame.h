// A field frame as the chrome runs it (dark levels in the phosphor colour, clip rows 21..168,
// the field's render, the clip rows back), a quiet frame state to fill by hand, and a busy field
// (also the field benchmark's).
#pragma once

#include "field/DriveField.h"
#include "screen/ScreenRaster.h"
#include "screen/ScreenScheme.h"
#include "screen/ScreenState.h"

#include <memory>

namespace fieldtest {

/// Amber: attack colour (1.2, 0.4756, 0.1972), defend colour (0.65035, 0.82615, 0.88525).
inline const vantle::ScreenScheme& scheme()
{
    return vantle::screenScheme(0);
}

/// A state with no hints, a silent spectrum and the editor clock at 10 s, at 60 frames a second.
inline vantle::ScreenState quietState()
{
    vantle::ScreenState s;
    s.showHints = false;
    s.now = 10.0;
    s.frameDelta = 1.0 / 60.0;
    return s;
}

/// One frame of field into raster, prepared as the chrome prepares it.
inline void renderFrame(rsface::DriveField& field, vantle::ScreenRaster& raster, const vantle::ScreenState& state)
{
    const float* p = scheme().phosphor;
    raster.levels.fill(0.0f);
    for (int i = 0; i < vantle::ScreenRaster::kDots; ++i)
        for (int c = 0; c < 3; ++c)
            raster.colours[static_cast<std::size_t>(3 * i + c)] = p[c];
    raster.clipTop = 21;
    raster.clipBottom = 168;
    field.render(raster, state, scheme());
    raster.clipTop = 0;
    raster.clipBottom = vantle::ScreenRaster::kHeight - 1;
}

/// A field, its raster and a quiet frame state, drawn as the chrome draws them.
struct Frame
{
    rsface::DriveField field;
    std::unique_ptr<vantle::ScreenRaster> raster = std::make_unique<vantle::ScreenRaster>();
    vantle::ScreenState state = quietState();

    void render() { renderFrame(field, *raster, state); }
    /// Frames of delta seconds (the editor clock moving with them) for seconds in all.
    void renderFor(double seconds, double delta)
    {
        state.frameDelta = delta;
        for (double t = 0.0; t < seconds - 1e-9; t += delta)
        {
            state.now += delta;
            render();
        }
    }
    float at(int x, int y) const { return raster->levelAt(x, y); }
};

/// Dots at or above level in columns x0..x1, rows y0..y1.
inline int litAtLeast(const vantle::ScreenRaster& r, float level, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            n += r.levelAt(x, y) >= level ? 1 : 0;
    return n;
}

/// A target of the frame state: present, a bell.
inline vantle::ScreenTarget target(double frequencyHz, double widthOctaves, double gainDb)
{
    vantle::ScreenTarget t;
    t.present = true;
    t.frequencyHz = frequencyHz;
    t.widthOctaves = widthOctaves;
    t.gainDb = gainDb;
    return t;
}

/// The colour of dot (x, y).
inline const float* colourAt(const vantle::ScreenRaster& r, int x, int y)
{
    return r.colours.data() + 3 * (y * vantle::ScreenRaster::kWidth + x);
}

// A busy field: four targets (two attacking with kicks and glow, two defending under pressure),
// full trails, every ripple and pulse, follow dots, the particle vectors at their caps.
inline void makeBusy(rsface::DriveField& field, vantle::ScreenState& s)
{
    s.showHints = true;
    for (std::size_t k = 0; k < 15; ++k)
        s.spectrumColumns[k] = 0.05f * static_cast<float>(k);
    const double hz[4] { 120.0, 600.0, 2500.0, 8000.0 };
    for (std::size_t i = 0; i < 4; ++i)
    {
        s.targets[i] = target(hz[i], 1.5, i % 2 == 0 ? 15.0 : -12.0);
        s.targets[i].driveGlow = 0.8;
        s.targets[i].bandLevel = 0.6;
        s.selected[i] = true;
        s.selectedAt[i] = s.now - 0.05;
        vantle::ScreenTrail& t = s.trails[i];
        t.count = 32;
        for (int k = 0; k < 32; ++k)
        {
            t.x[static_cast<std::size_t>(k)] = static_cast<float>(20 + 6 * k);
            t.y[static_cast<std::size_t>(k)] = static_cast<float>(40 + 25 * i + (k % 5));
            t.age[static_cast<std::size_t>(k)] = 0.02f * static_cast<float>(31 - k);
        }
        s.pulses[i] = { s.now - 0.3, 40.0 + 50.0 * static_cast<double>(i), 80.0, i % 2 == 0 };
        field.eqOn[i] = true;
        field.targetDotId[i] = i < 2 ? static_cast<std::uint32_t>(i + 1) : 0;
        field.following[i] = true;
        field.dots[i] = { static_cast<std::uint32_t>(i + 1), hz[i] * 1.2, 6.0, 0.7, 1.0, 0.6, 0, 0.8 };
    }
    for (std::size_t k = 0; k < 6; ++k)
        s.ripples[k] = { s.now - 0.05 * static_cast<double>(k), 60.0 + 25.0 * static_cast<double>(k), 120.0, 1.0f };
    s.marqueeActive = true;
    s.marqueeLeft = 30;
    s.marqueeTop = 50;
    s.marqueeRight = 200;
    s.marqueeBottom = 150;
    field.dotCount = 4;
    field.followOn = true;
    field.soundPresent = true;
    field.followFade = 1.0;
}

/// The next frame of a busy field, a sixtieth of a second on: every target and dot has an onset,
/// and bursts of a bound attack onset top the sparks up to their cap (with them the blobs and
/// rings), so the particle vectors stay full, compacting and refilling. After a first render.
inline void nextBusyFrame(rsface::DriveField& field, vantle::ScreenState& s)
{
    for (std::size_t i = 0; i < 4; ++i)
    {
        ++field.targetOnsetCount[i];
        ++field.dots[i].onsetCount;
    }
    rsface::FieldEvent burst;
    burst.x1 = 128.0f;
    burst.y1 = 90.0f;
    burst.attack = true;
    burst.kind = 2;
    burst.strength = 0.1f;
    burst.size = 1.0f;
    for (int k = 0; k < 200
                    && (field.sparks.size() < rsface::DriveField::kMaxSparks || field.blobs.size() < rsface::DriveField::kMaxBlobs);
         ++k)
        field.spawnParticles(burst);
    s.now += 1.0 / 60.0;
    s.frameDelta = 1.0 / 60.0;
}

} // namespace fieldtest
