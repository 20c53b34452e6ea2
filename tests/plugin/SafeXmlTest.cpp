// The outside-XML reader: what reaches the framework's parser and what never does.
#include "SafeXml.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Gives each attribute a name of its own, a0, a1 and so on, since a repeated name makes the parse
// fail for a reason other than the count.
std::string withAttributes (int count)
{
    std::string text = "<R";
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string (i) + "='" + std::to_string (i) + "'";
    return text + "/>";
}

// Writes all openings before the closings, so the deepest point is exactly `depth`. An opening
// whose quoted value ends in a slash still counts as a level, although it resembles a tag that
// closes itself.
std::string nested (int depth, const std::string& open = "<a>", const std::string& close = "</a>")
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

bool safe (const std::string& text)
{
    return ravelstrike::isSafeOutsideXml (text.data(), text.size());
}

TEST (SafeXml, AcceptsWhatTheFormatsUseAndRefusesDeclarationsDepthAndDamage)
{
    // The root's opening and closing tags take 3 + 4 = 7 bytes, so the accepted text is exactly
    // maxBytes long and the one with an extra x is a single byte over.
    const std::string limit (ravelstrike::OutsideXmlLimits::maxBytes - 7, 'x');
    // `accepted` is the verdict of isSafeOutsideXml alone; it does not promise that the parser
    // will build a tree from the text.
    struct Case { const char* what; std::string text; bool accepted; };
    // Limits come in pairs: 8 and 9 levels, 64 and 65 attributes, full size and one byte more. In
    // the case with quoted closes, one outer element plus 8 nested ones make 9, because closing
    // tags inside a value must not lower the count. The NUL case passes its length, 3 + 1 + 4 = 8,
    // as a plain literal would end at the zero byte.
    const Case cases[] = {
        { "a state", "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <R a=\"1\" b='&amp;&lt;&#65;'><P id=\"x\" value=\"1.0\"/></R>", true },
        { "comments and sections", "<?xml version=\"1.0\"?><?pi <a> ?><!-- <a> --><R><!-- <a><a> --><![CDATA[<a><a><a>]]>t<!-- --> t</R>", true },
        { "markup inside quotes", "<R a=\"<b>\" b='</R>' c=\"/>\"><P/></R>", true },
        { "8 levels", nested (8), true },
        { "64 attributes", withAttributes (64), true },
        { "text of 1 MiB", "<R>" + limit + "</R>", true },
        { "four-byte characters", "<R n=\"\xF0\x9F\x94\xA5\xE2\x82\xAC\xC3\xA9\"/>", true },
        { "9 levels", nested (9), false },
        { "65 attributes", withAttributes (65), false },
        { "9 levels behind quoted closes", "<a x=\"</a></a></a></a>\">" + nested (8), false },
        { "9 levels of empty-looking tags", nested (9, "<a x='/'>"), false },
        { "more than 1 MiB", "<R>" + limit + "x</R>", false },
        { "DOCTYPE", "<?xml version=\"1.0\"?><!DOCTYPE R SYSTEM \"/etc/passwd\"><R/>", false },
        { "ENTITY in the body", "<R><!ENTITY a \"b\"></R>", false },
        { "another declaration", "<R><!ELEMENT R ANY></R>", false },
        { "an instruction inside the element", "<R>text<?pi x?>text</R>", false },
        { "a declaration after the root", "<R/><?xml version=\"1.0\"?>", false },
        { "unterminated comment", "<R><!-- </R>", false },
        { "unterminated section", "<R><![CDATA[ </R>", false },
        { "unterminated instruction", "<?xml version=\"1.0\"", false },
        { "unterminated quote", "<R a=\"1/></R>", false },
        { "unterminated tag", "<R a=\"1\"", false },
        { "a close before any open", "</R><R>", false },
        // Forms the parser reads only after an error, going on in another way than here: markup
        // that here stands inside a quoted value could become elements there.
        { "an attribute without a value", "<R><P a=\"1\" b \"<a><a><a><a><a><a><a><a><a>\"/></R>", false },
        { "a blank after the '<'", "< R/>", false },
        { "markup inside a tag", "<R <!-- x --> a=\"1\"/>", false },
        { "an unquoted value", "<R a=1/>", false },
        { "an '&' without its ';'", "<R><P a=\"&x\" b=\"<a><a><a><a><a><a><a><a><a>\"/></R>", false },
        { "a long name to the next ';'", "<R a=\"&a123456789012345678901234567890123;\"/>", false },
        { "character 0", "<R a=\"&#0;\"/>", false },
        { "a character beyond U+10FFFF", "<R a=\"&#x110000;\"/>", false },
        { "a surrogate character", "<R>&#55296;</R>", false },
        { "references", "<R a=\"&amp;&LT;&#65;&#x1F525;&unknown;\">&gt;&#1114111;</R>", true },
        { "NUL byte", std::string ("<R>\0</R>", 8), false },
        { "truncated sequence", "<R n=\"\xE2\x82\"/>", false },
        { "overlong form", "<R n=\"\xC0\xBC\"/>", false },
        { "surrogate", "<R n=\"\xED\xA0\x80\"/>", false },
        { "beyond U+10FFFF", "<R n=\"\xF4\x90\x80\x80\"/>", false },
        { "lead byte at the end", "<R/>\xF0", false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (safe (c.text), c.accepted) << c.what;
        // Accepted texts are parsed too, but their result is left open; a refused text must give
        // no tree, which ties the parse to the check.
        const auto xml = ravelstrike::parseOutsideXml (c.text.data(), c.text.size());
        if (!c.accepted)
        {
            EXPECT_EQ (xml, nullptr) << c.what;
        }
    }
    // Absent data is refused, not taken for an empty document.
    EXPECT_FALSE (ravelstrike::isSafeOutsideXml (nullptr, 0));
}

TEST (SafeXml, ParsesAcceptedTextAndFailsOnMalformedText)
{
    // The reference to character 65 decodes to A, so the attribute must read as an ampersand, a
    // less-than sign and A.
    const auto xml = ravelstrike::parseOutsideXml (juce::String ("<R a=\"&amp;&lt;&#65;\"><P id=\"x\"/></R>"));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("R"));
    EXPECT_EQ (xml->getStringAttribute ("a"), "&<A");
    EXPECT_EQ (xml->getNumChildElements(), 1);
    EXPECT_EQ (ravelstrike::parseOutsideXml (juce::String ("<R><P></R")), nullptr);
    // The repeat is found with another attribute in between, here on a child and in the next check
    // on the root.
    EXPECT_EQ (ravelstrike::parseOutsideXml (juce::String ("<R><P id=\"a\" v=\"1\" id=\"b\"/></R>")), nullptr) << "a repeated name";
    EXPECT_EQ (ravelstrike::parseOutsideXml (juce::String ("<R a=\"1\" b=\"2\" a=\"3\"/>")), nullptr) << "a repeated name";
    EXPECT_EQ (ravelstrike::parseOutsideXml (juce::String ("not xml")), nullptr);
    EXPECT_EQ (ravelstrike::parseOutsideXml (juce::String()), nullptr);
}

TEST (SafeXml, ReadsAFileOnlyWhenItIsSmallAndItsTextSafe)
{
    // This file exists and really defines x, so the refusal of the text pointing to it cannot come
    // from a missing target.
    juce::TemporaryFile system (".txt");
    ASSERT_TRUE (system.getFile().replaceWithText ("<!ENTITY x \"from the other file\">"));
    juce::TemporaryFile small (".rsmission"), declared (".rsmission"), large (".rsmission");
    // The three bytes before the root are the UTF-8 byte-order mark.
    ASSERT_TRUE (small.getFile().replaceWithText (juce::String::fromUTF8 ("\xEF\xBB\xBF<R name=\"N\"><P id=\"x\" v=\"1\"/></R>")));
    ASSERT_TRUE (declared.getFile().replaceWithText ("<!DOCTYPE R SYSTEM \"" + system.getFile().getFullPathName() + "\"><R name=\"&x;\"/>"));
    {
        // The inner scope destroys the stream, which writes out its buffer and closes the file
        // before it is read below.
        juce::FileOutputStream out (large.getFile());
        ASSERT_TRUE (out.openedOk());
        out << "<R>";
        // With the 7 bytes of the tags the file ends up 7 bytes over the limit.
        out.writeRepeatedByte ('x', ravelstrike::OutsideXmlLimits::maxBytes);
        out << "</R>";
    }

    const auto xml = ravelstrike::readOutsideXmlFile (small.getFile());
    ASSERT_NE (xml, nullptr) << "a byte-order mark is skipped";
    EXPECT_EQ (xml->getStringAttribute ("name"), "N");
    EXPECT_EQ (ravelstrike::readOutsideXmlFile (declared.getFile()), nullptr);
    EXPECT_EQ (ravelstrike::readOutsideXmlFile (large.getFile()), nullptr);
    // A missing file and, below, a directory give a null result like a refused text, so callers
    // have one failure to handle.
    EXPECT_EQ (ravelstrike::readOutsideXmlFile (small.getFile().getSiblingFile ("no-such-file.rsmission")), nullptr);
    EXPECT_EQ (ravelstrike::readOutsideXmlFile (small.getFile().getParentDirectory()), nullptr);
}
} // namespace
