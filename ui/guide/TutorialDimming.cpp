// Distances, dimming, caption buttons and the hit decision of the tour on the dot screen.
#include "guide/TutorialDimming.h"

#include <algorithm>
#include <cmath>

namespace vantle {

namespace {

constexpr int kW = ScreenRaster::kWidth;
constexpr int kH = ScreenRaster::kHeight;
constexpr float kFar = 1e9f;
/// How far around a face anchor its clicks count, face units.
constexpr double kFaceGrace = 7.0;

} // namespace

float tutorialAnchorMargin(const AnchorRect& anchor) noexcept
{
    return anchor.margin >= 0.0f ? anchor.margin : 7.0f;
}

float tutorialAnchorDistance(const AnchorRect& r, float m, float px, float py) noexcept
{
    if (r.elliptic)
    {
        const float a = r.w * 0.5f + m, b = r.h * 0.5f + m;
        const float cx = r.x + r.w * 0.5f, cy = r.y + r.h * 0.5f;
        return (std::hypot((px - cx) / a, (py - cy) / b) - 1.0f) * std::min(a, b);
    }
    const float left = r.x - m, right = r.x + r.w + m, top = r.y - m, bottom = r.y + r.h + m;
    const float dx = std::max({ left - px, px - right, 0.0f });
    const float dy = std::max({ top - py, py - bottom, 0.0f });
    const float d = std::hypot(dx, dy);
    if (d > 0.0f)
        return d;
    return -std::min({ px - left, right - px, py - top, bottom - py });
}

TutorialDimmer::TutorialDimmer() : distances(static_cast<std::size_t>(ScreenRaster::kDots), kFar) {}

void TutorialDimmer::dim(float* levels, const std::vector<AnchorRect>& anchors, const DotPlotter& plot)
{
    std::fill(distances.begin(), distances.end(), kFar);
    for (const AnchorRect& a : anchors)
    {
        if (a.space != 0)
            continue;
        // Only the anchor's neighbourhood: beyond 5 dots past its margin every dot is at the floor.
        const float m = tutorialAnchorMargin(a);
        const int x0 = std::clamp(static_cast<int>(std::floor(a.x - m - 5.0f)), 0, kW - 1);
        const int x1 = std::clamp(static_cast<int>(std::ceil(a.x + a.w + m + 5.0f)), 0, kW - 1);
        const int y0 = std::clamp(static_cast<int>(std::floor(a.y - m - 5.0f)), 0, kH - 1);
        const int y1 = std::clamp(static_cast<int>(std::ceil(a.y + a.h + m + 5.0f)), 0, kH - 1);
        for (int y = y0; y <= y1; ++y)
        {
            float* row = distances.data() + y * kW;
            for (int x = x0; x <= x1; ++x)
                row[x] = std::min(row[x], tutorialAnchorDistance(a, m, static_cast<float>(x), static_cast<float>(y)));
        }
    }

    for (int y = 0; y < kH; ++y)
    {
        const float* row = distances.data() + y * kW;
        float* out = levels + y * kW;
        for (int x = 0; x < kW; ++x)
        {
            const float d = row[x];
            if (d <= 0.0f)
                continue;
            out[x] *= d < 4.0f ? 1.0f - 0.22f * d : 0.12f;
            if (d > 0.5f && d <= 1.5f && ((x + y) & 1) == 0)
                plot(x, y, 0.32f, 0);
        }
    }
}

CaptionRect tutorialButtonRect(const CaptionBox& caption, int i) noexcept
{
    const float bw = (caption.width - 28.0f) / 3.0f;
    const float by = caption.y + 30.0f + 24.0f * static_cast<float>(caption.lines.size()) + 6.0f;
    return { (caption.x + 14.0f + static_cast<float>(i) * bw) * 0.5f, by * 0.5f, bw * 0.5f, 12.0f };
}

int tutorialButtonAt(const CaptionBox& caption, double dx, double dy) noexcept
{
    if (caption.lines.empty())
        return -1;
    for (int i = 0; i < 3; ++i)
    {
        const CaptionRect r = tutorialButtonRect(caption, i);
        if (dx >= r.x && dx < r.x + r.width && dy >= r.y && dy < r.y + r.height)
            return i;
    }
    return -1;
}

bool tutorialTakesPoint(const CaptionBox& caption, const std::vector<AnchorRect>& anchors, const TourPoint& p) noexcept
{
    if (!p.onScreen)
    {
        for (const AnchorRect& a : anchors)
            if (a.space == 1 && p.faceX >= a.x - kFaceGrace && p.faceX < a.x + a.w + kFaceGrace
                && p.faceY >= a.y - kFaceGrace && p.faceY < a.y + a.h + kFaceGrace)
                return false;
        return true;
    }
    if (tutorialButtonAt(caption, p.dotX, p.dotY) >= 0)
        return true;
    if (p.dotX * 2.0 >= caption.x && p.dotX * 2.0 <= caption.x + caption.width && p.dotY * 2.0 >= caption.y
        && p.dotY * 2.0 <= caption.y + caption.height())
        return true;
    for (const AnchorRect& a : anchors)
        if (a.space == 0
            && tutorialAnchorDistance(a, tutorialAnchorMargin(a), static_cast<float>(p.dotX), static_cast<float>(p.dotY)) <= 0.0f)
            return false;
    return true;
}

} // namespace vantle
