// The chrome's frame in its fixed order, the page rows, and the header and footer items. Texts are
// taken as views (cut, trimmed, their tails) so that a frame allocates nothing.
#include "screen/ScreenChrome.h"

#include "screen/FieldScene.h"
#include "screen/RasterEffects.h"
#include "screen/ScreenIcons.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string_view>

namespace vantle {

namespace {

constexpr int kW = ScreenRaster::kWidth;
constexpr int kFieldTop = 21, kFieldBottom = 168;  // rows of the field and of an open page
constexpr int kHeaderBottom = 18, kFooterTop = 171; // rows 0..18 and 171..183 are the chrome's own
constexpr float kPowerOffDim = 0.45f;

// A text's length as a dot count can hold it: a longer text is off the raster long before.
int lengthOf(std::string_view text) noexcept
{
    return static_cast<int>(std::min<std::size_t>(text.size(), 4096));
}

std::string_view trimSpaces(std::string_view text) noexcept
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Rows y0..y1 dark, in the phosphor colour: the first row's colours are written, the others copied.
void clearRows(ScreenRaster& raster, int y0, int y1, const std::array<float, 3>& phosphor) noexcept
{
    std::fill(raster.levels.data() + y0 * kW, raster.levels.data() + (y1 + 1) * kW, 0.0f);
    const float red = phosphor[0], green = phosphor[1], blue = phosphor[2];
    float* first = raster.colours.data() + 3 * y0 * kW;
    for (int x = 0; x < kW; ++x)
    {
        first[3 * x] = red;
        first[3 * x + 1] = green;
        first[3 * x + 2] = blue;
    }
    for (int y = y0 + 1; y <= y1; ++y)
        std::copy(first, first + 3 * kW, raster.colours.data() + 3 * y * kW);
}

void scaleRows(ScreenRaster& raster, int y0, int y1, float factor) noexcept
{
    for (float* l = raster.levels.data() + y0 * kW; l != raster.levels.data() + (y1 + 1) * kW; ++l)
        *l *= factor;
}

// Row y from x0 to x1, at least level.
void solidLine(ScreenRaster& raster, int x0, int x1, int y, float level) noexcept
{
    for (int x = x0; x <= x1; ++x)
        raster.plot(x, y, level);
}

// Groups of five dots two apart, every ten columns from 14, none past column 242.
void dottedRule(ScreenRaster& raster, int y, float level) noexcept
{
    for (int x = 14; x <= 242; x += 10)
        for (int d = 0; d <= 8 && x + d <= 242; d += 2)
            raster.plot(x + d, y, level);
}

// The outline of the rectangle with corners (x0, y0) and (x1, y1), at least level.
void rectangle(ScreenRaster& raster, int x0, int y0, int x1, int y1, float level) noexcept
{
    solidLine(raster, x0, x1, y0, level);
    solidLine(raster, x0, x1, y1, level);
    for (int y = y0 + 1; y < y1; ++y)
    {
        raster.plot(x0, y, level);
        raster.plot(x1, y, level);
    }
}

// Step 5: every dot keeps the brighter of its own level and its decayed afterglow; a dot lit
// this frame hands its level and colour to the afterglow, a fading one takes the afterglow's.
// A row with no dot lit (nor below 0) and none glowing on is only cleared: the same result.
void applyAfterglow(ScreenRaster& raster, double frameDelta) noexcept
{
    const auto decay = static_cast<float>(std::pow(0.55, 60.0 * std::clamp(frameDelta, 0.0, 0.25)));
    for (int y = 0; y < ScreenRaster::kHeight; ++y)
    {
        float* level = raster.levels.data() + y * kW;
        float* glow = raster.glowLevels.data() + y * kW;
        int busy = 0;
        for (int x = 0; x < kW; ++x)
            busy |= static_cast<int>(level[x] != 0.0f) | static_cast<int>(!(decay * glow[x] < 0.01f));
        if (busy == 0)
        {
            std::fill(glow, glow + kW, 0.0f);
            continue;
        }
        float* colour = raster.colours.data() + 3 * y * kW;
        float* glowColour = raster.glowColours.data() + 3 * y * kW;
        for (int x = 0; x < kW; ++x)
        {
            float p = decay * glow[x];
            if (p < 0.01f)
                p = 0.0f;
            const float l = level[x];
            if (l >= p)
            {
                glow[x] = l;
                if (l > 0.0f)
                    std::copy(colour + 3 * x, colour + 3 * x + 3, glowColour + 3 * x);
            }
            else
            {
                glow[x] = p;
                level[x] = p;
                std::copy(glowColour + 3 * x, glowColour + 3 * x + 3, colour + 3 * x);
            }
        }
    }
}

// The row's text and "*" written in the plain 5 × 7 font at level 1 into the raster's cut-out
// plane (swapped in as the level plane for the writing, with the default text settings), then
// every bar dot under them in rows y..y+6, columns 14..242 set to 0.42.
void cutOutRowText(ScreenRaster& raster, std::string_view name, bool star, int y)
{
    const bool segmentFont = raster.segmentFont, marking = raster.marking;
    const int clipTop = raster.clipTop, clipBottom = raster.clipBottom;
    const int top = std::max(y, 0), bottom = std::min(y + 6, ScreenRaster::kHeight - 1);
    if (top > bottom)
        return;
    raster.segmentFont = false;
    raster.marking = false;
    raster.clipTop = 0;
    raster.clipBottom = ScreenRaster::kHeight - 1;
    swap(raster.levels, raster.cutoutLevels);
    std::fill(raster.levels.data() + top * kW, raster.levels.data() + (bottom + 1) * kW, 0.0f);
    if (star)
        raster.drawText("*", 17, y, 1.0f, false, false);
    raster.drawText(name, 26, y, 1.0f, false, false);
    swap(raster.levels, raster.cutoutLevels);
    raster.segmentFont = segmentFont;
    raster.marking = marking;
    raster.clipTop = clipTop;
    raster.clipBottom = clipBottom;

    for (int row = top; row <= bottom; ++row)
    {
        if (row < clipTop || row > clipBottom)
            continue;
        const float* cut = raster.cutoutLevels.data() + row * kW;
        float* level = raster.levels.data() + row * kW;
        for (int x = 14; x <= 242; ++x)
            if (cut[x] > 0.5f)
                level[x] = 0.42f;
    }
}

// Step 8: the open page over the field rows.
void drawPage(ScreenRaster& raster, const ScreenState& state, const std::array<float, 3>& phosphor)
{
    const ScreenPage& page = state.page;
    raster.clipTop = kFieldTop;
    raster.clipBottom = kFieldBottom;
    clearRows(raster, kFieldTop, kFieldBottom, phosphor);
    raster.drawText(page.title, 128 - (7 * lengthOf(page.title)) / 2, 23, 1.0f, true, false);
    dottedRule(raster, 32, 0.45f);

    if (page.textEntry)
    {
        std::string_view name = page.typedName;
        if (name.size() >= 30)
            name = name.substr(name.size() - 29);
        const bool caretOn = state.now - std::floor(state.now) < 0.55;
        raster.drawText("NAME:", 18, 46, 0.55f, false, false);
        const int advance = raster.drawText(name, 54, 46, 1.0f, false, false);
        raster.drawText(caretOn ? "_" : " ", 54 + advance, 46, 1.0f, false, false);
        solidLine(raster, 52, 238, 55, 0.4f);
        raster.drawText("ENTER: SAVE  ESC: BACK", 62, 70, 0.5f, false, false);
    }
    else
    {
        const long long rowCount = static_cast<long long>(page.rows.size());
        const auto onScreen = [&](long long r) {
            return r >= 0 && r < rowCount && r >= page.scrollRow && r < page.scrollRow + ScreenPage::kVisibleRows;
        };
        for (int k = 0; k < ScreenPage::kVisibleRows; ++k)
        {
            const long long r = static_cast<long long>(page.scrollRow) + k;
            if (r < 0 || r >= rowCount)
                continue;
            const int y = 36 + ScreenPage::kRowHeight * k;
            drawPageRow(page, raster, static_cast<int>(r), y);
            if (static_cast<std::size_t>(r) < page.dividerAfter.size() && page.dividerAfter[static_cast<std::size_t>(r)] != 0
                && onScreen(r + 1))
                dottedRule(raster, y + 8, 0.45f);
        }
        if (rowCount > ScreenPage::kVisibleRows)
        {
            const ScrollBarGeometry bar = page.scrollBarGeometry();
            for (int y = bar.trackTop; y <= bar.trackBottom; y += 2)
                raster.plot(245, y, 0.22f);
            for (int y = bar.thumbTop; y <= bar.thumbBottom; ++y)
            {
                raster.plot(245, y, 0.75f);
                raster.plot(246, y, 0.75f);
            }
        }
    }
    raster.clipTop = 0;
    raster.clipBottom = ScreenRaster::kHeight - 1;
}

// Step 10: mission, scene items, type box and the header rule.
void drawHeader(ScreenRaster& raster, const ScreenState& state)
{
    const int L = lengthOf(state.typeName);
    const int fx = 192 - 6 * L;

    long long W = 0;
    for (const ScreenSceneItem& item : state.sceneItems)
        W += item.icon != 0 ? 14 : 6LL * lengthOf(item.label) + 6;
    if (!state.sceneItems.empty())
        W += 1;
    const int n = static_cast<int>(std::clamp((118LL - 6LL * L - W) / 6, 4LL, 10LL));

    const float b = state.missionUnnamed ? 0.55f : 0.7f;
    raster.drawText("<", 14, 5, hoverLevel(state, 1, b), false, false);
    raster.drawText("MISSION:", 26, 6, b, false, true);
    raster.drawText(truncateAtWordView(state.missionTitle, n), 62, 5,
                    hoverLevel(state, 2, state.missionUnnamed ? 0.6f : 0.85f), false, false);
    raster.drawText(">", 6 * n + 67, 5, hoverLevel(state, 3, b), false, false);

    const int hover = state.hoverHeaderCode;
    rectangle(raster, fx, 3, 242, 14, (hover == 5 || hover == 8 || hover == 9) ? 0.9f : 0.6f);
    raster.drawText("<", fx + 4, 5, hoverLevel(state, 8, 0.75f), false, false);
    raster.drawText("TYPE", fx + 16, 6, hoverLevel(state, 5, 0.6f), false, true);
    float nameLevel = 1.0f;
    if (state.typeChangeEffect)
    {
        const double age = state.typeChangeAge;
        if (age >= 0.0 && age < 0.7)
            nameLevel = 0.95f;
        else if (age >= 0.7 && age < 1.1)
            nameLevel = static_cast<float>(0.95 - (age - 0.7) * 0.25 / 0.4);
        else
            nameLevel = 0.7f;
    }
    const std::string_view name = trimSpaces(state.typeName);
    raster.drawText(name, fx + 36 + 3 * (L - lengthOf(name)), 5, nameLevel, false, false);
    raster.drawText(">", fx + 41 + 6 * L, 5, hoverLevel(state, 9, 0.75f), false, false);

    // Scene items, the last one ending at 188 − 6·L, each 3 dots left of the next.
    int right = 188 - 6 * L;
    for (std::size_t k = state.sceneItems.size(); k-- > 0;)
    {
        const ScreenSceneItem& item = state.sceneItems[k];
        const bool hovered = state.hoverHeaderCode == 16 + static_cast<long long>(k);
        if (item.icon != 0)
        {
            const int left = right - 11;
            plotSceneItemIcon(raster, static_cast<int>(item.icon), left + 1,
                              item.active ? 1.25f : (hovered ? 0.6f : 0.2f));
            right = left - 3;
        }
        else
        {
            const int width = 6 * lengthOf(item.label);
            const int left = right - (width + 3);
            rectangle(raster, left, 3, left + width + 2, 14, item.active ? 0.95f : (hovered ? 0.55f : 0.28f));
            raster.drawText(item.label, left + 2, 5, item.active ? 1.25f : (hovered ? 0.8f : 0.45f), false, false);
            right = left - 3;
        }
    }

    solidLine(raster, 14, 242, kHeaderBottom, 0.4f);
}

// Step 11: the status line, cut to what fits beside the footer's items.
void drawStatusLine(ScreenRaster& raster, const ScreenState& state)
{
    if (state.statusText.empty())
        return;
    const int x = state.pauseControl ? 29 : 14;
    const int m = state.undoAvailable ? ((state.settingsInFooter ? 222 : 235) - x - 16) / 6
                                      : (state.pauseControl ? 35 : 38) - (state.settingsInFooter ? 2 : 0);
    const float level = state.statusBright ? 0.9f : (state.statusDim ? 0.45f : 0.7f);
    raster.drawText(std::string_view(state.statusText).substr(0, static_cast<std::size_t>(m)), x, 172, level, false,
                    false);
}

} // namespace

float hoverLevel(const ScreenState& state, int code, float level) noexcept
{
    return state.hoverHeaderCode == code ? 1.0f : level;
}

void drawScreenChrome(ScreenRaster& raster, const ScreenState& state, const ScreenScheme& scheme)
{
    const std::array<float, 3> phosphor { scheme.phosphor[0], scheme.phosphor[1], scheme.phosphor[2] };
    // A frame delta that is not a number counts as no time passed, so the afterglow and the shake
    // keep their state instead of turning it into NaN for good.
    const double frameDelta = std::isfinite(state.frameDelta) ? state.frameDelta : 0.0;

    // 1. Text settings of the frame; the marks of the last frame go.
    raster.segmentFont = state.segmentFont;
    raster.marking = state.haloText;
    for (const std::uint32_t t : raster.touched)
        if (t < static_cast<std::uint32_t>(ScreenRaster::kDots))
            raster.marks[t] = 0.0f;
    raster.touched.clear();

    // 2. Dark, in the phosphor colour.
    clearRows(raster, 0, ScreenRaster::kHeight - 1, phosphor);

    // 3. The field.
    raster.clipTop = kFieldTop;
    raster.clipBottom = kFieldBottom;
    if (raster.fieldScene != nullptr)
        raster.fieldScene->render(raster, state, scheme);
    raster.clipTop = 0;
    raster.clipBottom = ScreenRaster::kHeight - 1;

    // 4. to 7. Power-off dimming of the field, afterglow, shake and bursts.
    if (state.bypassed)
        scaleRows(raster, 0, ScreenRaster::kHeight - 1, kPowerOffDim);
    applyAfterglow(raster, frameDelta);
    applyShake(raster, frameDelta);
    drawBursts(raster, state);

    // 8. to 12. The page, the header and the footer.
    if (state.page.isOpen)
        drawPage(raster, state, phosphor);
    clearRows(raster, 0, kHeaderBottom, phosphor);
    clearRows(raster, kFooterTop, ScreenRaster::kHeight - 1, phosphor);
    drawHeader(raster, state);
    drawStatusLine(raster, state);
    drawFaceIcons(raster, state);

    // 13. to 15. Halo, the type box's glitch, power-off dimming of the header and footer.
    if (raster.marking)
        applyHalo(raster);
    drawTypeChangeGlitch(raster, state);
    if (state.bypassed)
    {
        scaleRows(raster, 0, kHeaderBottom, kPowerOffDim);
        scaleRows(raster, kFooterTop, ScreenRaster::kHeight - 1, kPowerOffDim);
    }
}

void drawPageRow(const ScreenPage& page, ScreenRaster& raster, int row, int y)
{
    const bool inList = row >= 0 && static_cast<std::size_t>(row) < page.rows.size();
    const std::string_view text = inList ? std::string_view(page.rows[static_cast<std::size_t>(row)]) : std::string_view();
    const std::string_view name = truncateAtWordView(text, 33);
    const bool current = row == page.currentRow;

    if (row != page.selectedRow || page.isSeparator(row))
    {
        if (current)
            raster.drawText("*", 17, y, 1.0f, false, false);
        raster.drawText(name, 26, y, page.isSeparator(row) ? 0.4f : 0.9f, false, false);
        return;
    }
    for (int yy = y - 2; yy <= y + 8; ++yy)
        solidLine(raster, 14, 242, yy, 0.78f);
    if (current)
        raster.drawText("*", 17, y, 1.0f, false, false);
    cutOutRowText(raster, name, current, y);
}

void drawFaceIcons(ScreenRaster& raster, const ScreenState& state) noexcept
{
    if (state.pauseControl)
    {
        const bool hovered = state.hoverChromeCode == 2;
        for (int r = 0; r < 8; ++r)
        {
            if (state.motionPaused)
            {
                const int end = 15 + static_cast<int>(std::min(r, 7 - r) * 1.6);
                solidLine(raster, 15, end, 171 + r, hovered ? 0.5f : 0.3f);
            }
            else
                for (const int x : { 15, 16, 19, 20 })
                    raster.plot(x, 171 + r, hovered ? 0.5f : 0.28f);
        }
    }

    const float gear = state.hoverChromeCode == 1 ? 0.5f : 0.25f;
    if (state.settingsInHeader)
    {
        const int L = lengthOf(state.typeName);
        const int c = std::clamp((118 - 6 * L) / 6, 4, 10);
        // Centred between the mission's ">" and the type box.
        plotGearIcon(raster, (185 - 6 * L - (6 * c + 73)) / 2 + 6 * c + 73, 5, gear);
    }
    else
        plotGearIcon(raster, 235, 171, gear);

    drawUndoRedoButtons(raster, state);
}

void drawUndoRedoButtons(ScreenRaster& raster, const ScreenState& state) noexcept
{
    if (!state.undoAvailable)
        return;
    const auto level = [&](int code, bool possible) {
        if (!possible)
            return 0.098f; // nothing to take wins over a press still showing
        if (state.pressedChromeCode == code)
            return 0.95f;
        return state.hoverChromeCode == code ? 0.5f : 0.28f;
    };
    const int x = state.settingsInFooter ? 211 : 224;
    plotIcon(raster, x, level(3, state.canUndo), false);
    plotIcon(raster, x + 11, level(4, state.canRedo), true);
}

} // namespace vantle
