// The face while the tour shows a step: the whole case dimmed with a warm glow around the screen,
// built once per size and power state into a cached picture (with the pieces under the screen's
// rounded corners for the tour's layer), and the step's face anchors lit live with soft edges and
// warm rings. Message thread only.
#pragma once

#include "guide/AnchorRect.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vantle {

/// What the spotlight reads of the editor.
struct SpotlightFace
{
    int width = 0, height = 0;             ///< editor size, pixels
    juce::Image background;                ///< the face background at its pixel size (may be null)
    juce::Rectangle<int> screenBounds;     ///< the screen component in the editor
    bool bypassed = false;                 ///< the machine's power is off
    /// Paints the face's controls over a painted background, in editor coordinates of g.
    std::function<void(juce::Graphics&)> paintFace;
};

/// The cached dim and corner pictures and the key they were built for.
struct SpotlightImages
{
    juce::Image dim;       ///< opaque RGB at the background's pixel size: the dimmed face and glow
    juce::Image corner;    ///< ARGB: the dim picture under the screen, outside its rounded corners
    int keyWidth = -1, keyHeight = -1; ///< editor size the pictures were built for
    bool keyBypassed = false;          ///< power state they were built for
    int builds = 0;        ///< rebuilds made

    /// Rebuilds both pictures when the editor's size, its power state or the background's width
    /// differs from theirs; a zero-size editor or a null background leaves none. True when there
    /// is a dim picture to paint.
    bool update(const SpotlightFace& face);
};

/// The dim picture stretched over the editor, then each face anchor (space 1, face units) plus
/// 7 units lit live through the clip of their union, with four soft inner edges and four warm
/// rings each. Updates the pictures first; paints nothing when there is no dim picture.
void paintTutorialSpotlight(juce::Graphics& g, SpotlightImages& images, const SpotlightFace& face,
                            const std::vector<AnchorRect>& anchors);

/// The editor rectangle a face anchor lights: the anchor plus 7 face units, at k = width / 870.
juce::Rectangle<float> spotlightRect(const AnchorRect& anchor, float k) noexcept;

} // namespace vantle
