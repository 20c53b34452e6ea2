// The editor window's geometry and small rules.
#include "editor/EditorLayout.h"

#include <algorithm>
#include <cmath>

namespace vantle {

// Derives the window's size and the pixel places of its parts from a single width. editorScale
// turns that width into pixels per design unit, and the screen, face and animation rectangles are
// fixed design coordinates multiplied by it, with enclosingPixels rounding outward where whole
// pixels are needed. The other functions bring stored, measured or timed values into ranges the
// editor can use. Nothing is kept between calls, so they may run in any order.
int initialEditorWidth(int storedWidth, bool hasMainDisplay, double userAreaHeight) noexcept
{
    if (storedWidth >= 1)
        return std::clamp(storedWidth, kMinEditorWidth, kMaxEditorWidth);
    if (!hasMainDisplay || !std::isfinite(userAreaHeight))
        return kFallbackEditorWidth;
    // A first opening fills 70 % of the screen's height.
    const double w = std::trunc(std::clamp(userAreaHeight, 0.0, 1.0e6) * 0.7 * kEditorAspect);
    // A height of 1080 gives 1080 · 0.7 · 1.5 = 1134. Capping the height at a million beforehand
    // keeps this cast within int.
    return std::clamp(static_cast<int>(w), 720, 1350);
}

int editorHeightForWidth(int width) noexcept
{
    return static_cast<int>(std::lround(width / kEditorAspect));
}

double editorScale(int width) noexcept
{
    return width / kDesignWidth;
}

PixelRect enclosingPixels(const UnitRect& r) noexcept
{
    const int x0 = static_cast<int>(std::floor(r.x)), y0 = static_cast<int>(std::floor(r.y));
    // The far edges are rounded themselves, not the size: at width 600 the screen spans 25.86 to
    // 470.69, so 25 to 471, while a rounded-up width of 445 would stop at 470.
    const int x1 = static_cast<int>(std::ceil(r.x + r.w)), y1 = static_cast<int>(std::ceil(r.y + r.h));
    return { x0, y0, x1 - x0, y1 - y0 };
}

PixelRect screenBounds(int width, int height, bool zoomed) noexcept
{
    if (zoomed)
        return { 0, 0, width, height };
    const double k = editorScale(width);
    return enclosingPixels({ 37.5 * k, 42.5 * k, 645.0 * k, 495.0 * k });
}

UnitRect faceRectToEditor(const UnitRect& faceRect, int width) noexcept
{
    const double k = editorScale(width);
    return { (faceRect.x - 15.0) * k, (faceRect.y - 10.0) * k, faceRect.w * k, faceRect.h * k };
}

PixelRect faceAnimationArea(int width) noexcept
{
    const double k = editorScale(width);
    return enclosingPixels({ 733.0 * k, 230.0 * k, 140.0 * k, 125.0 * k });
}

double usableScaleFactor(double factor) noexcept
{
    return std::isfinite(factor) && factor > 0.0 ? factor : 1.0;
}

float screenPictureScale(double platformFactor, double globalFactor) noexcept
{
    const double s = usableScaleFactor(platformFactor) * usableScaleFactor(globalFactor);
    return static_cast<float>(std::clamp(s, 1.0, 1.5));
}

double faceAnimationMs(std::int32_t frameMs, std::int32_t burstHoldMs, std::int32_t burstFadeMs) noexcept
{
    return 7.0 * frameMs + burstHoldMs + burstFadeMs;
}

double eventAgeSeconds(std::int64_t nowMs, std::int64_t eventMs) noexcept
{
    const double age = static_cast<double>(nowMs - eventMs) / 1000.0;
    return std::clamp(age, 0.0, 0.25);
}

std::uint32_t resourceNameHash(const char* name) noexcept
{
    std::uint32_t h = 0;
    // Going through signed char gives the same hash where plain char is unsigned: byte 0xE9 adds
    // −23, wrapped to 32 bits.
    if (name != nullptr)
        for (const char* c = name; *c != 0; ++c)
            h = 31u * h + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*c)));
    return h;
}

int clampSchemeIndex(int index) noexcept
{
    return std::clamp(index, 0, 11);
}

} // namespace vantle
