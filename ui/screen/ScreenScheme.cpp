// The constant table of colour schemes, in the order the settings file stores their index.
#include "screen/ScreenScheme.h"

namespace vantle {

namespace {

// A scheme's position in this table is its index, so reordering rows would change the colours an
// already stored index selects. Each row fills ScreenScheme in member order: name, phosphor, first
// accent, second accent, background. The array takes its size from kScreenSchemeCount: a row too
// many does not compile, while a row too few leaves a last entry with a null name and black
// colours.
constexpr ScreenScheme kSchemes[kScreenSchemeCount] {
    { "Amber", { 1.0f, 0.639f, 0.141f }, { 1.0f, 0.275f, 0.176f }, { 0.471f, 0.784f, 1.0f }, { 0.078f, 0.047f, 0.012f } },
    { "Red", { 1.0f, 0.227f, 0.149f }, { 1.0f, 0.839f, 0.588f }, { 0.431f, 0.784f, 1.0f }, { 0.086f, 0.031f, 0.024f } },
    { "Teal", { 0.373f, 0.949f, 0.816f }, { 1.0f, 0.431f, 0.353f }, { 0.471f, 0.667f, 1.0f }, { 0.043f, 0.082f, 0.071f } },
    { "Green", { 0.22f, 1.0f, 0.36f }, { 1.0f, 0.431f, 0.353f }, { 0.471f, 0.667f, 1.0f }, { 0.031f, 0.071f, 0.035f } },
    { "White", { 0.93f, 0.96f, 1.0f }, { 1.0f, 0.431f, 0.353f }, { 0.471f, 0.784f, 1.0f }, { 0.055f, 0.059f, 0.067f } },
    { "Lagoon Teal", { 0.212f, 0.902f, 0.769f }, { 1.0f, 0.431f, 0.353f }, { 0.471f, 0.667f, 1.0f }, { 0.035f, 0.078f, 0.067f } },
    { "Frost White", { 0.91f, 0.933f, 1.0f }, { 1.0f, 0.431f, 0.353f }, { 0.471f, 0.784f, 1.0f }, { 0.055f, 0.059f, 0.071f } },
    { "Dusk Violet", { 0.69f, 0.486f, 1.0f }, { 1.0f, 0.549f, 0.353f }, { 0.431f, 0.902f, 0.851f }, { 0.051f, 0.035f, 0.078f } },
    { "Petal Rose", { 1.0f, 0.31f, 0.604f }, { 1.0f, 0.839f, 0.588f }, { 0.471f, 0.784f, 1.0f }, { 0.082f, 0.027f, 0.051f } },
    { "Sprout Lime", { 0.831f, 0.949f, 0.227f }, { 1.0f, 0.431f, 0.353f }, { 0.471f, 0.667f, 1.0f }, { 0.059f, 0.071f, 0.02f } },
    { "Moss Green", { 0.361f, 1.0f, 0.478f }, { 1.0f, 0.431f, 0.353f }, { 0.471f, 0.667f, 1.0f }, { 0.031f, 0.075f, 0.039f } },
    { "Harbor Blue", { 0.353f, 0.659f, 1.0f }, { 1.0f, 0.431f, 0.353f }, { 0.627f, 0.922f, 0.235f }, { 0.024f, 0.043f, 0.075f } },
};

} // namespace

const ScreenScheme& screenScheme(int index) noexcept
{
    // Both ends are tested before the table is read, so 11 gives the last row while 12 and −1 give
    // row 0. The reference points into constant storage and stays valid.
    return kSchemes[(index >= 0 && index < kScreenSchemeCount) ? index : 0];
}

} // namespace vantle
