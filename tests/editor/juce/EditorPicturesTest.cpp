// The embedded pictures and the popup look: every resource decodes at its size, lookups by name
// (unknown, null, empty, too short), the picture cache looking a name up once, the popup font and
// the colours from the screen schemes.
#include "support/EditorRig.h"

#include "editor/juce/EmbeddedPictures.h"
#include "screen/ScreenScheme.h"

#include <gtest/gtest.h>

#include <cstring>

using editortest::EditorRig;

// Follows the embedded pictures from lookup to use and then checks the popup colours.
// findEmbeddedResource turns a name into bytes and a size, decodeEmbeddedPicture turns those into
// an image that is invalid when the data is unusable, and the editor's getImage adds a cache on
// top. The last test compares the popup look on its own with the one the editor recolours through
// applyScreenScheme.
TEST(EmbeddedPictures, EveryResourceDecodesAtItsSize)
{
    struct Case
    {
        const char* name;
        int w, h;
    };
    const Case cases[] {
        { "case_on_2x_jpg", 1800, 1200 },   { "case_off_2x_jpg", 1800, 1200 }, { "case_on_1x_jpg", 900, 600 },
        { "case_off_1x_jpg", 900, 600 },    { "glass_2x_png", 1290, 990 },     { "mask_2x_png", 1290, 990 },
        { "slider_knob_2x_png", 160, 168 }, { "slot_empty_2x_png", 96, 96 },   { "eq_down_on_2x_png", 108, 90 },
        { "eq_down_off_2x_png", 108, 90 },  { "qk_case_on_2x_jpg", 1800, 1200 }, { "qk_case_on_1x_jpg", 900, 600 },
        { "qk_case_off_2x_jpg", 1800, 1200 }, { "qk_case_off_1x_jpg", 900, 600 },
        // The follow button's sprites at twice their face rectangles.
        { "qk_down_eq0_fol1_2x_png", 110, 148 }, { "qk_fol_down_off_2x_png", 136, 134 },
        { "qk_fpress02_eq0_fol0_2x_png", 108, 90 }, { "qk_fpress02_eq0_fol1_2x_png", 110, 148 },
        { "qk_fpress08_eq0_fol0_2x_png", 108, 90 }, { "qk_fpress08_eq0_fol1_2x_png", 110, 148 },
        { "qk_fpress15_eq0_fol0_2x_png", 108, 90 }, { "qk_fpress15_eq0_fol1_2x_png", 110, 148 },
        { "qk_burst_g_2x_png", 160, 160 },
    };
    for (const Case& c : cases)
    {
        const juce::Image picture = vantle::decodeEmbeddedPicture(vantle::findEmbeddedResource(c.name));
        // The name in the message tells which row failed, since the first undecodable picture ends
        // the test.
        ASSERT_TRUE(picture.isValid()) << c.name;
        EXPECT_EQ(picture.getWidth(), c.w) << c.name;
        EXPECT_EQ(picture.getHeight(), c.h) << c.name;
    }

    // The mask is white where the screen shows and black around it.
    const juce::Image mask = vantle::decodeEmbeddedPicture(vantle::findEmbeddedResource("mask_2x_png"));
    // 645, 495 is the middle of the 1290 by 990 mask; 1, 1 lies in its corner.
    EXPECT_EQ(mask.getPixelAt(645, 495).getRed(), 255);
    EXPECT_EQ(mask.getPixelAt(1, 1).getRed(), 0);
}

TEST(EmbeddedPictures, LookupsOfMissingEmptyAndShortResources)
{
    EXPECT_EQ(vantle::findEmbeddedResource(nullptr).data, nullptr);
    EXPECT_EQ(vantle::findEmbeddedResource("").size, 0);
    // One character too few here and one too many below: a name has to match in full, a shared
    // beginning is not enough.
    EXPECT_EQ(vantle::findEmbeddedResource("mask_2x_pn").data, nullptr);
    EXPECT_EQ(vantle::findEmbeddedResource("mask_2x_png.").data, nullptr);
    const vantle::EmbeddedResource mask = vantle::findEmbeddedResource("mask_2x_png");
    ASSERT_NE(mask.data, nullptr);
    // The embedded bytes are the PNG file as it stands, starting with its signature. The hex
    // escape ends after 89 because P is not a hex digit.
    EXPECT_EQ(std::memcmp(mask.data, "\x89PNG", 4), 0);
    EXPECT_FALSE(vantle::decodeEmbeddedPicture({ mask.data, 4 }).isValid()) << "shorter than 5 bytes";
    // 20 is the length of the text without its terminator.
    EXPECT_FALSE(vantle::decodeEmbeddedPicture({ "not a picture at all", 20 }).isValid());
    EXPECT_FALSE(vantle::decodeEmbeddedPicture({ mask.data, 64 }).isValid()) << "a cut PNG";
    // A single missing byte already cuts into the chunk that closes a PNG, so an incomplete file
    // is refused even when its picture data is whole.
    EXPECT_FALSE(vantle::decodeEmbeddedPicture({ mask.data, mask.size - 1 }).isValid()) << "a PNG without its end";
    // The embedded bytes are const, so the damage is done to a copy.
    juce::MemoryBlock damaged(mask.data, static_cast<size_t>(mask.size));
    // XOR with a nonzero value changes the byte whatever it was, and the size stays right, so only
    // a check of the contents can notice it.
    static_cast<char*>(damaged.getData())[mask.size / 2] ^= 0x55;
    EXPECT_FALSE(vantle::decodeEmbeddedPicture({ static_cast<const char*>(damaged.getData()), mask.size }).isValid()) << "a damaged PNG";
    const vantle::EmbeddedResource jpeg = vantle::findEmbeddedResource("case_on_1x_jpg");
    EXPECT_FALSE(vantle::decodeEmbeddedPicture({ jpeg.data, 200 }).isValid()) << "a cut JPEG";
}

TEST(EditorPictures, GetImageCachesEveryNameOnceFoundOrNot)
{
    EditorRig rig;
    vantle::MachineEditor& e = rig.editor();
    // Opening the editor may already have loaded pictures, so the counts below are relative to
    // this one.
    const int loads = e.imageLoads;
    EXPECT_EQ(e.getImage("no_such_picture_png"), nullptr);
    EXPECT_EQ(e.getImage("no_such_picture_png"), nullptr);
    // Two requests, one load: a name that was not found is remembered too, and is not searched for
    // again.
    EXPECT_EQ(e.imageLoads, loads + 1);
    EXPECT_EQ(e.getImage(nullptr), nullptr);
    // A null name returns before the load counter is touched.
    EXPECT_EQ(e.imageLoads, loads + 1);
    const juce::Image* burst = e.getImage("qk_burst_g_2x_png");
    ASSERT_NE(burst, nullptr);
    // The same pointer comes back, so the cached image has not moved or been decoded again.
    EXPECT_EQ(e.getImage("qk_burst_g_2x_png"), burst);
    // One load for the unknown name and one for the burst picture.
    EXPECT_EQ(e.imageLoads, loads + 2);
    // The screen's pictures are the prepared case, the glass and the mask.
    const vantle::ScreenPictures p = e.screenPictures();
    EXPECT_EQ(p.caseOn.getWidth(), 1800);
    EXPECT_EQ(p.glass.getWidth(), 1290);
    EXPECT_EQ(p.mask.getHeight(), 990);
}

TEST(PhosphorLook, StartsGreenAndTakesTheScreenSchemesColours)
{
    using juce::PopupMenu;
    vantle::PhosphorLnf lnf;
    // A look made on its own has these green colours before any scheme is applied.
    EXPECT_EQ(lnf.findColour(PopupMenu::backgroundColourId).getARGB(), 0xff07110eu);
    EXPECT_EQ(lnf.findColour(PopupMenu::textColourId).getARGB(), 0xff5cf0c8u);
    EXPECT_EQ(lnf.findColour(PopupMenu::headerTextColourId).getARGB(), 0xff2f9e83u);
    EXPECT_EQ(lnf.findColour(PopupMenu::highlightedBackgroundColourId).getARGB(), 0xff1d6b58u);
    EXPECT_EQ(lnf.findColour(PopupMenu::highlightedTextColourId).getARGB(), 0xffe8fff8u);
    const juce::Font font = lnf.getPopupMenuFont();
    EXPECT_EQ(font.getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
    EXPECT_FLOAT_EQ(font.getHeight(), 14.0f);
    EXPECT_TRUE(font.isBold());

    EditorRig rig;
    vantle::MachineEditor& e = rig.editor();
    // A reference to the editor's own look: applyScreenScheme recolours this object in place, so
    // the checks after each change read the new colours through it.
    const vantle::PhosphorLnf& menus = *e.phosphorLnf;
    EXPECT_EQ(e.schemeIndex, 0);
    EXPECT_EQ(menus.findColour(PopupMenu::backgroundColourId).getARGB(), 0xff140c03u) << "Amber";
    EXPECT_EQ(menus.findColour(PopupMenu::textColourId).getARGB(), 0xffffa324u);
    EXPECT_EQ(menus.findColour(PopupMenu::highlightedBackgroundColourId).getARGB(), 0xffeb9621u);
    // The same value as the background: a highlighted row swaps dark and bright.
    EXPECT_EQ(menus.findColour(PopupMenu::highlightedTextColourId).getARGB(), 0xff140c03u);
    int harbor = -1;
    // Searched by name, so the test does not depend on the scheme's place in the list.
    for (int i = 0; i < vantle::kScreenSchemeCount; ++i)
        if (juce::String(vantle::screenScheme(i).name).equalsIgnoreCase("Harbor Blue"))
            harbor = i;
    ASSERT_GE(harbor, 0);
    e.schemeIndex = harbor;
    // Setting schemeIndex only chooses the scheme; this call carries its colours over to the popup
    // look.
    e.applyScreenScheme();
    EXPECT_EQ(menus.findColour(PopupMenu::backgroundColourId).getARGB(), 0xff060b13u);
    EXPECT_EQ(menus.findColour(PopupMenu::textColourId).getARGB(), 0xff5aa8ffu);
    e.schemeIndex = 12; // beyond the list: the first scheme
    e.applyScreenScheme();
    // The text was blue just before, so amber here shows that the first scheme was really applied
    // and not that old colours were left standing.
    EXPECT_EQ(menus.findColour(PopupMenu::textColourId).getARGB(), 0xffffa324u);
}
