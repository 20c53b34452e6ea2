// The screen chrome: everything the framework itself draws into the raster each frame (the field
// through its scene, afterglow and shake, the open page, the header, the status line and the face
// icons), all from one frame state. Message thread only.
#pragma once

#include "screen/ScreenRaster.h"
#include "screen/ScreenState.h"

#include <array>

namespace vantle {

struct ScreenScheme;

/// What the chrome needs of the frame's colour scheme (the scheme of the state's schemeIndex,
/// 12 or more counting as 0, resolved by the caller): the phosphor colour that every dot takes
/// before it is drawn, and the scheme itself, which the chrome only hands on to the field.
struct ChromeScheme
{
    std::array<float, 3> phosphor {}; ///< red, green, blue of lit dots, 0..1
    const ScreenScheme* scheme = nullptr; ///< passed to the field's render; null: no field is drawn
};

/// 1.0 when the state's hoverHeaderCode equals code, else level.
float hoverLevel(const ScreenState& state, int code, float level) noexcept;

/// The whole chrome of one frame, into raster: clears it to the phosphor colour, renders the
/// raster's field scene (when set and the scheme is given) in rows 21..168, dims for power off,
/// keeps the afterglow, shakes, bursts, then draws the open page, the header, the status line and
/// the face icons, the halo (when haloText) and the type-change glitch, and dims the header and
/// footer for power off. Reads the raster's state of the previous frame (afterglow, marks, shake,
/// noise); leaves the clip rows at 0..183. Allocates nothing.
void drawScreenChrome(ScreenRaster& raster, const ScreenState& state, const ChromeScheme& colours);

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
