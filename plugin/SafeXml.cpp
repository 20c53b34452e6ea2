// The outside-XML check: one pass over the bytes that validates UTF-8, refuses declarations and
// counts element depth the way the framework's parser opens and closes elements.
#include "SafeXml.h"

#include <cstring>

namespace ravelstrike {

namespace {

/// Length of the UTF-8 sequence starting at `s[i]`, or 0 when it is not a valid, shortest-form
/// sequence of a code point up to U+10FFFF outside the surrogates, or runs past `n`.
std::size_t utf8SequenceLength (const unsigned char* s, std::size_t i, std::size_t n) noexcept
{
    const unsigned c = s[i];
    if (c < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xbf; // allowed range of the second byte
    if (c >= 0xc2 && c <= 0xdf)
        length = 2;
    else if (c >= 0xe0 && c <= 0xef)
    {
        length = 3;
        if (c == 0xe0)
            low = 0xa0;  // no overlong forms
        else if (c == 0xed)
            high = 0x9f; // no surrogates
    }
    else if (c >= 0xf0 && c <= 0xf4)
    {
        length = 4;
        if (c == 0xf0)
            low = 0x90;
        else if (c == 0xf4)
            high = 0x8f; // nothing above U+10FFFF
    }
    else
        return 0;

    if (n - i < length)
        return 0;
    if (s[i + 1] < low || s[i + 1] > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((s[i + k] & 0xc0) != 0x80)
            return 0;
    return length;
}

bool startsWith (const char* text, std::size_t bytes, std::size_t at, const char* prefix) noexcept
{
    const std::size_t length = std::strlen (prefix);
    return bytes - at >= length && std::memcmp (text + at, prefix, length) == 0;
}

/// Position just after the first `terminator` at or after `from`, or `npos` when there is none.
std::size_t after (const char* text, std::size_t bytes, std::size_t from, const char* terminator) noexcept
{
    const std::size_t length = std::strlen (terminator);
    for (std::size_t i = from; i + length <= bytes; ++i)
        if (std::memcmp (text + i, terminator, length) == 0)
            return i + length;
    return std::string::npos;
}

} // namespace

bool isSafeOutsideXml (const char* text, std::size_t bytes) noexcept
{
    if (text == nullptr || bytes > OutsideXmlLimits::maxBytes)
        return false;

    const auto* u = reinterpret_cast<const unsigned char*> (text);
    for (std::size_t i = 0; i < bytes;)
    {
        if (u[i] == 0)
            return false;
        const std::size_t length = utf8SequenceLength (u, i, bytes);
        if (length == 0)
            return false;
        i += length;
    }

    // Every construct the parser skips whole is skipped whole here, so that nothing inside a
    // comment, section or quoted value counts as a tag; anything left unclosed is refused.
    int depth = 0;
    std::size_t i = 0;
    while (i < bytes)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }
        std::size_t next = std::string::npos;
        if (startsWith (text, bytes, i, "<!--"))
            next = after (text, bytes, i + 4, "-->");
        else if (startsWith (text, bytes, i, "<![CDATA["))
            next = after (text, bytes, i + 9, "]]>");
        else if (startsWith (text, bytes, i, "<!"))
            return false; // DOCTYPE, ENTITY and every other declaration
        else if (startsWith (text, bytes, i, "<?"))
            next = after (text, bytes, i + 2, "?>");
        else if (startsWith (text, bytes, i, "</"))
        {
            if (--depth < 0)
                return false;
            next = after (text, bytes, i + 2, ">");
        }
        else
        {
            if (++depth > OutsideXmlLimits::maxDepth)
                return false;
            for (std::size_t j = i + 1; j < bytes && next == std::string::npos; ++j)
            {
                const char c = text[j];
                if (c == '"' || c == '\'')
                {
                    const char quote[2] = { c, 0 };
                    const std::size_t end = after (text, bytes, j + 1, quote);
                    if (end == std::string::npos)
                        return false;
                    j = end - 1;
                }
                else if (c == '>')
                {
                    if (text[j - 1] == '/')
                        --depth; // an empty element closes itself
                    next = j + 1;
                }
            }
        }
        if (next == std::string::npos)
            return false;
        i = next;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> parseOutsideXml (const char* text, std::size_t bytes)
{
    if (!isSafeOutsideXml (text, bytes))
        return nullptr;
    // From a string, the parser has no input source: a SYSTEM path could not be opened even if
    // a declaration got this far.
    return juce::parseXML (juce::String::fromUTF8 (text, static_cast<int> (bytes)));
}

std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::String& text)
{
    const char* utf8 = text.toRawUTF8();
    return parseOutsideXml (utf8, std::strlen (utf8));
}

std::unique_ptr<juce::XmlElement> readOutsideXmlFile (const juce::File& file)
{
    const auto size = file.getSize();
    if (!file.existsAsFile() || size < 0 || static_cast<std::size_t> (size) > OutsideXmlLimits::maxBytes)
        return nullptr;
    juce::MemoryBlock data;
    if (!file.loadFileAsData (data) || data.getSize() > OutsideXmlLimits::maxBytes)
        return nullptr;
    const auto* text = static_cast<const char*> (data.getData());
    std::size_t bytes = data.getSize();
    if (bytes >= 3 && std::memcmp (text, "\xEF\xBB\xBF", 3) == 0)
    {
        text += 3;
        bytes -= 3;
    }
    return parseOutsideXml (text, bytes);
}

} // namespace ravelstrike
