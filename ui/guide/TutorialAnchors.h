// The tutorial's anchor names turned into highlight rectangles: the field, the scene's own
// anchors, the header's items, raw screen and face rectangles and the machine's named parts.
// Plain C++ over a description of the machine, so that every name is testable without a window.
#pragma once

#include "guide/AnchorRect.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vantle {

/// One item the scene adds to the screen's header, as the anchors measure it.
struct AnchorHeaderItem
{
    std::string label;      ///< UTF-8
    std::int64_t icon = 0;  ///< 0 a text item
};

/// What the resolver needs of the machine and the editor. Message thread only (the scene query).
struct AnchorMachine
{
    int typeNameLength = 0;                  ///< code points of the header's type name as shown
    std::vector<AnchorHeaderItem> headerItems; ///< the scene's header items, in its order
    bool settingsInHeader = false;           ///< the settings gear sits in the header (fifth face flag)
    bool hasFaceLayout = false;              ///< the machine describes its face
    std::array<float, 4> eqButtonArea {};    ///< face units x, y, w, h; width 0: no eq button
    std::array<float, 4> followButtonArea {}; ///< face units x, y, w, h
    bool hasEqParameter = false;             ///< the tree in use holds the eq parameter
    bool hasFollowParameter = false;         ///< the machine names a follow parameter
    /// The scene's rectangles for the name after "scene:"; empty (or unset, without a scene) for none.
    std::function<std::vector<AnchorRect>(const std::string&)> sceneAnchor;
};

/// The rectangles of one anchor name; empty for a name the grammar does not know, a "part:" word
/// outside the list, or "raster:"/"face:" without exactly four decimal numbers. A "scene:" name
/// that the scene answers with nothing gives the field.
std::vector<AnchorRect> resolveTutorialAnchor(std::string_view name, const AnchorMachine& machine);

/// The rectangles of all anchors in order, concatenated; an anchorShape of 1 makes them all
/// rectangles, 2 all ellipses, 0 keeps each as resolved.
std::vector<AnchorRect> resolveTutorialAnchors(const std::vector<std::string>& anchors, std::int32_t anchorShape,
                                               const AnchorMachine& machine);

} // namespace vantle
