// The anchor grammar: prefixes matched at the start, case-sensitively; header geometry laid out
// from right to left before the type name; numbers read locale-free.
#include "guide/TutorialAnchors.h"

#include "guide/CaptionBox.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace vantle {

namespace {

// Turns an anchor name into highlight rectangles by testing its prefix and passing the rest to the
// matching helper. Rectangles come in two spaces, 0 for screen dots and 1 for face units, and the
// dots and face helpers keep that choice in one place. Header positions are computed from the type
// name's length and the item labels, so the machine description must match what is on screen. A
// negative margin leaves the choice to the consumer; the caption layout takes 7 dots for it.
constexpr AnchorRect kField { 0, false, 14.0f, 21.0f, 228.0f, 147.0f, 0.0f };

AnchorRect dots(float x, float y, float w, float h, float margin)
{
    return { 0, false, x, y, w, h, margin };
}

AnchorRect face(float x, float y, float w, float h)
{
    return { 1, false, x, y, w, h, -1.0f };
}

bool startsWith(std::string_view text, std::string_view prefix) noexcept
{
    return text.substr(0, prefix.size()) == prefix;
}

// Exactly four comma-separated finite decimal numbers, each part read whole.
std::optional<std::array<float, 4>> fourNumbers(std::string_view text)
{
    std::array<float, 4> values {};
    std::size_t start = 0;
    for (std::size_t i = 0; i < 4; ++i)
    {
        // The last part runs to the end of the text, so a fifth number shows up as a comma inside
        // it and is refused below.
        const std::size_t comma = i < 3 ? text.find(',', start) : text.size();
        if (comma == std::string_view::npos)
            return std::nullopt;
        const std::string_view part = text.substr(start, comma - start);
        if (i == 3 && part.find(',') != std::string_view::npos)
            return std::nullopt;
        double value = 0.0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        // std::from_chars stops at the first character it cannot use, so comparing end rejects "1
        // " or "2px"; it also accepts "inf" and "nan", hence the finite test.
        if (part.empty() || error != std::errc() || end != part.data() + part.size() || !std::isfinite(value))
            return std::nullopt;
        values[i] = static_cast<float>(value);
        start = comma + 1;
    }
    return values;
}

int itemWidth(const AnchorHeaderItem& item)
{
    return item.icon != 0 ? 11 : 6 * CaptionBox::characterCount(item.label) + 3;
}

// The header items whose match holds, each at its place left of the type name.
template <typename Match>
std::vector<AnchorRect> headerRects(const AnchorMachine& machine, Match matches)
{
    std::vector<AnchorRect> rects;
    const auto& items = machine.headerItems;
    const int count = static_cast<int>(items.size());
    for (int i = 0; i < count; ++i)
    {
        if (!matches(items[static_cast<std::size_t>(i)]))
            continue;
        int widths = 0;
        // Items are packed rightwards up to the type name, so this one's left edge depends on its
        // own width and on all items after it, whether they match or not.
        for (int j = i; j < count; ++j)
            widths += itemWidth(items[static_cast<std::size_t>(j)]);
        // With a type name of 5, a three-letter item followed by an icon starts at 188 − 30 − (21
        // + 11) − 3 = 123, and the icon at 188 − 30 − 11 = 147, a gap of 3 after the text's end at
        // 144.
        const int left = 188 - 6 * machine.typeNameLength - widths - 3 * (count - 1 - i);
        rects.push_back(dots(static_cast<float>(left - 1), 3.0f, static_cast<float>(itemWidth(items[static_cast<std::size_t>(i)]) + 1), 11.0f, 1.0f));
    }
    return rects;
}

// W: the width the scene's header items take beside the mission name.
int headerItemsWidth(const AnchorMachine& machine)
{
    int width = machine.headerItems.empty() ? 0 : 1;
    // Each item takes its itemWidth plus a gap of 3; a three-letter label and an icon make 1 + 24
    // + 14 = 39.
    for (const AnchorHeaderItem& item : machine.headerItems)
        width += item.icon != 0 ? 14 : 6 * CaptionBox::characterCount(item.label) + 6;
    return width;
}

std::vector<AnchorRect> part(std::string_view word, const AnchorMachine& machine)
{
    const int n = machine.typeNameLength;
    if (word == "type")
    {
        // The right edge stays at 242 while the name grows leftwards: n = 5 gives x 162 and width
        // 80.
        const float x = static_cast<float>(6 * (32 - n));
        return { dots(x, 3.0f, 242.0f - x, 11.0f, 1.0f) };
    }
    if (word == "mission")
    {
        // Integer division gives whole characters: n = 5 with 39 of header items leaves 49 / 6 =
        // 8, so the width is 112. The clamp keeps it between 88 and 124.
        const int q = (118 - 6 * n - headerItemsWidth(machine)) / 6;
        return { dots(11.0f, 3.0f, static_cast<float>(6 * std::clamp(q, 4, 10) + 64), 11.0f, 1.0f) };
    }
    if (word == "settings")
    {
        if (!machine.settingsInHeader)
            return { dots(235.0f, 171.0f, 7.0f, 7.0f, -1.0f) };
        const int k = 6 * std::clamp((118 - 6 * n) / 6, 4, 10);
        // Centres the gear in the room left over: n = 5 gives k = 60, p = 60 + 22 / 2 = 71 and x =
        // 144.
        const int p = k + (112 - 6 * n - k) / 2;
        return { dots(static_cast<float>(73 + p), 5.0f, 7.0f, 7.0f, 1.0f) };
    }
    if (word == "pause")
        return { dots(14.0f, 171.0f, 7.0f, 8.0f, -1.0f) };
    if (word == "power")
        return { face(794.0f, 56.0f, 47.0f, 48.0f) };
    if (word == "slider")
        return { face(766.0f, 188.0f, 102.0f, 54.0f) };
    if (word == "eq")
    {
        // A machine that describes its face is taken at its word: zero width means no rectangle,
        // and the fixed position below serves only machines without a layout.
        if (machine.hasFaceLayout)
        {
            const auto& r = machine.eqButtonArea;
            if (r[2] > 0.0f)
                return { face(r[0], r[1], r[2], r[3]) };
            return {};
        }
        if (machine.hasEqParameter)
            return { face(796.0f, 255.0f, 44.0f, 64.0f) };
        return {};
    }
    if (word == "follow")
    {
        // Unlike "eq" there is no fixed position to fall back on, so both the layout and the
        // parameter are required.
        if (!machine.hasFaceLayout || !machine.hasFollowParameter)
            return {};
        const auto& r = machine.followButtonArea;
        return { face(r[0], r[1], r[2], r[3]) };
    }
    if (word == "wheel")
        return { face(792.0f, 338.0f, 48.0f, 106.0f) };
    if (word == "out")
        return { face(786.45f, 445.0f, 27.1f, 61.0f) };
    if (word == "mix")
        return { face(821.45f, 445.0f, 27.1f, 61.0f) };
    return {};
}

} // namespace

std::vector<AnchorRect> resolveTutorialAnchor(std::string_view name, const AnchorMachine& machine)
{
    if (name == "field")
        return { kField };
    if (startsWith(name, "scene:"))
    {
        std::vector<AnchorRect> rects;
        if (machine.sceneAnchor)
            rects = machine.sceneAnchor(std::string(name.substr(6)));
        // Covers an unset query as well as an empty answer.
        if (rects.empty())
            rects.push_back(kField);
        return rects;
    }
    if (startsWith(name, "key:"))
    {
        const std::string_view label = name.substr(4);
        return headerRects(machine, [label](const AnchorHeaderItem& item) { return item.label == label; });
    }
    if (startsWith(name, "icon:"))
    {
        const std::string_view number = name.substr(5);
        // Compared as text, so "icon:07" does not match icon 7.
        return headerRects(machine, [number](const AnchorHeaderItem& item) { return std::to_string(item.icon) == number; });
    }
    if (startsWith(name, "raster:") || startsWith(name, "face:"))
    {
        const bool onFace = startsWith(name, "face:");
        const auto values = fourNumbers(name.substr(onFace ? 5 : 7));
        if (!values)
            return {};
        const auto& v = *values;
        return { onFace ? face(v[0], v[1], v[2], v[3]) : dots(v[0], v[1], v[2], v[3], -1.0f) };
    }
    if (startsWith(name, "part:"))
        return part(name.substr(5), machine);
    return {};
}

std::vector<AnchorRect> resolveTutorialAnchors(const std::vector<std::string>& anchors, std::int32_t anchorShape,
                                               const AnchorMachine& machine)
{
    std::vector<AnchorRect> rects;
    for (const std::string& name : anchors)
    {
        const std::vector<AnchorRect> one = resolveTutorialAnchor(name, machine);
        rects.insert(rects.end(), one.begin(), one.end());
    }
    // Applied after all names are resolved, so it also overrides shapes that the scene chose; any
    // non-zero value except 2 gives rectangles.
    if (anchorShape != 0)
        for (AnchorRect& r : rects)
            r.elliptic = anchorShape == 2;
    return rects;
}

} // namespace vantle
