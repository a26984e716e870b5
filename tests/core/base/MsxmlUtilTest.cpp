/*
 * Writes values into a small XML document in memory as attributes or child elements, then checks
 * the exact text and the values read back. The fixture keeps a document and its root element, and
 * loading new XML replaces both the content and the root pointer. A missing attribute makes a
 * reader return false, and a missing child gives the caller's default. A null element is treated
 * in two ways: the child readers give their defaults, while the attribute functions and the
 * creating functions tested here throw XmlDomError.
 */
#include "core/base/MsxmlUtil.h"

#include "core/base/XmlDomError.h"

#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Point.h"
#include "platform/opennurbs/ON_Xform.h"

#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>

#include <climits>
#include <cmath>
#include <limits>

namespace {

using Vy::MsxmlUtil;
using Vy::XmlDocument;
using Vy::XmlDocumentPtr;
using Vy::XmlDomError;
using Vy::XmlElementPtr;
using Vy::XmlNodeType;

class MsxmlUtilTest : public ::testing::Test
{
protected:
    // The new root has to be appended to the document node, otherwise it would not be part of the
    // text that GetXml gives.
    void SetUp() override
    {
        document = XmlDocument::Create();
        root = document->CreateElement(L"root");
        document->AsNode()->AppendChild(root);
    }

    // An absent attribute reads as "<missing>", so a test can tell it from one that is present and
    // empty.
    std::wstring Attribute(const std::wstring& name) const { return root->GetAttribute(name).value_or(L"<missing>"); }
    void Load(const std::wstring& xml)
    {
        document->LoadXml(xml);
        // The root made before the load is not the loaded one, so it has to be fetched again;
        // otherwise later checks would look at the old element.
        root = document->GetDocumentElement();
    }

    XmlDocumentPtr document;
    // Kept as the document element of the document above by SetUp and Load. A test that loads
    // through the document directly has to fetch it itself.
    XmlElementPtr root;
};

// ---------------------------------------------------------------- attributes

TEST_F(MsxmlUtilTest, DoublesAreWrittenWithFifteenSignificantDigits)
{
    // Trailing zeros are dropped, the exponent has at least two digits and the sign of a negative
    // zero stays. 123456789012345 has exactly fifteen digits and so needs no exponent.
    const std::pair<double, std::wstring> cases[] = {
        {0.1, L"0.1"},
        {-2.5, L"-2.5"},
        {100.0, L"100"},
        {1e-7, L"1e-07"},
        {1e21, L"1e+21"},
        {123456789012345.0, L"123456789012345"},
        {1.0 / 3.0, L"0.333333333333333"},
        {-0.0, L"-0"},
    };
    for (const auto& [value, text] : cases)
    {
        MsxmlUtil::SetAttribute(root, L"v", value);
        EXPECT_EQ(Attribute(L"v"), text);
    }
}

TEST_F(MsxmlUtilTest, ListsRoundTrip)
{
    // None of these numbers needs more than fifteen digits, so the texts give back the very same
    // doubles and the lists can be compared exactly.
    const std::vector<double> doubles = {0.1, -2.5, 1e-7, 123456789012345.0, 6.02214076e23};
    MsxmlUtil::SetAttribute(root, L"d", doubles);
    EXPECT_EQ(Attribute(L"d"), L"0.1 -2.5 1e-07 123456789012345 6.02214076e+23");
    // The old entry must be gone afterwards: the reader replaces the list and does not append to
    // it.
    std::vector<double> readDoubles = {99.0};
    EXPECT_TRUE(MsxmlUtil::GetAttribute(root, L"d", readDoubles));
    EXPECT_EQ(readDoubles, doubles);

    MsxmlUtil::SetAttributes(root, L"s", {1.5, 2.5});
    EXPECT_EQ(Attribute(L"s"), L"1.5 2.5");

    const std::vector<int> ints = {0, -1, INT_MAX, INT_MIN};
    MsxmlUtil::SetAttribute(root, L"i", ints);
    EXPECT_EQ(Attribute(L"i"), L"0 -1 2147483647 -2147483648");
    std::vector<int> readInts;
    EXPECT_TRUE(MsxmlUtil::GetAttribute(root, L"i", readInts));
    EXPECT_EQ(readInts, ints);

    // The first number is 2 to the power 64 minus 1; written by way of a signed type it would come
    // out as -1.
    MsxmlUtil::SetAttribute(root, L"u", std::vector<std::uint64_t>{18446744073709551615ull, 0, 42});
    EXPECT_EQ(Attribute(L"u"), L"18446744073709551615 0 42");

    // An empty list still writes the attribute, with an empty text, so it reads differently from a
    // missing one.
    MsxmlUtil::SetAttribute(root, L"empty", std::vector<double>{});
    EXPECT_EQ(Attribute(L"empty"), L"");
}

TEST_F(MsxmlUtilTest, TheLargestDoublesReadBackAsWritten)
{
    // Fifteen digits round the largest doubles up past the largest double
    // ("1.79769313486232e+308"), a text no reader converts: they are written
    // as the largest fifteen-digit number instead, so what was written reads
    // back within fifteen digits.
    constexpr double largest = std::numeric_limits<double>::max();
    // The double next to the largest rounds past the limit as well, so it has to be lowered in the
    // same way. 1e308 shows that other large numbers are left alone.
    const double justBelow = std::nextafter(largest, 0.0);
    const std::vector<double> values = {largest, -largest, justBelow, 1.79769313486231e308, 1e308};
    MsxmlUtil::SetAttribute(root, L"d", values);
    EXPECT_EQ(Attribute(L"d"),
              L"1.79769313486231e+308 -1.79769313486231e+308 1.79769313486231e+308 1.79769313486231e+308 1e+308");
    std::vector<double> read;
    // A text above the range of double would make the reader throw, so the absence of an exception
    // is part of what is checked.
    ASSERT_NO_THROW(EXPECT_TRUE(MsxmlUtil::GetAttribute(root, L"d", read)));
    ASSERT_EQ(read.size(), values.size());
    // The largest double is about 1.79769313486231571e308. Writing 1.79769313486231e308 loses
    // about 3 parts in 10 to the 15th, which is inside the tolerance of 1e-14.
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(read[i], values[i], 1e-14 * std::fabs(values[i])) << i;

    MsxmlUtil::SetAttribute(root, L"p", ON_3dPoint(largest, 0.0, -largest));
    ON_3dPoint point(1.0, 2.0, 3.0);
    ASSERT_NO_THROW(EXPECT_TRUE(MsxmlUtil::GetAttribute(root, L"p", point)));
    EXPECT_NEAR(point.x, largest, 1e-14 * largest);
    EXPECT_NEAR(point.z, -largest, 1e-14 * largest);

    MsxmlUtil::SetAttribute(root, L"v", largest);
    EXPECT_EQ(Attribute(L"v"), L"1.79769313486231e+308");
    // Infinity is not lowered to the largest finite number; it keeps its own text.
    MsxmlUtil::SetAttribute(root, L"inf", std::vector<double>{std::numeric_limits<double>::infinity()});
    EXPECT_EQ(Attribute(L"inf"), L"inf");
}

TEST_F(MsxmlUtilTest, ListReadingCutsAtEveryBlankAndConvertsWholePieces)
{
    struct Case
    {
        std::wstring text;
        bool throws;
        std::vector<double> values;   // the list afterwards
    };
    // The reader empties the list first and then adds number by number, so after a throw the list
    // holds the numbers before the bad piece. "1 2a" leaves 1, and " 1" leaves nothing because its
    // first piece is empty. An empty text has no pieces and gives an empty list without a throw.
    const Case cases[] = {
        {L"", false, {}},
        {L"1 2.5 -3e2", false, {1.0, 2.5, -300.0}},
        {L"+4", false, {4.0}},
        {L"1  2", true, {1.0}},     // two blanks: an empty piece
        {L"1 2 ", true, {1.0, 2.0}},
        {L" 1", true, {}},
        {L"1\t2", true, {}},        // tabs do not separate
        {L"1 x 3", true, {1.0}},
        {L"1 2a", true, {1.0}},
    };
    for (const Case& c : cases)
    {
        root->SetAttribute(L"list", c.text);
        // Neither number occurs in the expected lists, so a list that was not emptied shows at
        // once.
        std::vector<double> values = {7.0, 8.0};
        if (c.throws)
            EXPECT_THROW(MsxmlUtil::GetAttribute(root, L"list", values), boost::bad_lexical_cast)
                << std::string(c.text.begin(), c.text.end());
        else
            EXPECT_TRUE(MsxmlUtil::GetAttribute(root, L"list", values));
        EXPECT_EQ(values, c.values) << std::string(c.text.begin(), c.text.end());
    }

    // Kept out of the table because NaN is not equal to itself, so a comparison of whole lists
    // would fail.
    std::vector<double> special;
    root->SetAttribute(L"list", L"nan inf -inf");
    EXPECT_TRUE(MsxmlUtil::GetAttribute(root, L"list", special));
    ASSERT_EQ(special.size(), 3u);
    EXPECT_TRUE(std::isnan(special[0]));
    EXPECT_EQ(special[1], std::numeric_limits<double>::infinity());
    EXPECT_EQ(special[2], -std::numeric_limits<double>::infinity());

    std::vector<int> ints = {5};
    EXPECT_FALSE(MsxmlUtil::GetAttribute(root, L"missing", ints));
    // The list is emptied even when the attribute is missing and the call returns false; points,
    // vectors and transforms keep their old values in that case.
    EXPECT_TRUE(ints.empty());
    // One more than INT_MAX, a fraction and a hex number: each must throw and not be cut down to a
    // leading part that would convert.
    for (const wchar_t* text : {L"2147483648", L"1.5", L"0x10"})
    {
        root->SetAttribute(L"ints", text);
        EXPECT_THROW(MsxmlUtil::GetAttribute(root, L"ints", ints), boost::bad_lexical_cast) << text;
    }
}

TEST_F(MsxmlUtilTest, PointsVectorsAndTransformsNeedExactlyTheirCount)
{
    MsxmlUtil::SetAttribute(root, L"p", ON_3dPoint(1.5, -2.0, 1e-7));
    EXPECT_EQ(Attribute(L"p"), L"1.5 -2 1e-07");
    ON_3dPoint point;
    EXPECT_TRUE(MsxmlUtil::GetAttribute(root, L"p", point));
    EXPECT_EQ(point.x, 1.5);
    EXPECT_EQ(point.y, -2.0);
    EXPECT_EQ(point.z, 1e-7);

    MsxmlUtil::SetAttribute(root, L"v", ON_3dVector(0.0, 0.0, 1.0));
    ON_3dVector vector(9.0, 9.0, 9.0);
    EXPECT_TRUE(MsxmlUtil::GetAttribute(root, L"v", vector));
    EXPECT_EQ(vector.z, 1.0);

    root->SetAttribute(L"four", L"1 2 3 4");
    root->SetAttribute(L"two", L"1 2");
    const ON_3dPoint unchanged(7.0, 8.0, 9.0);
    // Too many numbers, too few and no attribute at all end alike: false is returned and the old
    // coordinates stay. Both targets are set again in each round so that one round cannot hide a
    // change made by another.
    for (const wchar_t* name : {L"four", L"two", L"missing"})
    {
        point = unchanged;
        vector = ON_3dVector(7.0, 8.0, 9.0);
        EXPECT_FALSE(MsxmlUtil::GetAttribute(root, name, point)) << name;
        EXPECT_FALSE(MsxmlUtil::GetAttribute(root, name, vector)) << name;
        EXPECT_EQ(point.x, 7.0);
        EXPECT_EQ(vector.z, 9.0);
    }

    ON_Xform xform;
    // Each cell gets a number of its own, for example 23.5 in row 2, column 3, so swapped rows and
    // columns would show in the text. Halves are exact in binary, which allows the exact
    // comparison after reading.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            xform.m_xform[row][column] = 10 * row + column + 0.5;
    MsxmlUtil::SetAttribute(root, L"x", xform);
    EXPECT_EQ(Attribute(L"x"), L"0.5 1.5 2.5 3.5 10.5 11.5 12.5 13.5 20.5 21.5 22.5 23.5 30.5 31.5 32.5 33.5");
    // Starts as the identity, so cells that the reader did not fill would differ from the expected
    // ones.
    ON_Xform read(1.0);
    EXPECT_TRUE(MsxmlUtil::GetAttribute(root, L"x", read));
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(read.m_xform[row][column], xform.m_xform[row][column]);

    root->SetAttribute(L"x15", L"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15");
    ON_Xform identity(1.0);
    EXPECT_FALSE(MsxmlUtil::GetAttribute(root, L"x15", identity));
    EXPECT_EQ(identity.m_xform[0][0], 1.0);
    // The text starts with 1 and 2. Cell [0][0] holds 1 either way, so this cell is the one that
    // shows that none of the fifteen numbers was stored.
    EXPECT_EQ(identity.m_xform[0][1], 0.0);
}

TEST_F(MsxmlUtilTest, ColoursAreWrittenAsHashTexts)
{
    ON_Color color;
    // Alpha 255 is left out of the text, while the other alphas tried here add two digits: 16
    // becomes "10" and 0 becomes "00".
    color.SetRGBA(255, 0, 128, 255);
    MsxmlUtil::SetAttribute(root, L"c", color);
    EXPECT_EQ(Attribute(L"c"), L"#ff0080");
    ON_Color read;
    EXPECT_TRUE(MsxmlUtil::GetAttribute(root, L"c", read));
    EXPECT_EQ(read, color);

    color.SetRGBA(255, 0, 128, 16);
    MsxmlUtil::SetAttributeImpl(root, L"c", color);
    EXPECT_EQ(Attribute(L"c"), L"#ff008010");
    EXPECT_TRUE(MsxmlUtil::GetAttributeImpl(root, L"c", read));
    EXPECT_EQ(read, color);

    // Channels below 16 keep their leading zero; without it the digits would shift and be read as
    // other channels.
    color.SetRGBA(1, 2, 3, 0);
    MsxmlUtil::SetAttribute(root, L"c", color);
    EXPECT_EQ(Attribute(L"c"), L"#01020300");
}

TEST_F(MsxmlUtilTest, ColourTextsAreReadInEveryForm)
{
    struct Case
    {
        std::wstring text;
        bool valid;
        int r, g, b, a;
    };
    // In the short form a digit is multiplied by 16, not doubled: f gives 240 and not 255, 8 gives
    // 128, c gives 192. With five or more digits each channel takes two, and "#ff008" has only one
    // left for blue, which stays 0. An alpha that is not given is 255. Percentages are taken of
    // 255 and rounded, so 50% is 127.5 and becomes 128.
    const Case cases[] = {
        {L"#f08", true, 240, 0, 128, 255},
        {L"#F08c", true, 240, 0, 128, 192},
        {L"#f", true, 240, 0, 0, 255},
        {L"#ff0080", true, 255, 0, 128, 255},
        {L"#ff008010", true, 255, 0, 128, 16},
        {L"#ff0080109", true, 255, 0, 128, 16},    // characters after the ninth are ignored
        {L"#ff008", true, 255, 0, 0, 255},         // blue not reached
        {L"rgb( 10 , 20 , 30 )", true, 10, 20, 30, 255},
        {L"RGB(10,20,30)", false, 0, 0, 0, 0},     // the prefix test ignores case, the scan does not
        {L"rgb(50%, 100%, 0%)", true, 128, 255, 0, 255},
        {L"rgb(300,-5,7)", true, 255, 0, 7, 255},  // channels are clamped
        {L"rgb(1,2)", false, 0, 0, 0, 0},
        {L"rgb(1.5,2,3)", false, 0, 0, 0, 0},
        {L"rgba(1,2,3,4)", true, 1, 2, 3, 4},
        {L"rgba(100%,0%,0%,50%)", true, 255, 0, 0, 128},
        {L"rgba(1,2,3)", false, 0, 0, 0, 0},
        {L"hsl(1,2,3)", false, 0, 0, 0, 0},
        {L"#", false, 0, 0, 0, 0},
        {L"#xyz", false, 0, 0, 0, 0},
        {L"#12345g", false, 0, 0, 0, 0},
        {L"ff0080", false, 0, 0, 0, 0},
        {L"", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        root->SetAttribute(L"c", c.text);
        // A refused text must leave these four channels alone, which the last branch checks.
        ON_Color color(9, 9, 9, 9);
        const std::string label(c.text.begin(), c.text.end());
        // An ASSERT, because the comparison below is chosen by the expected verdict and means
        // nothing when the real one differs.
        ASSERT_EQ(MsxmlUtil::GetAttribute(root, L"c", color), c.valid) << label;
        if (c.valid)
            EXPECT_EQ(color, ON_Color(c.r, c.g, c.b, c.a)) << label << " read as " << color.Red() << ","
                                                          << color.Green() << "," << color.Blue() << ","
                                                          << color.Alpha();
        else
            EXPECT_EQ(color, ON_Color(9, 9, 9, 9)) << label;
    }
    ON_Color color(9, 9, 9, 9);
    EXPECT_FALSE(MsxmlUtil::GetAttribute(root, L"missing", color));
}

TEST_F(MsxmlUtilTest, AttributeOperationsRaiseForANullElement)
{
    std::vector<double> values;
    ON_Color color;
    // A null element is an error of the caller and throws; a missing attribute on a real element
    // only returns false.
    EXPECT_THROW(MsxmlUtil::GetAttribute(nullptr, L"a", values), XmlDomError);
    EXPECT_THROW(MsxmlUtil::GetAttributeImpl(nullptr, L"a", color), XmlDomError);
    EXPECT_THROW(MsxmlUtil::SetAttribute(nullptr, L"a", 1.0), XmlDomError);
    EXPECT_THROW(MsxmlUtil::SetAttribute(nullptr, L"a", color), XmlDomError);
    EXPECT_THROW(MsxmlUtil::SetAttributes(nullptr, L"a", values), XmlDomError);
}

// ---------------------------------------------------------------- children

TEST_F(MsxmlUtilTest, ChildElementsGiveNullForNodesThatAreNoElements)
{
    Load(L"<root>text<a/><!--c--><b><a/></b></root>");
    std::vector<XmlElementPtr> children = {nullptr};   // appended to
    MsxmlUtil::GetChildElements(root, children);
    // The null that was already there plus the four child nodes: text, a, comment and b. Nodes
    // that are no elements keep their place as null, so positions match the node list. The inner a
    // is not counted because it is a child of b.
    ASSERT_EQ(children.size(), 5u);
    EXPECT_EQ(children[0], nullptr);
    EXPECT_EQ(children[1], nullptr);
    EXPECT_EQ(children[2]->GetTagName(), L"a");
    EXPECT_EQ(children[3], nullptr);
    EXPECT_EQ(children[4]->GetTagName(), L"b");

    std::vector<XmlElementPtr> tagged;
    MsxmlUtil::GetChildElementsByTag(root, L"a", tagged);   // descendants too, in document order
    ASSERT_EQ(tagged.size(), 2u);
    EXPECT_TRUE(tagged[0]->IsSameNode(children[2]));
    // The second match is the a inside b, found although it is not a direct child of the root.
    EXPECT_TRUE(tagged[1]->GetParentNode()->IsSameNode(children[4]));
    EXPECT_TRUE(MsxmlUtil::GetFirstChildElementByTag(root, L"a")->IsSameNode(children[2]));
    EXPECT_EQ(MsxmlUtil::GetFirstChildElementByTag(root, L"none"), nullptr);

    // Readers give their defaults for a null element.
    std::vector<XmlElementPtr> none;
    MsxmlUtil::GetChildElements(nullptr, none);
    MsxmlUtil::GetChildElementsByTag(nullptr, L"a", none);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(MsxmlUtil::GetFirstChildElementByTag(nullptr, L"a"), nullptr);
    EXPECT_EQ(MsxmlUtil::GetChildTextByWstring(nullptr, L"a", L"default"), L"default");
    EXPECT_TRUE(MsxmlUtil::GetChildTextByWstringVector(nullptr, L"a", L"").empty());
    EXPECT_EQ(MsxmlUtil::GetChildTextByInt(nullptr, L"a", 17), 17);
}

TEST_F(MsxmlUtilTest, ChildTextsIncludeDescendantsAndFallBackToTheDefault)
{
    // The first name has its text split between itself and a nested element; reading joins the two
    // parts in document order.
    Load(L"<root><name>\u90E8<i>\u54C1</i></name><name>second</name><empty/></root>");
    EXPECT_EQ(MsxmlUtil::GetChildTextByWstring(root, L"name", L"d"), L"\u90E8\u54C1");
    // An element that is there but empty gives its empty text; the default is for a missing
    // element only. The numeric readers below differ in this.
    EXPECT_EQ(MsxmlUtil::GetChildTextByWstring(root, L"empty", L"d"), L"");
    EXPECT_EQ(MsxmlUtil::GetChildTextByWstring(root, L"missing", L"d"), L"d");
    EXPECT_EQ(MsxmlUtil::GetChildTextByWstringVector(root, L"name", L"unused"),
              (std::vector<std::wstring>{L"\u90E8\u54C1", L"second"}));
    EXPECT_TRUE(MsxmlUtil::GetChildTextByWstringVector(root, L"missing", L"").empty());
}

TEST_F(MsxmlUtilTest, TypedChildTextsConvertLeadingNumbers)
{
    struct Case
    {
        std::wstring text;   // L"<missing>" for no element
        int asInt;
        double asDouble;
        bool asBool;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Leading white space is skipped and the number ends at the first character that does not fit.
    // So "+3.75e2xyz" is 3 as an int and 375 as a double. Ints outside the range stop at INT_MAX
    // or INT_MIN. A text without a number gives 0, not the default. The bool follows the int and
    // not the double: ".5" is false, while "-1e-999" is true because its int is -1.
    const Case cases[] = {
        {L"<missing>", -5, -5.5, true},   // the defaults
        {L"", -5, -5.5, true},            // empty text: the defaults
        {L"42", 42, 42.0, true},
        {L"  -7 apples", -7, -7.0, true},
        {L"+3.75e2xyz", 3, 375.0, true},
        {L".5", 0, 0.5, false},
        {L"word", 0, 0.0, false},
        {L"true", 0, 0.0, false},
        {L"0", 0, 0.0, false},
        {L"99999999999", INT_MAX, 99999999999.0, true},
        {L"-99999999999", INT_MIN, -99999999999.0, true},
        {L"1e", 1, 1.0, true},
        {L"1e999", 1, inf, true},
        {L"-1e-999", -1, -0.0, true},
        {L"\t\n12", 12, 12.0, true},
    };
    for (const Case& c : cases)
    {
        if (c.text == L"<missing>")
            Load(L"<root/>");
        else
        {
            Load(L"<root><v/></root>");
            // The text is set on the element and not written into the XML, so the tab and line
            // feed of the last case reach the reader without passing through the parser.
            root->GetElementsByTagName(L"v").front()->SetText(c.text);
        }
        const std::string label(c.text.begin(), c.text.end());
        EXPECT_EQ(MsxmlUtil::GetChildTextByInt(root, L"v", -5), c.asInt) << label;
        // Zeros compare equal whatever their sign, so the -0.0 case checks the size of the result
        // and not its sign.
        EXPECT_EQ(MsxmlUtil::GetChildTextByDouble(root, L"v", -5.5), c.asDouble) << label;
        EXPECT_EQ(MsxmlUtil::GetChildTextByFloat(root, L"v", -5.5f), static_cast<float>(c.asDouble)) << label;
        EXPECT_EQ(MsxmlUtil::GetChildTextByBool(root, L"v", true), c.asBool) << label;
    }
    // The largest float is about 3.4e38, so 1e39 becomes infinity, and 1e-50 lies below the
    // smallest float and becomes 0. The double reader still gives 1e39, so the loss comes from
    // narrowing alone.
    Load(L"<root><v>1e39</v><w>1e-50</w></root>");   // beyond the float range
    EXPECT_EQ(MsxmlUtil::GetChildTextByFloat(root, L"v", 0.0f), std::numeric_limits<float>::infinity());
    EXPECT_EQ(MsxmlUtil::GetChildTextByFloat(root, L"w", 1.0f), 0.0f);
    EXPECT_EQ(MsxmlUtil::GetChildTextByDouble(root, L"v", 0.0), 1e39);
}

// ---------------------------------------------------------------- creation and layout

TEST_F(MsxmlUtilTest, CreatedElementsAreLaidOutWithTabsAndLineFeeds)
{
    // Layout is added as text in the order of the calls. The line feed after an opening tag has to
    // be added before the first child, and the tab in front of a closing tag after the last one.
    MsxmlUtil::AddCarriageReturn(document, root);
    const XmlElementPtr group = MsxmlUtil::CreateEmptyElement(document, root, L"group", 1);
    MsxmlUtil::AddCarriageReturn(document, group);
    MsxmlUtil::CreateEmptyElement(document, group, L"item", 2);
    MsxmlUtil::SetChildElement(document, group, L"\u540D\u524D", L"\u90E8\u54C1", 2, true);
    MsxmlUtil::AddIndent(document, group, 1);
    MsxmlUtil::CreateEmptyElement(document, root, L"flat", 0);
    // Without a level no layout is added at all, so the closing root tag follows directly. Level 0
    // above adds no tab but still ends the line.
    MsxmlUtil::CreateEmptyElement(document, root, L"bare");
    MsxmlUtil::AddIndent(document, root, 0);
    MsxmlUtil::AddIndent(document, root, -3);
    // Called last, yet the declaration stands first in the text: it is put at the head of the
    // document and not appended.
    MsxmlUtil::AddXMLDeclaration(document);

    EXPECT_EQ(document->GetXml(),
              L"<?xml version='1.0' encoding='UTF-8'?>\n"
              L"<root>\n"
              L"\t<group>\n"
              L"\t\t<item/>\n"
              L"\t\t<\u540D\u524D>\u90E8\u54C1</\u540D\u524D>\n"
              L"\t</group>\n"
              L"<flat/>\n"
              L"<bare/></root>\n");
    // The indentations of level 0 and below are empty text nodes of their own.
    const auto nodes = root->GetChildNodes();
    // The element bare is at index 6, with the two empty texts behind it. GetXml cannot show them,
    // so they are counted among the nodes.
    ASSERT_EQ(nodes.size(), 9u);
    EXPECT_EQ(nodes[7]->GetNodeType(), XmlNodeType::Text);
    EXPECT_EQ(nodes[7]->GetText(), L"");
    EXPECT_EQ(nodes[8]->GetText(), L"");

    // The same document read back gives the same texts.
    const XmlDocumentPtr copy = XmlDocument::Create();
    copy->LoadXml(document->GetXml());
    EXPECT_EQ(MsxmlUtil::GetChildTextByWstring(copy->GetDocumentElement(), L"\u540D\u524D", L""), L"\u90E8\u54C1");
    // The tabs and line feeds survive the reading as text, so writing the copy neither loses
    // layout nor adds a second one.
    EXPECT_EQ(copy->GetXml(), document->GetXml());
}

TEST_F(MsxmlUtilTest, SetChildElementUpdatesTheFirstElementWithTheTag)
{
    MsxmlUtil::SetChildElement(document, root, L"v", L"one", 0, false);
    // Level 3 and the line end are meant for a new element; on one that exists they add nothing,
    // as the text below shows.
    MsxmlUtil::SetChildElement(document, root, L"v", L"two", 3, true);   // exists: only the text changes
    EXPECT_EQ(document->GetXml(), L"<root><v>two</v></root>\n");

    EXPECT_THROW(MsxmlUtil::SetChildElement(nullptr, root, L"v", L"x", 0, false), XmlDomError);
    EXPECT_THROW(MsxmlUtil::SetChildElement(document, nullptr, L"v", L"x", 0, false), XmlDomError);
    EXPECT_THROW(MsxmlUtil::CreateEmptyElement(document, nullptr, L"v"), XmlDomError);
    // Blanks are not allowed in an XML name. The level of 1 would put a tab in front, so the check
    // below can show that the name is refused before any layout is added.
    EXPECT_THROW(MsxmlUtil::CreateEmptyElement(document, root, L"not a name", 1), XmlDomError);
    EXPECT_EQ(document->GetXml(), L"<root><v>two</v></root>\n");   // a refused tag added no layout
    EXPECT_THROW(MsxmlUtil::AddIndent(nullptr, root, 1), XmlDomError);
    EXPECT_THROW(MsxmlUtil::AddCarriageReturn(document, nullptr), XmlDomError);
    EXPECT_THROW(MsxmlUtil::AddXMLDeclaration(nullptr), XmlDomError);
}

TEST_F(MsxmlUtilTest, SetChildElementsMakesTheTaggedElementsHoldTheTexts)
{
    Load(L"<root><t>a</t><t>b</t><t>c</t><other/></root>");
    // Two texts for three elements: the first two are rewritten where they stand and the third is
    // removed.
    MsxmlUtil::SetChildElements(document, root, L"t", {L"x", L"y"}, 0, false);
    EXPECT_EQ(document->GetXml(), L"<root><t>x</t><t>y</t><other/></root>\n");

    // Four texts for two elements: the existing ones keep their place before other, and the two
    // new ones go to the end of the root, each with one tab and a line feed.
    MsxmlUtil::SetChildElements(document, root, L"t", {L"1", L"2", L"3", L"4"}, 1, true);
    EXPECT_EQ(document->GetXml(), L"<root><t>1</t><t>2</t><other/>\t<t>3</t>\n\t<t>4</t>\n</root>\n");
    EXPECT_EQ(MsxmlUtil::GetChildTextByWstringVector(root, L"t", L""),
              (std::vector<std::wstring>{L"1", L"2", L"3", L"4"}));

    // With no texts all the tagged elements are surplus and are removed.
    MsxmlUtil::SetChildElements(document, root, L"t", {}, 0, false);
    EXPECT_TRUE(root->GetElementsByTagName(L"t").empty());

    // A surplus element deeper down cannot be removed through the parent.
    Load(L"<root><t>a</t><g><t>b</t></g></root>");
    EXPECT_THROW(MsxmlUtil::SetChildElements(document, root, L"t", {L"only"}, 0, false), XmlDomError);
}

TEST_F(MsxmlUtilTest, XmlDeclarationIsPutAtTheHeadOnce)
{
    Load(L"<?xml version=\"1.0\" standalone=\"yes\"?><!--first comment--><root/>");
    // The loaded declaration is replaced as a whole, so its standalone part is gone. The second
    // call finds one in place and must not add another.
    MsxmlUtil::AddXMLDeclaration(document);
    MsxmlUtil::AddXMLDeclaration(document);
    EXPECT_EQ(document->GetXml(), L"<?xml version='1.0' encoding='UTF-8'?>\n<!--first comment-->\n<root/>\n");

    Load(L"<!--no declaration--><root/>");
    MsxmlUtil::AddXMLDeclaration(document);
    EXPECT_EQ(document->GetXml(), L"<?xml version='1.0' encoding='UTF-8'?>\n<!--no declaration-->\n<root/>\n");

    // A document without a root element takes a declaration too.
    const XmlDocumentPtr empty = XmlDocument::Create();
    MsxmlUtil::AddXMLDeclaration(empty);
    EXPECT_EQ(empty->GetXml(), L"<?xml version='1.0' encoding='UTF-8'?>\n");
}

} // namespace
