// cinder-crtpreview: renders the test raster (text, shapes, a gradient) through the CRT renderer
// in every colour scheme, plain and behind synthetic case, glass and mask pictures, or (--screen)
// the screen component itself with this machine's chrome over that raster, and writes one PNG
// file per scheme, size and kind into the folder given. Errors go to stderr with a non-zero exit.
#include "ScreenPreview.h"
#include "TestPictures.h"
#include "screen/CrtRenderer.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
const char* const usage =
    "usage: cinder-crtpreview OUT_DIR [--screen] [--scheme N] [--size WxH]...\n"
    "Writes SCHEME_WxH_framed.png (behind synthetic case, glass and mask pictures, with the\n"
    "screen's dot pitch and curvature) and SCHEME_WxH_plain.png (the zoomed screen: no pictures,\n"
    "no curvature) for every scheme (or scheme N, 0..11) and size (default 646x496 and 400x300).\n"
    "With --screen, writes SCHEME_WxH_screen.png instead: the screen component of that size as\n"
    "the editor paints it, this machine's header, status line and footer over the test raster.\n";

// Prints the message to stderr and hands the code back, so a caller can report and leave in one
// return statement. Code 2 marks a bad command line; the default 1 marks a folder or picture that
// could not be made.
int fail (const juce::String& message, int code = 1)
{
    std::fprintf (stderr, "cinder-crtpreview: %s\n", message.toRawUTF8());
    return code;
}

struct Size
{
    int w, h;
};

// Splits the text at its first x, in either case, so "646x496" gives 646 and 496. size is written
// before the range check, so use it only when the result is true.
bool parseSize (const juce::String& text, Size& size)
{
    const auto w = text.upToFirstOccurrenceOf ("x", false, true), h = text.fromFirstOccurrenceOf ("x", false, true);
    // containsOnly is true for an empty string, so both halves need the isEmpty test as well:
    // "646" without an x leaves h empty. The digits rule also refuses signs and a second x, and
    // five digits keep getIntValue within an int.
    if (! w.containsOnly ("0123456789") || ! h.containsOnly ("0123456789") || w.isEmpty() || h.isEmpty()
        || w.length() > 5 || h.length() > 5)
        return false;
    size = { w.getIntValue(), h.getIntValue() };
    return size.w >= 8 && size.h >= 8 && size.w <= 8192 && size.h <= 8192;
}

// "Harbor Blue" → "harbor-blue".
juce::String fileNameOf (const vantle::ScreenScheme& scheme)
{
    return juce::String (scheme.name).toLowerCase().replaceCharacter (' ', '-');
}

// Replaces any earlier file of that name. error is written only when the result is false.
bool writePng (const juce::File& file, const juce::Image& image, juce::String& error)
{
    // FileOutputStream opens an existing file at its end, so without the delete a second run would
    // append the new picture to the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
    {
        error = "cannot write " + file.getFullPathName() + ": " + out.getStatus().getErrorMessage();
        return false;
    }
    juce::PNGImageFormat png;
    // The stream buffers its writes, so a full disk may show only at the flush. The comma operator
    // flushes first and reads the status afterwards, and it runs only if the encoder succeeded.
    if (! png.writeImageToStream (image, out) || (out.flush(), out.getStatus().failed()))
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    return true;
}
// folder/SCHEME_WxH_KIND.png.
bool writePicture (const juce::File& folder, const vantle::ScreenScheme& scheme, Size size, const char* kind,
                   const juce::Image& image, juce::String& error)
{
    const auto name = fileNameOf (scheme) + "_" + juce::String (size.w) + "x" + juce::String (size.h) + "_" + kind + ".png";
    return writePng (folder.getChildFile (name), image, error);
}

// The screen component of each size, framed, one frame of each scheme, as its paint draws it.
int writeScreens (const juce::File& folder, const std::vector<int>& schemes, const std::vector<Size>& sizes)
{
    // Components and snapshots need JUCE's message system. Declared first, this object is
    // destroyed last, after the screens that rely on it.
    const juce::ScopedJuceInitialiser_GUI gui;
    crtpreview::PreviewOwner owner;
    // Declared outside the loop because each screen is given this object's address.
    crtpreview::PreviewField field;
    int written = 0;
    for (const Size& size : sizes)
    {
        auto screen = std::make_unique<vantle::MachineScreen> (owner);
        screen->raster.fieldScene = &field;
        screen->setSize (size.w, size.h);
        screen->rebuildImages (1.0f);
        for (const int index : schemes)
        {
            screen->renderFrame (crtpreview::previewState (index));
            // Scale 1 gives one pixel per component unit, so the picture has exactly the size
            // written in its name.
            const auto image = screen->createComponentSnapshot (screen->getLocalBounds(), true, 1.0f);
            juce::String error;
            // The first failed write ends the run; pictures already written stay in the folder.
            if (! writePicture (folder, vantle::screenScheme (index), size, "screen", image, error))
                return fail (error);
            ++written;
        }
    }
    std::printf ("wrote %d pictures into %s\n", written, folder.getFullPathName().toRawUTF8());
    return 0;
}
} // namespace

// Reads the options, fills in defaults and makes the folder, then takes one of two paths:
// writeScreens for the component, or the loop at the end, which drives the renderer directly. The
// first argument is taken as the folder whatever it looks like, so options start at argv[2].
int main (int argc, char** argv)
{
    if (argc < 2)
        return fail (juce::String ("no output folder\n") + usage, 2);
    std::vector<int> schemes;
    std::vector<Size> sizes;
    bool component = false;
    for (int i = 2; i < argc; ++i)
    {
        const juce::String arg (juce::CharPointer_UTF8 (argv[i]));
        if (arg == "--screen")
        {
            component = true;
            continue;
        }
        // Both remaining options need a value. Refusing one that stands last keeps the ++i below
        // within argv.
        if (i + 1 >= argc || (arg != "--scheme" && arg != "--size"))
            return fail ("unknown argument " + arg + "\n" + usage, 2);
        const juce::String value (juce::CharPointer_UTF8 (argv[++i]));
        if (arg == "--scheme")
        {
            // The digits rule already refuses "-1", so only the upper bound is left to test.
            if (! value.containsOnly ("0123456789") || value.isEmpty() || value.getIntValue() >= vantle::kScreenSchemeCount)
                return fail ("--scheme takes 0 to 11, not " + value, 2);
            // Repeated options add up in the order given. A duplicate is kept and simply writes
            // the same file again.
            schemes.push_back (value.getIntValue());
        }
        else
        {
            Size size {};
            if (! parseSize (value, size))
                return fail ("--size takes WxH from 8x8 to 8192x8192, not " + value, 2);
            sizes.push_back (size);
        }
    }
    if (schemes.empty())
        for (int s = 0; s < vantle::kScreenSchemeCount; ++s)
            schemes.push_back (s);
    // The defaults stand in for a missing option and are not added to given ones: --size 800x600
    // alone yields that one size.
    if (sizes.empty())
        sizes = { { 646, 496 }, { 400, 300 } };

    // getChildFile resolves a relative path against the working directory and takes an absolute
    // path as it is.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (juce::CharPointer_UTF8 (argv[1])));
    if (const auto made = folder.createDirectory(); made.failed())
        return fail ("cannot make the folder " + folder.getFullPathName() + ": " + made.getErrorMessage());

    if (component)
        return writeScreens (folder, schemes, sizes);

    auto renderer = std::make_unique<vantle::CrtRenderer>();
    auto raster = std::make_unique<vantle::ScreenRaster>();
    int written = 0;
    // The bezel is prepared once per size and kind, then shared by the schemes. At 646x496 the
    // framed pitch is 646 * 2.4 / 645, about 2.40, with curvature 0.06; the plain pitch is the
    // smaller of 496 / 190 = 2.61 and 646 / 264 = 2.45. At 400 wide the framed picture falls below
    // 450 and is flat.
    for (const Size& size : sizes)
        for (const bool framed : { true, false })
        {
            // As the screen prepares its pictures: the framed screen's pitch and curvature follow
            // its width; the zoomed one fits the grid into the picture.
            if (framed)
                vantle::renderBezel (*renderer, size.w, size.h, size.w * 2.4 / 645.0, size.w < 450 ? 0.0 : 0.06,
                                     crtpreview::casePicture (size.w, size.h), crtpreview::glassPicture (size.w, size.h),
                                     crtpreview::maskPicture (size.w, size.h));
            else
                vantle::renderBezel (*renderer, size.w, size.h, std::min (size.h / 190.0, size.w / 264.0), 0.0, {}, {}, {});
            for (const int index : schemes)
            {
                const vantle::ScreenScheme& scheme = vantle::screenScheme (index);
                // Redrawn for each scheme because the dots carry the scheme's colours. Levels and
                // colours are reset first, so nothing of the previous scheme remains.
                crtpreview::drawTestRaster (*raster, scheme);
                juce::Image image (juce::Image::ARGB, size.w, size.h, true);
                {
                    // The inner block ends this pixel access before the image is read for the PNG.
                    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
                    renderer->backgroundWritten = false; // a fresh picture each time,
                    renderer->pictureHoldsLastFrame = false; // holding no earlier frame
                    // lineStride counts bytes, while the destination is addressed in 32-bit
                    // pixels, hence the division by 4: an unpadded row of 646 pixels has 2584
                    // bytes and gives 646.
                    vantle::renderCrtImage (*renderer, *raster, scheme, reinterpret_cast<std::uint32_t*> (data.data),
                                            data.lineStride / 4);
                }
                juce::String error;
                if (! writePicture (folder, scheme, size, framed ? "framed" : "plain", image, error))
                    return fail (error);
                ++written;
            }
        }
    std::printf ("wrote %d pictures into %s\n", written, folder.getFullPathName().toRawUTF8());
    return 0;
}
