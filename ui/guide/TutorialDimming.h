// The tutorial's geometry on the dot screen: the signed distance to an anchor, the dimming of the
// screen around the step's screen anchors with its dotted outline, the caption's three buttons and
// the decision which points the tour takes and which reach the machine. Plain C++ over the raster's
// level plane, so each rule is testable without a window.
#pragma once

#include "guide/AnchorRect.h"
#include "guide/CaptionBox.h"
#include "screen/ScreenRaster.h"

#include <vector>

namespace vantle {

/// The anchor's margin in dots: its own when not negative, else 7.
float tutorialAnchorMargin(const AnchorRect& anchor) noexcept;

/// Signed distance in dots from dot point (px, py) to the anchor grown by margin: outside the
/// box, the distance to it; inside, minus the distance to its nearest edge; for an elliptic
/// anchor (hypot(dx / a, dy / b) − 1) · min(a, b) with half-axes a = w/2 + margin, b = h/2 + margin.
float tutorialAnchorDistance(const AnchorRect& anchor, float margin, float px, float py) noexcept;

/// The screen dimmed around the screen anchors: every dot's level times 1 on an anchor, falling
/// off by 0.22 a dot to 0.12 from 4 dots out, and a dotted outline at 0.32 one dot outside each
/// anchor. Holds its 256 × 184 distance field, made once; a dim allocates nothing.
class TutorialDimmer
{
public:
    TutorialDimmer();

    /// Dims levels (the raster's 256 × 184 level plane, row-major) around the anchors of space 0
    /// and plots the outline through plot in mode 0. Without screen anchors every dot is dimmed.
    void dim(float* levels, const std::vector<AnchorRect>& anchors, const DotPlotter& plot);

    /// The distance field of the last dim (1e9 far from every anchor), row-major.
    const std::vector<float>& field() const noexcept { return distances; }

private:
    std::vector<float> distances;
};

/// Caption button i (0 BACK, 1 NEXT, 2 SKIP) of the tour's caption as a rectangle in dots: the
/// row's width less 28 split in three, below the lines, 12 dots high.
CaptionRect tutorialButtonRect(const CaptionBox& caption, int i) noexcept;

/// The caption button holding dot (dx, dy), left and top edges inclusive; −1 for none and for a
/// caption without lines.
int tutorialButtonAt(const CaptionBox& caption, double dx, double dy) noexcept;

/// Where a point of the editor lies, for the tour's hit decision.
struct TourPoint
{
    bool onScreen = false;      ///< inside the screen component
    double dotX = 0.0, dotY = 0.0;   ///< its dot position (on the screen)
    double faceX = 0.0, faceY = 0.0; ///< its face position (face units)
};

/// True where the tour takes the point: a caption button, the caption box (edges inclusive), and
/// everything off the anchors; false over a screen anchor (distance ≤ 0) on the screen or within
/// 7 face units of a face anchor off it, so that the click reaches the machine.
bool tutorialTakesPoint(const CaptionBox& caption, const std::vector<AnchorRect>& anchors, const TourPoint& point) noexcept;

} // namespace vantle
