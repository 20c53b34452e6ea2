// The screen chrome: everything the framework itself draws into the raster each frame (the field
// through its scene, afterglow and shake, the open page, the header, the status line and the face
// icons), all from one frame state. Message thread only.
#pragma once

#include "screen/ScreenRaster.h"
#include "screen/ScreenScheme.h"
#include "screen/ScreenState.h"

namespace vantle {

/// 1.0 when the state's hoverHeaderCode equals code, else level.
float hoverLevel(const ScreenState& state, int code, float level) noexcept;

/// The whole chrome of one frame in scheme (the scheme of the state's schemeIndex, resolved by the
/// caller with screenScheme), into raster: clears it to the scheme's phosphor colour, renders the
/// raster's field scene (when set) in rows 21..168 with that scheme, dims for power off,
/// keeps the afterglow, shakes, bursts, then draws the open page, the header, the status line and
/// the face icons, the halo (when haloText) and the type-change glitch, and dims the header and
/// footer for power off. Reads the raster's state of the previous frame (afterglow, marks, shake,
/// noise); leaves the clip rows at 0..183. Allocates nothing.
void drawScreenChrome(ScreenRaster& raster, const ScreenState& state, const ScreenScheme& scheme);

/// Row `row` of the page's list with its text's top at dot row y: the text cut to 33 characters
/// at a word, "*" on the current row, dim for a heading; the selected row (not a heading) as a
/// bright bar with its text cut out dark in the 5 × 7 font. Obeys the raster's clip rows.
void drawPageRow(const ScreenPage& page, ScreenRaster& raster, int row, int y);

/// The footer's pause or play sign (with pauseControl), the settings gear (in the header with
/// settingsInHeader, else in the footer), then drawUndoRedoButtons.
void drawFaceIcons(ScreenRaster& raster, const ScreenState& state) noexcept;

/// The undo arrow and the mirrored redo arrow in rows 171..177, only with undoAvailable:
/// 0.95 while pressed, 0.5 hovered, 0.28 idle, and 0.098 whenever there is no step to take.
void drawUndoRedoButtons(ScreenRaster& raster, const ScreenState& state) noexcept;

} // namespace vantle
