// One highlight rectangle of the tutorial, as the anchor resolver and the scene hand it out.
// Plain data, so that the JUCE-free resolver and the host's scene interface share it.
#pragma once

#include <cstdint>

namespace vantle {

/// One highlight rectangle of the tutorial.
struct AnchorRect
{
    std::int32_t space = 0; ///< 0 screen dots, 1 face units
    bool elliptic = false;  ///< stands for the ellipse inscribed in it
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    float margin = -1.0f;   ///< extra distance in dots; negative for the default
};

} // namespace vantle
