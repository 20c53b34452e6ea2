// cinder-artgen: draws the editor's embedded pictures (the case in its power-on and power-off
// looks, the screen's glass and mask, the slider knob, the follow button's sprites and burst,
// the eq and empty-slot pictures) and writes them as the JPEG and PNG files of resources/.
// Deterministic: no fonts, no clock, no random source but a fixed hash, and the framework's own
// software renderer and codecs, which are the ones the editor decodes with.
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace {

// Pictures are drawn at 2 pixels per face unit; the case covers face units 0..900 × 0..600.
constexpr float kPx = 2.0f;

// A fixed per-pixel hash in -1..1, for the metal's grain.
float grain(int x, int y, std::uint32_t seed)
{
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8da6b343u ^ static_cast<std::uint32_t>(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<float>(h & 0xffffu) / 32767.5f - 1.0f;
}

// Adds grain of the given strength (in 8-bit steps) to every pixel of picture.
void addGrain(juce::Image& picture, float strength, std::uint32_t seed)
{
    juce::Image::BitmapData data(picture, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const juce::Colour c = data.getPixelColour(x, y);
            const float d = strength * grain(x, y, seed) / 255.0f;
            auto ch = [d](std::uint8_t v) { return juce::jlimit(0.0f, 1.0f, v / 255.0f + d); };
            data.setPixelColour(x, y, juce::Colour::fromFloatRGBA(ch(c.getRed()), ch(c.getGreen()), ch(c.getBlue()), c.getFloatAlpha()));
        }
}

// Multiplies every pixel's colour by gain (the power-off look).
void darken(juce::Image& picture, float gain)
{
    juce::Image::BitmapData data(picture, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const juce::Colour c = data.getPixelColour(x, y);
            data.setPixelColour(x, y, juce::Colour::fromFloatRGBA(c.getFloatRed() * gain, c.getFloatGreen() * gain,
                                                                  c.getFloatBlue() * gain, c.getFloatAlpha()));
        }
}

juce::Rectangle<float> face(float x, float y, float w, float h)
{
    return { x * kPx, y * kPx, w * kPx, h * kPx };
}

// A rounded slot with a cylinder of ridges rolling inside it, seen edge on: the wheels' strip.
void drawWheelStrip(juce::Graphics& g, juce::Rectangle<float> area, float ridgePitch)
{
    g.setColour(juce::Colour(0xff0a0b0c));
    g.fillRoundedRectangle(area.expanded(3.0f * kPx), 3.0f * kPx);
    juce::ColourGradient body(juce::Colour(0xff16181a), area.getX(), area.getY(), juce::Colour(0xff16181a), area.getX(), area.getBottom(), false);
    body.addColour(0.5, juce::Colour(0xff5c6064));
    g.setGradientFill(body);
    g.fillRect(area);
    // Ridges: thin dark and light lines, closer together towards the top and bottom edges, as
    // on a cylinder.
    const float half = area.getHeight() * 0.5f;
    for (float a = -1.5f; a <= 1.5f; a += ridgePitch / half)
    {
        const float y = area.getCentreY() + half * std::sin(a);
        const float shade = std::cos(a);
        g.setColour(juce::Colour(0xff000000).withAlpha(0.55f * shade));
        g.fillRect(area.getX(), y, area.getWidth(), 0.8f * kPx * shade + 0.5f);
        g.setColour(juce::Colour(0xffffffff).withAlpha(0.18f * shade));
        g.fillRect(area.getX(), y + 0.9f * kPx * shade, area.getWidth(), 0.5f * kPx);
    }
    g.setColour(juce::Colour(0xff000000).withAlpha(0.6f));
    g.drawRoundedRectangle(area.expanded(3.0f * kPx), 3.0f * kPx, 1.0f * kPx);
}

// A round button cap at centre (cx, cy) face units, radius r, pushed in by depth 0..1.
void drawCap(juce::Graphics& g, float cx, float cy, float r, float depth, juce::Colour top)
{
    const float px = cx * kPx, py = (cy + depth * 1.5f) * kPx, pr = r * kPx;
    g.setColour(juce::Colour(0x80000000));
    g.fillEllipse(px - pr, py - pr + (2.5f - depth * 2.0f) * kPx, 2 * pr, 2 * pr);
    juce::ColourGradient cap(top.brighter(0.5f - 0.4f * depth), px - pr * 0.5f, py - pr, top.darker(0.6f + 0.4f * depth), px + pr * 0.4f, py + pr, false);
    g.setGradientFill(cap);
    g.fillEllipse(px - pr, py - pr, 2 * pr, 2 * pr);
    g.setColour(juce::Colour(0x90000000));
    g.drawEllipse(px - pr, py - pr, 2 * pr, 2 * pr, 0.8f * kPx);
}

// A soft round glow of colour at (cx, cy), radius r (pixels), strongest at the centre.
void drawGlow(juce::Graphics& g, float cx, float cy, float r, juce::Colour colour, float alpha)
{
    juce::ColourGradient glow(colour.withAlpha(alpha), cx, cy, colour.withAlpha(0.0f), cx + r, cy, true);
    g.setGradientFill(glow);
    g.fillEllipse(cx - r, cy - r, 2 * r, 2 * r);
}

// The whole case, 1800 × 1200, power on; withFollow draws the follow button's cap and lamp.
juce::Image drawCase(bool powerOn, bool withFollow)
{
    juce::Image picture(juce::Image::RGB, 1800, 1200, true);
    juce::Graphics g(picture);
    juce::ColourGradient metal(juce::Colour(0xff34373a), 0, 0, juce::Colour(0xff1d1f21), 0, 1200, false);
    metal.addColour(0.45, juce::Colour(0xff2b2e31));
    g.setGradientFill(metal);
    g.fillAll();

    // The rim of the case just inside the visible face, and its four screws.
    g.setColour(juce::Colour(0xff4a4e52));
    g.drawRoundedRectangle(face(19, 14, 862, 572), 14 * kPx, 1.5f * kPx);
    g.setColour(juce::Colour(0xff101113));
    g.drawRoundedRectangle(face(21, 16, 858, 568), 13 * kPx, 1.0f * kPx);
    for (auto [sx, sy] : { std::pair { 32.0f, 27.0f }, { 868.0f, 27.0f }, { 32.0f, 573.0f }, { 868.0f, 573.0f } })
    {
        drawCap(g, sx, sy, 5.0f, 0.0f, juce::Colour(0xff6a6e72));
        g.setColour(juce::Colour(0xff1a1b1c));
        g.drawLine(sx * kPx - 6, sy * kPx - 6, sx * kPx + 6, sy * kPx + 6, 2.5f);
    }

    // The screen's bezel and the dark opening at face (52.5, 52.5), 645 × 495.
    juce::ColourGradient bezel(juce::Colour(0xff0c0d0e), 0, 40 * kPx, juce::Colour(0xff26282a), 0, 560 * kPx, false);
    g.setGradientFill(bezel);
    g.fillRoundedRectangle(face(42, 42, 666, 516), 16 * kPx);
    g.setColour(juce::Colour(0xff50555a));
    g.drawRoundedRectangle(face(42, 42, 666, 516), 16 * kPx, 1.0f * kPx);
    g.setColour(juce::Colour(0xff040505));
    g.fillRoundedRectangle(face(52.5f, 52.5f, 645, 495), 10 * kPx);

    // The control column on the right.
    juce::ColourGradient column(juce::Colour(0xff3a3e42), 760 * kPx, 0, juce::Colour(0xff2a2d30), 876 * kPx, 0, false);
    g.setGradientFill(column);
    g.fillRoundedRectangle(face(762, 40, 112, 522), 10 * kPx);
    g.setColour(juce::Colour(0xff15171a));
    g.drawRoundedRectangle(face(762, 40, 112, 522), 10 * kPx, 1.0f * kPx);

    // Power button (face 791..844 × 53..107) in a ring that glows while the power is on.
    g.setColour(juce::Colour(0xff121314));
    g.fillEllipse(face(792.5f, 55.5f, 50, 50));
    if (powerOn)
        drawGlow(g, 817.5f * kPx, 80.5f * kPx, 27 * kPx, juce::Colour(0xffff8a1c), 0.9f);
    g.setColour(powerOn ? juce::Colour(0xffffa040) : juce::Colour(0xff3a2a1c));
    g.drawEllipse(face(794.5f, 57.5f, 46, 46), 2.0f * kPx);
    drawCap(g, 817.5f, 80.5f, 19.0f, 0.0f, juce::Colour(0xff7a7f84));

    // Character slider (face 772..862 × 194..236): its slot and three position marks.
    g.setColour(juce::Colour(0xff08090a));
    g.fillRoundedRectangle(face(778, 211, 78, 8), 4 * kPx);
    g.setColour(juce::Colour(0xff5a5f64));
    g.drawRoundedRectangle(face(778, 211, 78, 8), 4 * kPx, 0.7f * kPx);
    for (float mx : { 784.0f, 817.0f, 850.0f })
    {
        g.setColour(juce::Colour(0xffb8bcc0));
        g.fillRect(face(mx - 0.75f, 199, 1.5f, 6));
    }

    // Follow button (face 797.5, 263.75, 40 × 42.5), its well and its lamp.
    g.setColour(juce::Colour(0xff0d0e0f));
    g.fillRoundedRectangle(face(795.5f, 261.75f, 44, 46.5f), 7 * kPx);
    if (withFollow)
    {
        juce::ColourGradient cap(juce::Colour(0xff8a9096), 797.5f * kPx, 263.75f * kPx, juce::Colour(0xff3c4044), 797.5f * kPx, 306.25f * kPx, false);
        g.setGradientFill(cap);
        g.fillRoundedRectangle(face(797.5f, 263.75f, 40, 40), 6 * kPx);
        g.setColour(powerOn ? juce::Colour(0xff2a5a48) : juce::Colour(0xff1c2622));
        g.fillEllipse(face(813.5f, 278, 8, 8));
    }

    // The drive wheel (face 796..836 × 340..420) and the output and mix wheels below it.
    drawWheelStrip(g, face(798, 342, 36, 76), 3.0f * kPx);
    drawWheelStrip(g, face(788.5f, 445, 23, 41), 2.5f * kPx);
    drawWheelStrip(g, face(823.5f, 445, 23, 41), 2.5f * kPx);

    addGrain(picture, 5.0f, powerOn ? 1u : 2u);
    if (!powerOn)
        darken(picture, 0.55f);
    return picture;
}

// Faint reflections on the screen's glass, 1290 × 990: the renderer lays it over the screen as
// light (black adds nothing), so it is a dark picture with a soft light at the top left and one
// diagonal streak.
juce::Image drawGlass()
{
    juce::Image picture(juce::Image::RGB, 1290, 990, true);
    juce::Graphics g(picture);
    g.fillAll(juce::Colours::black);
    drawGlow(g, 260.0f, 180.0f, 520.0f, juce::Colours::white, 0.10f);
    juce::Path streak;
    streak.addQuadrilateral(820, 0, 940, 0, 560, 990, 440, 990);
    juce::ColourGradient fade(juce::Colours::white.withAlpha(0.05f), 0, 0, juce::Colours::white.withAlpha(0.0f), 0, 990, false);
    g.setGradientFill(fade);
    g.fillPath(streak);
    return picture;
}

// The screen's area, 1290 × 990: white where the screen shows (a rounded rectangle), else black.
juce::Image drawMask()
{
    juce::Image picture(juce::Image::RGB, 1290, 990, true);
    juce::Graphics g(picture);
    g.fillAll(juce::Colours::black);
    g.setColour(juce::Colours::white);
    g.fillRoundedRectangle(6.0f, 6.0f, 1278.0f, 978.0f, 22.0f);
    return picture;
}

// The character slider's knob, 160 × 168: a ribbed metal block with its shadow below.
juce::Image drawSliderKnob()
{
    juce::Image picture(juce::Image::ARGB, 160, 168, true);
    juce::Graphics g(picture);
    for (int i = 0; i < 12; ++i)
    {
        g.setColour(juce::Colours::black.withAlpha(0.05f));
        g.fillRoundedRectangle(40.0f - i, 60.0f + i * 0.8f, 80.0f + 2 * i, 96.0f, 12.0f);
    }
    juce::ColourGradient body(juce::Colour(0xffd0d4d8), 0, 40, juce::Colour(0xff5a5e62), 0, 128, false);
    g.setGradientFill(body);
    g.fillRoundedRectangle(44.0f, 40.0f, 72.0f, 88.0f, 10.0f);
    for (float y = 52.0f; y < 120.0f; y += 8.0f)
    {
        g.setColour(juce::Colour(0x70000000));
        g.fillRect(50.0f, y, 60.0f, 2.0f);
        g.setColour(juce::Colour(0x40ffffff));
        g.fillRect(50.0f, y + 2.0f, 60.0f, 1.5f);
    }
    g.setColour(juce::Colour(0xffffb060));
    g.fillRect(78.0f, 44.0f, 4.0f, 80.0f);
    g.setColour(juce::Colour(0xa0000000));
    g.drawRoundedRectangle(44.0f, 40.0f, 72.0f, 88.0f, 10.0f, 2.0f);
    return picture;
}

// A follow button sprite of w × h face units whose face rectangle starts at (fx, fy): the cap
// pushed in by depth, its lamp lit when lit, dimmed for the power-off look.
juce::Image drawFollowSprite(float fx, float fy, float w, float h, float depth, bool lit, bool powerOn)
{
    juce::Image picture(juce::Image::ARGB, juce::roundToInt(w * kPx), juce::roundToInt(h * kPx), true);
    juce::Graphics g(picture);
    const float bx = (797.5f - fx) * kPx, by = (263.75f - fy + depth * 1.5f) * kPx;
    if (lit)
        drawGlow(g, bx + 20 * kPx, by + 19 * kPx, 27 * kPx, juce::Colour(0xff3cffb0), powerOn ? 0.45f : 0.2f);
    juce::ColourGradient cap(juce::Colour(0xff70767c).darker(depth * 0.4f), bx, by, juce::Colour(0xff2c3034), bx, by + 40 * kPx, false);
    g.setGradientFill(cap);
    g.fillRoundedRectangle(bx, by, 40 * kPx, 40 * kPx, 6 * kPx);
    g.setColour(lit ? (powerOn ? juce::Colour(0xff7dffd2) : juce::Colour(0xff3d8068)) : juce::Colour(0xff24463a));
    g.fillEllipse(bx + 16 * kPx, by + 14.25f * kPx, 8 * kPx, 8 * kPx);
    g.setColour(juce::Colour(0xa0000000));
    g.drawRoundedRectangle(bx, by, 40 * kPx, 40 * kPx, 6 * kPx, 0.8f * kPx);
    return picture;
}

// The burst light, 160 × 160: a green flash fading to nothing at its edge.
juce::Image drawBurst()
{
    juce::Image picture(juce::Image::ARGB, 160, 160, true);
    juce::Graphics g(picture);
    drawGlow(g, 80.0f, 80.0f, 80.0f, juce::Colour(0xff50ffc0), 0.85f);
    drawGlow(g, 80.0f, 80.0f, 26.0f, juce::Colours::white, 0.7f);
    return picture;
}

// The eq button held down (lamp on or off) and an empty target slot, for machines that show them.
juce::Image drawEqDown(bool on)
{
    juce::Image picture(juce::Image::ARGB, 108, 90, true);
    juce::Graphics g(picture);
    juce::ColourGradient cap(juce::Colour(0xff60666c), 0, 4, juce::Colour(0xff2a2e32), 0, 84, false);
    g.setGradientFill(cap);
    g.fillRoundedRectangle(14.0f, 8.0f, 80.0f, 74.0f, 10.0f);
    g.setColour(on ? juce::Colour(0xffffc060) : juce::Colour(0xff4a3a22));
    g.fillEllipse(46.0f, 34.0f, 16.0f, 16.0f);
    return picture;
}

juce::Image drawSlotEmpty()
{
    juce::Image picture(juce::Image::ARGB, 96, 96, true);
    juce::Graphics g(picture);
    g.setColour(juce::Colour(0xff0a0b0c));
    g.fillRoundedRectangle(8.0f, 8.0f, 80.0f, 80.0f, 12.0f);
    g.setColour(juce::Colour(0xff4a4e52));
    g.drawRoundedRectangle(8.0f, 8.0f, 80.0f, 80.0f, 12.0f, 2.0f);
    return picture;
}

// The 1x picture: each pixel the mean of a 2 × 2 block (the framework's rescale leaves the edge
// pixels of an RGB picture blended with uninitialised memory).
juce::Image halfSize(const juce::Image& picture)
{
    juce::Image half(juce::Image::RGB, picture.getWidth() / 2, picture.getHeight() / 2, true);
    for (int y = 0; y < half.getHeight(); ++y)
        for (int x = 0; x < half.getWidth(); ++x)
        {
            int r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                {
                    const juce::Colour c = picture.getPixelAt(2 * x + dx, 2 * y + dy);
                    r += c.getRed(), g += c.getGreen(), b += c.getBlue();
                }
            half.setPixelAt(x, y, juce::Colour(static_cast<juce::uint8>((r + 2) / 4), static_cast<juce::uint8>((g + 2) / 4),
                                               static_cast<juce::uint8>((b + 2) / 4)));
        }
    return half;
}

bool write(const juce::File& folder, const char* name, const juce::Image& picture)
{
    const juce::File file = folder.getChildFile(name);
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (!out.openedOk())
        return false;
    if (file.hasFileExtension("jpg"))
    {
        juce::JPEGImageFormat jpeg;
        jpeg.setQuality(0.9f);
        return jpeg.writeImageToStream(picture, out);
    }
    juce::PNGImageFormat png;
    return png.writeImageToStream(picture, out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: cinder-artgen OUTPUT_FOLDER (the project's resources/ folder)\n");
        return 2;
    }
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(juce::CharPointer_UTF8(argv[1])));
    if (!folder.createDirectory())
    {
        std::fprintf(stderr, "cinder-artgen: cannot make %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    struct Entry
    {
        const char* name;
        std::function<juce::Image()> draw;
    };
    const auto caseOn = drawCase(true, false), caseOff = drawCase(false, false);
    const auto faceOn = drawCase(true, true), faceOff = drawCase(false, true);
    const Entry entries[] {
        { "case_on_2x.jpg", [&] { return caseOn; } },
        { "case_off_2x.jpg", [&] { return caseOff; } },
        { "case_on_1x.jpg", [&] { return halfSize(caseOn); } },
        { "case_off_1x.jpg", [&] { return halfSize(caseOff); } },
        { "glass_2x.png", drawGlass },
        { "mask_2x.png", drawMask },
        { "slider_knob_2x.png", drawSliderKnob },
        { "slot_empty_2x.png", drawSlotEmpty },
        { "eq_down_on_2x.png", [] { return drawEqDown(true); } },
        { "eq_down_off_2x.png", [] { return drawEqDown(false); } },
        { "qk_case_on_2x.jpg", [&] { return faceOn; } },
        { "qk_case_on_1x.jpg", [&] { return halfSize(faceOn); } },
        { "qk_case_off_2x.jpg", [&] { return faceOff; } },
        { "qk_case_off_1x.jpg", [&] { return halfSize(faceOff); } },
        // The follow button's sprites, each at twice its face rectangle.
        { "qk_down_eq0_fol1_2x.png", [] { return drawFollowSprite(792, 253, 55, 74, 1.0f, true, true); } },
        { "qk_fol_down_off_2x.png", [] { return drawFollowSprite(795, 251, 68, 67, 1.0f, true, false); } },
        { "qk_fpress02_eq0_fol0_2x.png", [] { return drawFollowSprite(793, 253, 54, 45, 0.35f, false, true); } },
        { "qk_fpress02_eq0_fol1_2x.png", [] { return drawFollowSprite(792, 253, 55, 74, 0.35f, true, true); } },
        { "qk_fpress08_eq0_fol0_2x.png", [] { return drawFollowSprite(793, 253, 54, 45, 1.0f, false, true); } },
        { "qk_fpress08_eq0_fol1_2x.png", [] { return drawFollowSprite(792, 253, 55, 74, 1.0f, true, true); } },
        { "qk_fpress15_eq0_fol0_2x.png", [] { return drawFollowSprite(793, 253, 54, 45, 0.5f, false, true); } },
        { "qk_fpress15_eq0_fol1_2x.png", [] { return drawFollowSprite(792, 253, 55, 74, 0.5f, true, true); } },
        { "qk_burst_g_2x.png", drawBurst },
    };
    for (const Entry& e : entries)
        if (!write(folder, e.name, e.draw()))
        {
            std::fprintf(stderr, "cinder-artgen: cannot write %s\n", e.name);
            return 1;
        }
    return 0;
}
