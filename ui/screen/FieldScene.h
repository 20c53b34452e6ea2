// The field drawing as the screen sees it: the chrome renders it into the raster each frame, the
// scene implements it. The colour scheme is only passed through here, so it is declared, not used.
#pragma once

namespace vantle {
class ScreenRaster;
struct ScreenState;
struct ScreenScheme;
} // namespace vantle

namespace rsface {

/// The spectrum field's drawing. The editor stores one in the raster (not owned). Message thread.
class FieldScene
{
public:
    virtual ~FieldScene() = default;

    /// Draws one frame of the field into raster, whose clip rows are 21..168 during the call (the
    /// callee leaves them alone), from the frame state, in the colours of scheme.
    virtual void render(vantle::ScreenRaster& raster, const vantle::ScreenState& state,
                        const vantle::ScreenScheme& scheme) = 0;

    /// Clears the field's own animation state (particles, per-target looks).
    virtual void reset() = 0;
};

} // namespace rsface
