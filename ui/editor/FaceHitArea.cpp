// The face's hit rectangles and the screen's chrome and header item geometry, in the dots and
// face units the chrome and the face draw with.
#include "editor/FaceHitArea.h"

#include <algorithm>

namespace vantle {
namespace {

struct HitRect
{
    FaceArea area;
    double x0, x1, y0, y1;
};

// In test order; the output and mix wheels are 27.1 units wide around their centres.
constexpr HitRect kFaceRects[] {
    { FaceArea::powerButton, 791.0, 844.0, 53.0, 107.0 },
    { FaceArea::driveWheel, 796.0, 836.0, 340.0, 420.0 },
    { FaceArea::characterSlider, 772.0, 862.0, 194.0, 236.0 },
    { FaceArea::followButton, 796.0, 840.0, 255.0, 319.0 },
    { FaceArea::outputWheel, 800.0 - 13.55, 800.0 + 13.55, 443.0, 488.0 },
    { FaceArea::mixWheel, 835.0 - 13.55, 835.0 + 13.55, 443.0, 488.0 },
};

// Both ends included.
constexpr bool within(double v, double lo, double hi) noexcept
{
    return v >= lo && v <= hi;
}

// The gear's header place follows the chrome's drawing, which leaves the scene's items out.
int headerGearLeft(int typeNameLength) noexcept
{
    const int c2 = std::clamp((118 - 6 * typeNameLength) / 6, 4, 10);
    return (185 - 6 * typeNameLength - (6 * c2 + 73)) / 2 + 6 * c2;
}

int itemWidth(const HeaderSceneItem& item) noexcept
{
    return item.icon ? 11 : 6 * item.labelLength + 3;
}

} // namespace

FaceArea faceHitArea(double fx, double fy) noexcept
{
    for (const HitRect& r : kFaceRects)
        if (fx >= r.x0 && fx < r.x1 && fy >= r.y0 && fy < r.y1)
            return r.area;
    return FaceArea::none;
}

int chromeItemAt(double x, double y, const ChromeItemsLayout& layout) noexcept
{
    if (layout.settingsInHeader)
    {
        const int x0 = headerGearLeft(layout.typeNameLength);
        if (within(x, x0 + 71, x0 + 82) && within(y, 3, 14))
            return 1;
    }
    else if (within(x, 233, 244) && within(y, 169, 180))
        return 1;
    if (layout.pauseControl && within(x, 12, 23) && within(y, 169, 181))
        return 2;
    if (layout.undoHistory && within(y, 169, 180))
    {
        const int undoLeft = layout.settingsInHeader ? 222 : 209;
        if (within(x, undoLeft, undoLeft + 10))
            return 3;
        if (within(x, undoLeft + 12, undoLeft + 22))
            return 4;
    }
    return 0;
}

int headerMissionChars(int typeNameLength, const HeaderSceneItem* items, std::size_t count) noexcept
{
    int w = 0;
    for (std::size_t i = 0; i < count; ++i)
        w += items[i].icon ? 14 : 6 * items[i].labelLength + 6;
    if (count > 0)
        w += 1;
    return std::clamp((118 - 6 * typeNameLength - w) / 6, 4, 10);
}

int headerItemAt(double x, double y, int typeNameLength, const HeaderSceneItem* items, std::size_t count) noexcept
{
    if (!within(y, 1, 16))
        return 0;
    const int L = typeNameLength;

    // The scene's items stand right-aligned before the type box, 3 dots apart: walk them from
    // the last, whose right end is at 188 − 6·L.
    int right = 188 - 6 * L;
    for (std::size_t k = count; k-- > 0;)
    {
        const int w = itemWidth(items[k]);
        const int left = right - w;
        if (within(x, left - 1, left + w))
            return 16 + static_cast<int>(k);
        right = left - 3;
    }

    const int typeLeft = (32 - L) * 6;
    if (within(x, typeLeft, 242))
        return x <= typeLeft + 12 ? 8 : x >= 230 ? 9 : 5;

    const int c = headerMissionChars(L, items, count);
    if (within(x, 11, 21))
        return 1;
    if (within(x, 6 * c + 65, 6 * c + 75))
        return 3;
    if (x > 21 && x < 6 * c + 65)
        return 2;
    return 0;
}

} // namespace vantle
