// The demo's menu lookups over the popup menu's model.
#include "guide/DemoMenuWalk.h"

#include "guide/CaptionBox.h"

namespace vantle {

// Searches the last page that is not closing and no other, so a miss there returns −1 while page
// still names that page. The row found can then be measured with menuItemRight.
int findMenuItem(const ScreenMenuModel& menu, std::string_view token, int& page)
{
    page = -1;
    for (int p = static_cast<int>(menu.pages.size()) - 1; p >= 0; --p)
    {
        const MenuPage& candidate = menu.pages[static_cast<size_t>(p)];
        if (candidate.closing)
            continue;
        page = p;
        for (size_t r = 0; r < candidate.rows.size(); ++r)
        {
            const MenuRow& row = candidate.rows[r];
            if (row.kind == MenuEntry::item && row.text.compare(0, token.size(), token) == 0 && row.text.size() >= token.size())
                return static_cast<int>(r);
        }
        return -1;
    }
    return -1;
}

float menuItemRight(const MenuPage& page, const MenuRow& row)
{
    // A page at x 10 with a ticked row of 4 characters gives 10 + 14 + 20 + 48 = 92.
    return page.x + 14.0f + (row.tickBox ? 20.0f : 0.0f) + 12.0f * static_cast<float>(CaptionBox::characterCount(row.text));
}

} // namespace vantle
