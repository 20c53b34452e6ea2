// The outside-XML check: one pass over the bytes that validates UTF-8 and then reads the text
// construct by construct as the framework's parser does, refusing declarations, deep nesting,
// crowded elements and every form the parser would read only after an error.
#include "SafeXml.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unordered_set>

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

bool isBlank (char c) noexcept
{
    return c == ' ' || (c >= 9 && c <= 13);
}

/// A character of an element or attribute name (the parser's set, ASCII only).
bool isNameChar (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
           || c == ':' || c == '.';
}

bool isHexDigit (char c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/// Position just after the reference starting with the '&' at `i` ("&name;", "&#digits;" or
/// "&#xhex;", short enough for the parser to read whole), or `npos`. The parser takes everything
/// from an '&' to the next ';' anywhere in the text as one name, or stops reading a value at an
/// '&' with no ';' after it: either would make it read quotes and tags otherwise than here.
std::size_t afterReference (const char* text, std::size_t bytes, std::size_t i) noexcept
{
    std::size_t j = i + 1;
    if (j < bytes && text[j] == '#')
    {
        // A character number becomes the character itself: it must be one UTF-8 can hold.
        ++j;
        const bool hex = j < bytes && (text[j] == 'x' || text[j] == 'X');
        j += hex ? 1 : 0;
        const std::size_t first = j;
        std::uint64_t code = 0;
        while (j < bytes && j - first < (hex ? 8u : 12u) && (hex ? isHexDigit (text[j]) : (text[j] >= '0' && text[j] <= '9')))
        {
            const char c = text[j++];
            const unsigned digit = c <= '9' ? unsigned (c - '0') : unsigned ((c | 0x20) - 'a' + 10);
            code = code * (hex ? 16u : 10u) + digit;
        }
        if (j == first || j >= bytes || text[j] != ';' || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return std::string::npos;
        return j + 1;
    }
    const std::size_t first = j;
    while (j < bytes && j - first < 32 && ((text[j] >= 'a' && text[j] <= 'z') || (text[j] >= 'A' && text[j] <= 'Z') || (text[j] >= '0' && text[j] <= '9')))
        ++j;
    if (j == first || j >= bytes || text[j] != ';')
        return std::string::npos;
    return j + 1;
}

/// Position just after the tag that starts with the '<' at `i`, in the form the parser reads
/// without an error (from which it would go on reading in another way): a name right after the '<',
/// attributes as name = quoted value (with well-formed references), blanks between, then ">" or
/// "/>". `npos` for anything else or more than `maxAttributes` attributes; `closes` tells "/>".
std::size_t afterTag (const char* text, std::size_t bytes, std::size_t i, bool& closes) noexcept
{
    std::size_t j = i + 1;
    const auto name = [&] {
        const std::size_t first = j;
        while (j < bytes && isNameChar (text[j]))
            ++j;
        return j > first;
    };
    const auto blanks = [&] {
        while (j < bytes && isBlank (text[j]))
            ++j;
    };
    if (!name())
        return std::string::npos;
    for (int attributes = 0;; ++attributes)
    {
        blanks();
        if (j >= bytes)
            return std::string::npos;
        if (text[j] == '>' || (text[j] == '/' && j + 1 < bytes && text[j + 1] == '>'))
        {
            closes = text[j] == '/';
            return j + (closes ? 2 : 1);
        }
        if (attributes == OutsideXmlLimits::maxAttributes || !name())
            return std::string::npos;
        blanks();
        if (j >= bytes || text[j] != '=')
            return std::string::npos;
        ++j;
        blanks();
        if (j >= bytes || (text[j] != '"' && text[j] != '\''))
            return std::string::npos;
        const char quote = text[j++];
        while (j < bytes && text[j] != quote)
        {
            if (text[j] == '&')
            {
                j = afterReference (text, bytes, j);
                if (j == std::string::npos)
                    return j;
            }
            else
                ++j;
        }
        if (j >= bytes)
            return std::string::npos;
        ++j;
    }
}

/// No element repeats an attribute name. The parser keeps every repeat: a reader would see the
/// first and a writer keep the last, so a value could change on its way through. (At most
/// `maxAttributes` per element, so the indexed walk stays small.)
bool attributesAreUnique (const juce::XmlElement& element)
{
    std::unordered_set<const void*> names; // attribute names are pooled: one address per name
    const int count = element.getNumAttributes();
    for (int i = 0; i < count; ++i)
        if (!names.insert (element.getAttributeName (i).getCharPointer().getAddress()).second)
            return false;
    for (const auto* child : element.getChildIterator())
        if (!attributesAreUnique (*child))
            return false;
    return true;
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

    // The text is read the way the framework's parser reads it, construct by construct; whatever
    // the parser would read in another way, or only after an error, is refused.
    int depth = 0;
    bool anElement = false;
    std::size_t i = 0;
    while (i < bytes)
    {
        std::size_t next = std::string::npos;
        if (text[i] == '&')
            next = afterReference (text, bytes, i);
        else if (text[i] != '<')
            next = i + 1;
        else if (startsWith (text, bytes, i, "<!--"))
            next = after (text, bytes, i + 4, "-->");
        else if (startsWith (text, bytes, i, "<![CDATA["))
            next = after (text, bytes, i + 9, "]]>");
        else if (startsWith (text, bytes, i, "<!"))
            return false; // DOCTYPE, ENTITY and every other declaration
        else if (startsWith (text, bytes, i, "<?"))
        {
            // Only before the document element (the XML declaration): inside it, the parser
            // steps back over a processing instruction followed by text for ever.
            if (anElement)
                return false;
            next = after (text, bytes, i + 2, "?>");
        }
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
            anElement = true;
            bool closes = false;
            next = afterTag (text, bytes, i, closes);
            if (closes)
                --depth;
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
    auto xml = juce::parseXML (juce::String::fromUTF8 (text, static_cast<int> (bytes)));
    if (xml == nullptr || !attributesAreUnique (*xml))
        return nullptr;
    return xml;
}

std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::String& text)
{
    const char* utf8 = text.toRawUTF8();
    return parseOutsideXml (utf8, std::strlen (utf8));
}

std::unique_ptr<juce::XmlElement> readOutsideXmlFile (const juce::File& file)
{
    // Only a regular file (a link to one counts): a device reports no size and never ends, and
    // opening a pipe waits for a writer. The read stops past the bound whatever the size said.
    std::error_code error;
    if (!std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error) || error)
        return nullptr;
    const auto size = file.getSize();
    if (size < 0 || static_cast<std::size_t> (size) > OutsideXmlLimits::maxBytes)
        return nullptr;
    juce::FileInputStream in (file);
    if (!in.openedOk())
        return nullptr;
    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data, static_cast<ssize_t> (OutsideXmlLimits::maxBytes) + 1);
    if (data.getSize() > OutsideXmlLimits::maxBytes)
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
