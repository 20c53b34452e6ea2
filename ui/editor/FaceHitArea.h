// Which control of the machine face lies under a point, and which chrome or header item of the
// dot screen lies under a dot: pure geometry, so that the editor's mouse handling, the screen's
// hover and the demo share one answer and tests need no window.
#pragma once

#include <cstddef>

namespace vantle {

/// The face control under a point.
enum class FaceArea : int
{
    none = 0,
    powerButton = 1,
    characterSlider = 2,
    followButton = 3,
    driveWheel = 4,
    outputWheel = 5,
    mixWheel = 6
};

/// The face control under face point (fx, fy) (face units: editor units shifted by (15, 10)).
/// Six rectangles with lower bounds included and upper bounds excluded, tested in a fixed order;
/// none between them.
FaceArea faceHitArea(double fx, double fy) noexcept;

/// What decides where the screen's chrome buttons sit.
struct ChromeItemsLayout
{
    int typeNameLength = 0;       ///< length of the header's type name as shown (padded)
    bool settingsInHeader = false; ///< the settings gear sits in the header (else in the footer)
    bool pauseControl = false;     ///< the scene has motion controls: the pause control shows
    bool undoHistory = false;      ///< the host has an undo history: the undo and redo buttons show
};

/// The chrome item under dot (x, y): 0 none, 1 settings gear, 2 pause control, 3 undo, 4 redo.
int chromeItemAt(double x, double y, const ChromeItemsLayout& layout) noexcept;

/// One extra item the scene adds to the header, as the header's geometry sees it.
struct HeaderSceneItem
{
    int labelLength = 0; ///< characters of a text item's label
    bool icon = false;   ///< an icon item (fixed width) rather than a text item
};

/// The mission name's width in characters: what the type name and the scene's items leave of the
/// header, 4..10.
int headerMissionChars(int typeNameLength, const HeaderSceneItem* items, std::size_t count) noexcept;

/// The header item under dot (x, y): 0 none, 1 previous mission, 2 mission name, 3 next mission,
/// 5 type box, 8 previous type, 9 next type, 16 + i the scene's item i (items in header order).
int headerItemAt(double x, double y, int typeNameLength, const HeaderSceneItem* items, std::size_t count) noexcept;

} // namespace vantle
