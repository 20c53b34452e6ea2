// Saved state through the host: a change survives into a fresh instance with the same parameter
// values and state bytes; data that is not this plug-in's state is refused and changes nothing,
// also when it stands in a preset in place of the plug-in's own bytes.
#include "HostFixture.h"

namespace
{
// Normalised values in the order of the parameter list, so the results of two instances can be
// compared element by element.
std::vector<float> valuesOf (cinderhost::HostedPlugin& plugin)
{
    std::vector<float> values;
    for (auto* p : plugin.instance().getParameters())
        values.push_back (p->getValue());
    return values;
}

// Sets every parameter of the plug-in away from its default (the bypass among them), but the
// targets' shapes, which every state restores as bells, and the wrapper's program-change
// parameter, which is not the plug-in's.
void changeEveryParameter (cinderhost::HostedPlugin& plugin)
{
    for (auto* p : plugin.instance().getParameters())
    {
        const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
        // An ASSERT leaves only this helper; the calling test goes on with the failure recorded.
        ASSERT_NE (hosted, nullptr);
        if (p->getName (100).endsWith (" Shape") || p->getName (100) == "Program")
            continue;
        juce::String error;
        // Goes to the end of the range farther from the default: 0.3 becomes 1 and 0.5 becomes 0,
        // so the new value cannot equal the default.
        ASSERT_TRUE (plugin.setParameter (hosted->getParameterID(), p->getDefaultValue() < 0.5f ? 1.0f : 0.0f, error)) << error;
    }
}

// A VST3 preset's chunks ("Comp", the component state, holds the plug-in's own bytes followed by
// the wrapper's trailer; "Cont", the controller state), read from its chunk list and written
// back with new offsets.
struct Preset
{
    struct Chunk { juce::String id; juce::MemoryBlock data; };
    // The first 40 bytes, kept as they are. The list offset that follows them is left out, because
    // written() works it out anew.
    juce::MemoryBlock header;
    std::vector<Chunk> chunks;

    // Expects a well-formed preset: the offsets and sizes in it are used as they stand.
    explicit Preset (const juce::MemoryBlock& preset)
    {
        const auto* data = static_cast<const char*> (preset.getData());
        // Copies the bytes out, since a number may stand at an unaligned address, and reads them
        // as little-endian on any machine.
        const auto int64At = [data] (size_t at) { juce::int64 v; std::memcpy (&v, data + at, 8); return juce::ByteOrder::swapIfBigEndian (v); };
        const auto listOffset = (size_t) int64At (40);
        EXPECT_EQ (std::memcmp (data + listOffset, "List", 4), 0);
        header = juce::MemoryBlock (data, 40);
        juce::int32 count;
        std::memcpy (&count, data + listOffset + 4, 4);
        for (int i = 0; i < juce::ByteOrder::swapIfBigEndian (count); ++i)
        {
            // The list starts with 8 bytes of tag and count. Each entry then takes 20: a 4-byte
            // id, an 8-byte offset and an 8-byte size, so the second entry starts 28 bytes into
            // the list.
            const auto entry = listOffset + 8 + (size_t) i * 20;
            chunks.push_back ({ juce::String (data + entry, 4), juce::MemoryBlock (data + int64At (entry + 4), (size_t) int64At (entry + 12)) });
        }
    }

    // Returns a reference, so that withPluginBytes() can replace the chunk of its copy through it.
    juce::MemoryBlock& component()
    {
        for (auto& chunk : chunks)
            if (chunk.id == "Comp")
                return chunk.data;
        // The fatal macros return without a value and do not compile here, so the failure is
        // recorded and the first chunk stands in.
        ADD_FAILURE() << "no component chunk";
        return chunks.front().data;
    }

    /// The plug-in's own bytes: the wrapped text at the start of the component chunk.
    juce::MemoryBlock pluginBytes()
    {
        const auto* comp = static_cast<const char*> (component().getData());
        juce::uint32 length;
        std::memcpy (&length, comp + 4, 4);
        // 4 bytes of magic, 4 of length, the text and a closing zero: a text of 100 bytes makes
        // 109. What follows is the wrapper's trailer.
        return juce::MemoryBlock (comp, 9 + juce::ByteOrder::swapIfBigEndian (length));
    }

    /// The preset with `bytes` in place of the plug-in's own bytes.
    juce::MemoryBlock withPluginBytes (const juce::MemoryBlock& bytes)
    {
        const auto own = pluginBytes().getSize();
        auto& comp = component();
        juce::MemoryBlock replaced (bytes);
        // The trailer is cut off by the old length, not the new one, so it survives whole whatever
        // the size of `bytes`.
        replaced.append (static_cast<const char*> (comp.getData()) + own, comp.getSize() - own);
        // Works on a copy, so one Preset serves many replacements without carrying one into the
        // next.
        auto copy = *this;
        copy.component() = replaced;
        return copy.written();
    }

    juce::MemoryBlock written() const
    {
        juce::MemoryOutputStream out;
        out.write (header.getData(), header.getSize());
        // The first chunk starts after the 40 header bytes and the 8-byte list offset. Chunks of
        // 100 and 20 bytes then start at 48 and 148, and the list at 168.
        juce::int64 offset = 48;
        for (const auto& chunk : chunks)
            offset += (juce::int64) chunk.data.getSize();
        out.writeInt64 (offset);
        for (const auto& chunk : chunks)
            out.write (chunk.data.getData(), chunk.data.getSize());
        out.write ("List", 4);
        out.writeInt ((int) chunks.size());
        // Counts from the start again, in the order the chunks were written, so each entry points
        // at its own data.
        offset = 48;
        for (const auto& chunk : chunks)
        {
            out.write (chunk.id.toRawUTF8(), 4);
            out.writeInt64 (offset);
            out.writeInt64 ((juce::int64) chunk.data.getSize());
            offset += (juce::int64) chunk.data.getSize();
        }
        return out.getMemoryBlock();
    }
};

// Builds the layout that pluginBytes() measures. The length counts UTF-8 bytes, not characters,
// and leaves out the closing zero.
juce::MemoryBlock wrapped (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

TEST (HostState, RestoresIntoAFreshInstance)
{
    auto first = hosttest::loadBundle();
    ASSERT_NE (first, nullptr);
    juce::String error;
    ASSERT_TRUE (first->prepare (48000.0, 512, 2, error)) << error;
    const auto defaults = valuesOf (*first);
    // Adding or removing a parameter changes this count.
    ASSERT_EQ (defaults.size(), 68u) << "ours and the wrapper's program";
    changeEveryParameter (*first);
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    // A VST3 host passes parameter changes to the processor with a process call, so a silent block
    // runs before values and state are taken.
    first->processBlock (block);
    const auto changed = valuesOf (*first);
    EXPECT_NE (changed, defaults);
    const auto state = first->saveState();
    ASSERT_FALSE (state.isEmpty());

    auto second = hosttest::loadBundle();
    ASSERT_NE (second, nullptr);
    ASSERT_TRUE (second->prepare (48000.0, 512, 2, error)) << error;
    // The new instance starts at its defaults, so the changed values below can only come from the
    // loaded state.
    EXPECT_EQ (valuesOf (*second), defaults);
    ASSERT_TRUE (second->loadState (state, error)) << error;
    EXPECT_EQ (valuesOf (*second), changed);
    // Saving again must give identical bytes: nothing is lost or reordered on the way through.
    EXPECT_EQ (second->saveState(), state);
    EXPECT_TRUE (second->findParameter ("bypass")->getValue() > 0.5f);

    // Through files, as the tool does it.
    juce::TemporaryFile file (".vstpreset");
    ASSERT_TRUE (first->saveStateToFile (file.getFile(), error)) << error;
    // This instance is not prepared before loading: a state must also restore ahead of prepare().
    auto third = hosttest::loadBundle();
    ASSERT_NE (third, nullptr);
    ASSERT_TRUE (third->loadStateFromFile (file.getFile(), error)) << error;
    EXPECT_EQ (valuesOf (*third), changed);
}

TEST (HostState, RefusesWhatIsNotItsState)
{
    auto plugin = hosttest::loadBundle();
    ASSERT_NE (plugin, nullptr);
    const auto good = plugin->saveState();
    // Ensures that the header and list offset are there, so the edits below stay inside the data.
    ASSERT_GT (good.getSize(), 48u);

    auto truncated = good;
    // The chunk list stands at the end of a preset, so the half that is kept has an offset
    // pointing past its end.
    truncated.setSize (good.getSize() / 2);
    // A preset of another plug-in: the class id after the header differs.
    auto foreign = good;
    // A single flipped bit leaves size, offsets and chunks right, so only the id can cause the
    // refusal.
    static_cast<char*> (foreign.getData())[8] ^= 0x01;
    juce::MemoryBlock garbage ("not a preset at all", 19);
    const juce::MemoryBlock empty;

    // Holds references, so the blocks above must outlive the table.
    struct Case { const char* what; const juce::MemoryBlock& data; };
    const Case cases[] = { { "truncated", truncated }, { "another plug-in's", foreign }, { "garbage", garbage }, { "empty", empty } };

    // Moved off the defaults first; otherwise a refused load that reset the parameters would go
    // unnoticed.
    changeEveryParameter (*plugin);
    const auto before = valuesOf (*plugin);
    for (const auto& c : cases)
    {
        // A new string for each case, so a message left from the previous one cannot satisfy the
        // check.
        juce::String error;
        EXPECT_FALSE (plugin->loadState (c.data, error)) << c.what;
        EXPECT_FALSE (error.isEmpty()) << c.what;
        EXPECT_EQ (valuesOf (*plugin), before) << c.what << " state changed the parameters";
    }

    juce::String error;
    EXPECT_FALSE (plugin->loadStateFromFile (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no-such-state.vstpreset"), error));
    EXPECT_TRUE (error.contains ("no such state file"));
}

TEST (HostState, HostileStatesInAPresetChangeNothing)
{
    auto plugin = hosttest::loadBundle();
    ASSERT_NE (plugin, nullptr);
    juce::String error;
    ASSERT_TRUE (plugin->prepare (48000.0, 512, 2, error)) << error;
    changeEveryParameter (*plugin);
    const auto good = plugin->saveState();
    const auto before = valuesOf (*plugin);

    // The surgery gives the preset back unchanged, and bytes put in its place reach the plug-in.
    Preset preset (good);
    const auto own = preset.pluginBytes();
    // Equal bytes mean that the chunks lie in list order without gaps, with the list last, as
    // written() lays them out. The cases below compare against `good` and rest on this.
    ASSERT_EQ (preset.withPluginBytes (own), good);
    {
        auto other = hosttest::loadBundle();
        // Skips the 8 bytes of magic and length and drops the closing zero, 9 bytes in all.
        const auto text = juce::String::fromUTF8 (static_cast<const char*> (own.getData()) + 8, (int) own.getSize() - 9);
        // Cuts out the whole drive element, whatever its value, so it can be replaced as one
        // string.
        const auto drive = text.fromFirstOccurrenceOf ("<PARAM id=\"drive\" value=\"", true, false).upToFirstOccurrenceOf ("/>", true, false);
        ASSERT_TRUE (drive.isNotEmpty());
        // Shows that replaced bytes are really read. If they were ignored, every hostile case
        // below would pass without testing anything.
        ASSERT_TRUE (other->loadState (preset.withPluginBytes (wrapped (text.replace (drive, "<PARAM id=\"drive\" value=\"-6.0\"/>"))), error)) << error;
        // -6 lies 24 above the bottom of a range 78 wide, about 0.308. Neither a reset to an end
        // of the range nor an ignored edit would give that.
        EXPECT_NEAR (other->findParameter ("drive")->getValue(), 24.0f / 78.0f, 1.0e-6f);
    }

    // Each entity from b to j holds ten of the one before, so expanding j would give 10^9 copies
    // of "lol", some 3 GB of text.
    juce::String bomb = "<!DOCTYPE RavelStrike [<!ENTITY a \"lol\">";
    for (int i = 1; i < 10; ++i)
        bomb << "<!ENTITY " << juce::String::charToString ((juce::juce_wchar) ('a' + i)) << " \""
             << juce::String::repeatedString ("&" + juce::String::charToString ((juce::juce_wchar) ('a' + i - 1)) + ";", 10) << "\">";
    bomb << "]><RavelStrike mission=\"&j;\"/>";
    juce::String deep = "<RavelStrike>";
    // The elements are never closed; a parser that recurses for each level could run out of stack.
    for (int i = 0; i < 100000; ++i)
        deep << "<a>";
    auto cut = wrapped ("<RavelStrike><PARAM id=\"drive\" value=\"40\"/></RavelStrike>");
    // Takes the closing zero and the last 19 characters, so the text stops just after value="
    // while the length field still gives the full size.
    cut.setSize (cut.getSize() - 20);

    // Owns its bytes, since most entries are built from temporaries.
    struct Case { const char* what; juce::MemoryBlock bytes; };
    // The first entry gives its size because its text contains zero bytes, at which a plain C
    // string would end.
    const Case cases[] = {
        { "wrong magic", juce::MemoryBlock ("VC3!\x10\0\0\0<RavelStrike/>...", 26) },
        { "entity bomb", wrapped (bomb) },
        { "nesting 100 000 deep", wrapped (deep) },
        { "a cut text", cut },
        { "another root", wrapped ("<Other><PARAM id=\"drive\" value=\"40\"/></Other>") },
    };
    for (const auto& c : cases)
    {
        // The preset around the bytes is well formed, so the load itself succeeds, unlike those in
        // the test before; what must hold is that the plug-in keeps its values.
        ASSERT_TRUE (plugin->loadState (preset.withPluginBytes (c.bytes), error)) << c.what << ": " << error;
        EXPECT_EQ (valuesOf (*plugin), before) << c.what;
        // The saved bytes also cover what the parameter values do not show.
        EXPECT_EQ (plugin->saveState(), good) << c.what;
    }
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    // A change still waiting for the audio side would come through with this call, so the values
    // are compared once more after it.
    plugin->processBlock (block);
    EXPECT_EQ (valuesOf (*plugin), before) << "still working";
}
} // namespace
