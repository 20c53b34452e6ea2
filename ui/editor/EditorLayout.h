// The editor window's geometry and small rules as plain functions, so that they are tested
// without a window: the initial and allowed sizes, the screen's place on the 870-unit design,
// face units, the picture scale, the face's press-animation window, the embedded resources' name
// hash and the clamps applied to the settings file's values.
#pragma once

#include <cstdint>

namespace vantle {

/// Width of the design the window is laid out on, in editor units.
constexpr double kDesignWidth = 870.0;
/// The window's limits and its fixed aspect ratio (width / height).
constexpr int kMinEditorWidth = 600, kMinEditorHeight = 400;
constexpr int kMaxEditorWidth = 2400, kMaxEditorHeight = 1600;
constexpr double kEditorAspect = 1.5;
/// Width without a stored width and without a main display.
constexpr int kFallbackEditorWidth = 900;
/// Period of the frame timer, ms.
constexpr int kFrameTimerMs = 33;
/// Seconds after the last resize at which a deferred screen picture rebuild runs.
constexpr double kDeferredRebuildSeconds = 0.15;

/// A rectangle in editor units, face units or pixels (doubles).
struct UnitRect
{
    double x = 0.0, y = 0.0, w = 0.0, h = 0.0;
};

/// A rectangle of whole pixels.
struct PixelRect
{
    int x = 0, y = 0, w = 0, h = 0;
};

/// The width a new window opens at: storedWidth (the settings file's "uiW", ≤ 0 when absent)
/// clamped to 600..2400; without one, 70 % of the main display's user area height (logical
/// pixels) at aspect 1.5, clamped to 720..1350; without a main display either, 900.
int initialEditorWidth(int storedWidth, bool hasMainDisplay, double userAreaHeight) noexcept;

/// The height that keeps the aspect ratio for width (rounded).
int editorHeightForWidth(int width) noexcept;

/// k: pixels per editor unit for a window width (any width, 0 included).
double editorScale(int width) noexcept;

/// The smallest rectangle of whole pixels that holds r.
PixelRect enclosingPixels(const UnitRect& r) noexcept;

/// The screen component's bounds: the whole window when zoomed, else the screen's place
/// (37.5, 42.5, 645, 495) in editor units enlarged to whole pixels.
PixelRect screenBounds(int width, int height, bool zoomed) noexcept;

/// A face rectangle (face units) in editor pixels for a window width.
UnitRect faceRectToEditor(const UnitRect& faceRect, int width) noexcept;

/// The face's animated area (733, 230, 140, 125 editor units) in whole pixels.
PixelRect faceAnimationArea(int width) noexcept;

/// A display scale factor as the layout uses it: 0, negative or not finite counts as 1.
double usableScaleFactor(double factor) noexcept;

/// The screen picture's scale: the platform's factor times the desktop's, each made usable,
/// clamped to 1..1.5.
float screenPictureScale(double platformFactor, double globalFactor) noexcept;

/// Milliseconds a follow or eq press animates: seven frames, the burst's hold and its fade.
double faceAnimationMs(std::int32_t frameMs, std::int32_t burstHoldMs, std::int32_t burstFadeMs) noexcept;

/// The age in seconds of an event stamped eventMs, at nowMs (both wall-clock milliseconds),
/// clamped to 0..0.25.
double eventAgeSeconds(std::int64_t nowMs, std::int64_t eventMs) noexcept;

/// h = 31·h + c over the name's bytes (c a signed byte, h unsigned 32-bit from 0); 0 for null.
std::uint32_t resourceNameHash(const char* name) noexcept;

/// A screen scheme index from the settings file clamped to 0..11.
int clampSchemeIndex(int index) noexcept;

} // namespace vantle
