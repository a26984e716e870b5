/*
 * Checks the SVG text that the exporter and its element classes produce. Elements take one of two
 * routes: they are pushed onto an SvgExporter, which nests, indents and closes them and gathers
 * the text, or they write themselves straight to a stream. Most expectations are exact strings, so
 * attribute order, number format and line ends all count; attribute texts and scale factors are
 * instead read back through the XML parser or strtod. An element's attributes must be set before
 * it is pushed or written. The locale test changes state of the whole process and puts it back.
 */
#include <climits>
#include <clocale>
#include <cstdlib>
#include <string>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "core/base/StringUtil.h"
#include "core/base/XmlDocument.h"
#include "core/base/XmlElement.h"
#include "core/exchange/SvgExporter.h"

namespace Vy {
namespace {

// Builds svg > g > shapes on the exporter's stack and compares the result in two pieces, since the
// digits of one huge radius cannot be spelled out in the expected text.
TEST(SvgExporter, WritesAnOutlineDocument)
{
    SvgExporter exporter;
    // The XML declaration is already there before anything is pushed.
    EXPECT_EQ(exporter.GetExportedString(), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n");
    {
        auto root = boost::make_shared<SvgFileHeaderElement>();
        root->SetRect(CRect(0, 0, 200, 100));
        root->SetSize(CSize(400, 200));
        // Pushes the root now and pops it when the block ends, so "</svg>" is in the text only
        // after the closing brace; the text is therefore read below the block.
        SvgAutoPushPop document(exporter, root);
        auto group = boost::make_shared<SvgGroupElement>();
        const ON_2dVector translate(10, -2.5);
        group->SetTransform(&translate, nullptr);
        const unsigned long red = 0x8000FFu; // red 255, green 0, blue 128
        // Red sits in the lowest byte, so the value 0x8000FF is turned round to "#FF0080" in the
        // text. The null second colour comes out as fill="none".
        group->SetColor(&red, nullptr);
        group->SetLineWidth(0.5);
        group->SetLineCap(SvgAttributeElement::CapRound);
        // The raw 7 must come out as "inherit".
        group->SetLineJoin(static_cast<SvgAttributeElement::JoinType>(7));
        exporter.PushElement(group);
        auto outline = boost::make_shared<SvgPolygonElement>();
        // 1e20 fits a double exactly (5 to the 20th power needs fewer than 53 bits), so its 21
        // digits can stand in the expected text.
        outline->SetPoints({ON_2dPoint(0, 0), ON_2dPoint(1.5, -2), ON_2dPoint(1e20, 3)});
        exporter.PushPopElement(outline);
        auto line = boost::make_shared<SvgLineElement>();
        line->SetStartEnd(ON_2dPoint(0, 0), ON_2dPoint(1, 1));
        line->SetID("a");
        line->SetID("b");
        exporter.PushPopElement(line);
        auto circle = boost::make_shared<SvgCircleElement>();
        circle->SetCenter(ON_2dPoint(5, 6));
        // A number of 301 digits before the decimal point: the writer must not cut it off or
        // overrun a buffer.
        circle->SetRadius(1e300);
        exporter.PushPopElement(circle);
        // Raw text gets its own line at the current depth, here two tabs, because the group is
        // still open.
        exporter.WriteString("<!-- note -->");
        // Closes the group, which was opened with PushElement; the shapes went through
        // PushPopElement and were closed at once as "/>". The rectangle that follows therefore
        // stands one tab deep, beside the group.
        exporter.PopElement();
        auto rect = boost::make_shared<SvgRectElement>();
        // The corners are left, top, right, bottom: the width is 5 - 10 = -5 and the height 30 -
        // 20 = 10. The negative width is written as it is, not swapped.
        rect->SetRect(CRect(10, 20, 5, 30));
        rect->SetClipPath("clip");
        exporter.PushPopElement(rect);
    }
    // Used for its length alone: 1 + 300 + 4 = 305 characters.
    const std::string huge = "1" + std::string(300, '0') + ".000";
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
        "<svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 200 100\" width=\"400px\" "
        "height=\"200px\">\r\n"
        "\t<g transform=\"translate(10.000,-2.500)\" stroke=\"#FF0080\" fill=\"none\" stroke-width=\"0.500\" "
        "stroke-linecap=\"round\" stroke-linejoin=\"inherit\">\r\n"
        "\t\t<polygon points=\"0.000 0.000 1.500 -2.000 100000000000000000000.000 3.000\"/>\r\n"
        "\t\t<line x1=\"0.000\" y1=\"0.000\" x2=\"1.000\" y2=\"1.000\" id=\"a\" id=\"b\"/>\r\n"
        "\t\t<circle cx=\"5.000\" cy=\"6.000\" r=\"";
    const std::string& text = exporter.GetExportedString();
    ASSERT_EQ(text.substr(0, expected.size()), expected);
    // 1e300 is not exactly representable: the digits after the first 17 vary.
    const std::string rest = text.substr(expected.size());
    // The remaining text starts with the radius, so the place of the first closing quote is the
    // number of characters written for it.
    EXPECT_EQ(rest.find("\"/>\r\n"), huge.size());
    EXPECT_EQ(rest.substr(rest.find("\"/>\r\n")),
              "\"/>\r\n"
              "\t\t<!-- note -->\r\n"
              "\t</g>\r\n"
              "\t<rect x=\"10\" y=\"20\" width=\"-5\" height=\"10\" clip-path=\"url(#clip)\"/>\r\n"
              "</svg>\r\n");
}

// Elements written straight to a stream get no indentation and no line ends.
TEST(SvgExporter, AttributeForms)
{
    SvgGroupElement group;
    // With neither part given no transform is written: the expected text shows only what the two
    // later calls add.
    group.SetTransform(nullptr, nullptr);
    const ON_2dVector scale(2, 2);
    group.SetTransform(nullptr, &scale);
    const ON_2dVector translate(1, 2);
    // The translation comes first in the text whatever the case, so in SVG the scale acts on the
    // points before they are moved.
    group.SetTransform(&translate, &scale);
    SvgPolylineElement empty;
    empty.SetPoints({});
    Vy::ostringstream out(2, 0);
    // WriteAll closes the tag in itself, while WriteBegin and WriteEnd write a pair of tags with
    // room for children. An empty point list leaves the points attribute out.
    group.WriteAll(out);
    empty.WriteBegin(out);
    empty.WriteEnd(out);
    EXPECT_EQ(out.str(), "<g transform=\"scale(2.000,2.000)\" transform=\"translate(1.000,2.000) scale(2.000,2.000)\"/>"
                         "<polyline></polyline>");
}

// The document's root element as an XML parser reads the exported text.
XmlElementPtr ParsedRoot(const SvgExporter& exporter)
{
    // LoadXml is given wide text, so the UTF-8 output is converted first. EXPECT is used because
    // the ASSERT macros cannot return from a function that has a result.
    std::wstring text;
    EXPECT_TRUE(ConvertUTF82Unicode(exporter.GetExportedString(), text));
    const XmlDocumentPtr document = XmlDocument::Create();
    document->LoadXml(text);
    return document->GetDocumentElement();
}

// The first child element of `parent`.
XmlElementPtr FirstElement(const XmlElementPtr& parent)
{
    // The exporter puts line ends and tabs between elements, and a parser may report them as text
    // nodes; the cast skips whatever is not an element. Null when there is none.
    for (const XmlNodePtr& node : parent->GetChildNodes())
        if (auto element = std::dynamic_pointer_cast<XmlElement>(node))
            return element;
    return nullptr;
}

// Any text in an attribute reads back through an XML parser as it was
// given: quotes, '&', '<' and '>', blanks, line ends and tabs, '#' and
// characters beyond ASCII. Before, values were written as they stood, so an
// id holding a double quote or an ampersand made the whole document
// unreadable.
TEST(SvgExporter, AttributeTextsReadBackThroughAnXmlParser)
{
    // An XML parser turns a raw line end or tab in an attribute into a blank, so these survive
    // only as character references. "&amp; is text" must come back with its "&amp;" intact, so its
    // ampersand has to be escaped like any other.
    const std::string texts[] = {
        "layer \"A\" & <B> > C",
        "'single' \"double\"",
        "#1 \xC3\xA9 \xE6\x9C\xA8",
        "line\nend\r\ttab",
        "&amp; is text",
    };
    for (const std::string& text : texts)
    {
        SCOPED_TRACE(text);
        SvgExporter exporter;
        auto root = boost::make_shared<SvgFileHeaderElement>();
        root->SetRect(CRect(0, 0, 10, 10));
        exporter.PushElement(root);
        auto group = boost::make_shared<SvgGroupElement>();
        group->SetID(text.c_str());
        group->SetClipPath(text.c_str());
        group->SetLineDashArray(text.c_str());
        exporter.PushPopElement(group);
        // Pops the root, without which the document would lack its end tag and not parse.
        exporter.PopElement();
        XmlElementPtr parsedRoot;
        ASSERT_NO_THROW(parsedRoot = ParsedRoot(exporter)) << exporter.GetExportedString();
        const XmlElementPtr parsed = FirstElement(parsedRoot);
        ASSERT_TRUE(parsed);
        std::wstring wide;
        ASSERT_TRUE(ConvertUTF82Unicode(text, wide));
        EXPECT_EQ(parsed->GetAttribute(L"id"), wide);
        // Only the given text is escaped; the "url(#" and ")" around it are the exporter's.
        EXPECT_EQ(parsed->GetAttribute(L"clip-path"), L"url(#" + wide + L")");
        EXPECT_EQ(parsed->GetAttribute(L"stroke-dasharray"), wide);
    }
}

// Sizes are differences of two coordinates, each within 32 bits; the
// difference itself is not: a rectangle from INT_MIN to INT_MAX is
// 4294967295 wide (before, the difference overflowed and wrote -1).
TEST(SvgExporter, SizesSpanTheWholeCoordinateRange)
{
    SvgFileHeaderElement root;
    root.SetRect(CRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
    SvgRectElement rect;
    // The width is INT_MIN - INT_MAX = -4294967295 and the height 0 - INT_MIN = 2147483648, one
    // more than an int can hold.
    rect.SetRect(CRect(INT_MAX, INT_MIN, INT_MIN, 0));
    Vy::ostringstream out(1, 0);
    root.WriteAll(out);
    rect.WriteAll(out);
    EXPECT_EQ(out.str(), "<svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" "
                         "viewBox=\"-2147483648 -2147483648 4294967295 4294967295\"/>"
                         "<rect x=\"2147483647\" y=\"-2147483648\" width=\"-4294967295\" height=\"2147483648\"/>");
}

// A scale factor multiplies every coordinate beneath it, so it keeps every
// digit it has: 1e-4 was written as 0.000, which drew the group as a dot,
// and 1/3 as 0.333, which put a point at 30000 some ten units off. Factors
// that three decimals hold exactly keep that form.
TEST(SvgExporter, ScaleFactorsReadBackAsGiven)
{
    const double factors[] = {1e-4, 1.0 / 3.0, -2.5e-7, 123456.789012345, 1e20};
    for (const double factor : factors)
    {
        SCOPED_TRACE(factor);
        SvgGroupElement group;
        // The reciprocal puts a second, very different size through the same call: 1e-4 goes with
        // 10000, 1e20 with 1e-20.
        const ON_2dVector scale(factor, 1.0 / factor);
        group.SetTransform(nullptr, &scale);
        Vy::ostringstream out(1, 0);
        group.WriteAll(out);
        const std::string text = out.str();
        const size_t open = text.find("scale(");
        const size_t comma = text.find(',', open);
        const size_t close = text.find(')', comma);
        // A search that starts at npos finds nothing, so this one check also covers a missing
        // "scale(" or comma.
        ASSERT_NE(close, std::string::npos) << text;
        // The 6 skips "scale(". The comparison is exact on purpose: the text must give back the
        // same double, not a near one.
        EXPECT_EQ(std::strtod(text.substr(open + 6, comma - open - 6).c_str(), nullptr), factor) << text;
        EXPECT_EQ(std::strtod(text.substr(comma + 1, close - comma - 1).c_str(), nullptr), 1.0 / factor) << text;
    }
    SvgGroupElement plain;
    const ON_2dVector half(0.5, 2);
    plain.SetTransform(nullptr, &half);
    Vy::ostringstream out(1, 0);
    plain.WriteAll(out);
    EXPECT_EQ(out.str(), "<g transform=\"scale(0.500,2.000)\"/>");
}

// A pop without a push must throw and leave the text gathered so far unchanged.
TEST(SvgExporter, PoppingAnEmptyStackFails)
{
    SvgExporter exporter;
    EXPECT_THROW(exporter.PopElement(), std::runtime_error);
    EXPECT_EQ(exporter.GetExportedString(), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n");
}

TEST(SvgExporter, NumbersKeepTheDecimalPointUnderAnyLocale)
{
    // Copied into a string because a later setlocale call may overwrite what the returned pointer
    // shows.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // A failed call leaves the locale as it was, so the skip has nothing to restore. German writes
    // a decimal comma, which would show as "1,250".
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE locale";
    SvgCircleElement circle;
    circle.SetRadius(1.25);
    Vy::ostringstream out(1, 0);
    circle.WriteAll(out);
    // Restored before the check, so that the tests that follow run under the old locale whatever
    // the outcome.
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(out.str(), "<circle r=\"1.250\"/>");
}

} // namespace
} // namespace Vy
