// How the demo finds its way through an open popup menu: the row a path token names and where
// that row's text ends, in the menu's half-dot units.
#pragma once

#include "editor/ScreenMenuModel.h"

#include <string_view>

namespace vantle {

/// In the topmost page that is not closing (searched from the last page down), the first plain
/// item (kind 0) whose text begins with token, byte for byte; its row index, or −1. page is that
/// page's index, −1 when every page is closing.
int findMenuItem(const ScreenMenuModel& menu, std::string_view token, int& page);

/// Right end of the row's text in menu units: the page's x + 14, + 20 with a tick box, + 12 per
/// character.
float menuItemRight(const MenuPage& page, const MenuRow& row);

} // namespace vantle
