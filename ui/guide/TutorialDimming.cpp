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
        const float u = (px - cx) / a, v = (py - cy) / b;
        return (std::sqrt(u * u + v * v) - 1.0f) * std::min(a, b);
    }
    const float left = r.x - m, right = r.x + r.w + m, top = r.y - m, bottom = r.y + r.h + m;
    const float dx = std::max({ left - px, px - right, 0.0f });
    const float dy = std::max({ top - py, py - bottom, 0.0f });
    // A plain square root: the field is small, so hypot's overflow care buys nothing per dot.
    if (dx > 0.0f || dy > 0.0f)
        return std::sqrt(dx * dx + dy * dy);
    return -std::min({ px - left, right - px, py - top, bottom - py });
}

TutorialDimmer::TutorialDimmer() : distances(static_cast<std::size_t>(ScreenRaster::kDots), kFar) {}

namespace {

struct Span
{
    int x0, x1, y0, y1;
};

/// The dots whose distance the anchor can lower: its box grown by its margin and 5 more dots.
Span neighbourhood(const AnchorRect& a, float m) noexcept
{
    return { std::clamp(static_cast<int>(std::floor(a.x - m - 5.0f)), 0, kW - 1),
             std::clamp(static_cast<int>(std::ceil(a.x + a.w + m + 5.0f)), 0, kW - 1),
             std::clamp(static_cast<int>(std::floor(a.y - m - 5.0f)), 0, kH - 1),
             std::clamp(static_cast<int>(std::ceil(a.y + a.h + m + 5.0f)), 0, kH - 1) };
}

/// tutorialAnchorDistance of a box (left ≤ right) over a row, split where the box's edges cross
/// it: beside the box within its rows the distance is dx itself and above or below it between its
/// columns dy itself (sqrt(x · x) is x exactly), so only the corners take a square root. The same
/// values as the plain distance, in short loops without branches.
void boxRow(float* row, const Span& span, float left, float right, float top, float bottom, float py) noexcept
{
    const float dy = std::max(std::max(top - py, py - bottom), 0.0f);
    const float insideY = std::min(py - top, bottom - py);
    const int inFirst = std::max(span.x0, static_cast<int>(std::ceil(left)));
    const int inLast = std::min(span.x1, static_cast<int>(std::floor(right)));
    const auto outside = [&](int x, float dx) {
        row[x] = std::min(row[x], dy > 0.0f ? std::sqrt(dx * dx + dy * dy) : dx);
    };
    for (int x = span.x0; x < std::min(inFirst, span.x1 + 1); ++x)
        outside(x, left - static_cast<float>(x));
    if (dy > 0.0f)
        for (int x = inFirst; x <= inLast; ++x)
            row[x] = std::min(row[x], dy);
    else
        for (int x = inFirst; x <= inLast; ++x)
        {
            const float px = static_cast<float>(x);
            row[x] = std::min(row[x], -std::min(std::min(px - left, right - px), insideY));
        }
    for (int x = std::max(inLast + 1, span.x0); x <= span.x1; ++x)
        outside(x, static_cast<float>(x) - right);
}

} // namespace

void TutorialDimmer::dim(float* levels, const std::vector<AnchorRect>& anchors, const DotPlotter& plot)
{
    std::fill(distances.begin(), distances.end(), kFar);
    for (const AnchorRect& a : anchors)
    {
        if (a.space != 0)
            continue;
        // Only the anchor's neighbourhood: beyond 5 dots past its margin every dot is at the floor.
        const float m = tutorialAnchorMargin(a);
        const Span span = neighbourhood(a, m);
        for (int y = span.y0; y <= span.y1; ++y)
        {
            float* row = distances.data() + y * kW;
            if (!a.elliptic && a.w >= 0.0f && a.h >= 0.0f)
                boxRow(row, span, a.x - m, a.x + a.w + m, a.y - m, a.y + a.h + m, static_cast<float>(y));
            else
                for (int x = span.x0; x <= span.x1; ++x)
                    row[x] = std::min(row[x], tutorialAnchorDistance(a, m, static_cast<float>(x), static_cast<float>(y)));
        }
    }

    // × 1 on an anchor, × (1 − 0.22 d) out to 4 dots, × 0.12 beyond: one clamp, without branches.
    const float* field = distances.data();
    for (int i = 0; i < ScreenRaster::kDots; ++i)
        levels[i] *= std::max(1.0f - 0.22f * std::max(field[i], 0.0f), 0.12f);

    // The dotted outline lies within 1.5 dots of an anchor, so inside the neighbourhoods; a dot
    // two neighbourhoods share is plotted twice at the same level, which changes nothing.
    for (const AnchorRect& a : anchors)
    {
        if (a.space != 0)
            continue;
        const Span span = neighbourhood(a, tutorialAnchorMargin(a));
        for (int y = span.y0; y <= span.y1; ++y)
        {
            const float* row = distances.data() + y * kW;
            for (int x = span.x0 + ((span.x0 + y) & 1); x <= span.x1; x += 2)
                if (row[x] > 0.5f && row[x] <= 1.5f)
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
