// The screen's fixed icons: the undo arrow (mirrored for redo), the settings gear and the three
// header icons of the scene items. Max rule; dots outside the columns or the clip rows are dropped.
#pragma once

#include "screen/ScreenRaster.h"

namespace vantle {

/// The 7 × 7 undo arrow with its left column at x in rows 171..177; mirrored left to right (the
/// redo arrow) when mirrored is set.
void plotIcon(ScreenRaster& raster, int x, float level, bool mirrored) noexcept;

/// The 7 × 7 settings gear with its top-left dot at (x, y).
void plotGearIcon(ScreenRaster& raster, int x, int y, float level) noexcept;

/// Header icon 1, 2 or 3 (9 × 7) with its left column at x in rows 5..11; any other number draws nothing.
void plotSceneItemIcon(ScreenRaster& raster, int icon, int x, float level) noexcept;

} // namespace vantle
