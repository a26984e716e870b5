/*
 * Builds SVG text in two stages. An element gathers its tag and attributes as strings, with
 * numbers already formatted when a setter runs; the exporter later takes a start tag, an end tag
 * or the empty form from it and appends that to one text buffer. The stack of open elements gives
 * both the indentation and the end tags still owed, so pushes and pops have to nest. Setters must
 * run before the push, since the start tag is written at that moment.
 */
#include "core/exchange/SvgExporter.h"

#include <charconv>
#include <stdexcept>

#include "core/base/NumberText.h"

namespace Vy {

namespace {

std::string Format(const char* format, double value)
{
    Vy::ostringstream text(1, 32);
    text.Append(format, value);
    return text.str();
}

std::string Format(const char* format, int value)
{
    Vy::ostringstream text(1, 16);
    text.Append(format, value);
    return text.str();
}

std::string Real(double value)
{
    return Format("%.3lf", value);
}

std::string Integer(LONG value)
{
    return Format("%d", static_cast<int>(value));
}

// The difference of two coordinates (a width or height), which 32 bits
// cannot always hold.
std::string Extent(LONG from, LONG to)
{
    // Both ends are widened before the subtraction: from -2000000000 to 2000000000 gives
    // 4000000000, which a 32-bit LONG would overflow.
    return std::to_string(static_cast<long long>(to) - static_cast<long long>(from));
}

// A scale factor multiplies every coordinate beneath it, so it keeps every
// digit: "%.3lf" when that text reads back as the factor itself, else the
// shortest text that does.
std::string Factor(double value)
{
    const std::string fixed = Real(value);
    double readBack = 0.0;
    const auto read = std::from_chars(fixed.data(), fixed.data() + fixed.size(), readBack);
    // For 0.5 the text "0.500" reads back exactly and is kept; for 0.0001 the text is "0.000",
    // which would flatten everything beneath it, so the longer form is taken.
    if (read.ec == std::errc() && read.ptr == fixed.data() + fixed.size() && readBack == value)
        return fixed;
    return ShortestDoubleText(value);
}

// An attribute value as XML text inside double quotes: markup characters
// and the blanks a parser would fold into spaces are written as references,
// so that the value reads back as it was given.
std::string EscapedValue(const std::string& value)
{
    std::string out;
    out.reserve(value.size());
    // One pass over the source characters, so the '&' of a reference just written is not escaped
    // again. Bytes of multi-byte UTF-8 characters fall to the default case and pass unchanged.
    for (const char c : value)
    {
        switch (c)
        {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out.push_back(c); break;
        }
    }
    return out;
}

std::string ColorValue(const unsigned long* color)
{
    if (!color)
        return "none";
    // The low byte is printed first, which turns the Windows order into the RRGGBB order of SVG:
    // 0x000080FF becomes "#FF8000".
    Vy::ostringstream text(1, 8);
    text.Append("#");
    text.Append("%02X", static_cast<unsigned char>(*color & 0xFFu));
    text.Append("%02X", static_cast<unsigned char>((*color >> 8) & 0xFFu));
    text.Append("%02X", static_cast<unsigned char>((*color >> 16) & 0xFFu));
    return text.str();
}

} // namespace

// ---------------------------------------------------------------- elements

SvgElement::SvgElement(const char* tag) : m_tag(tag ? tag : "") {}

SvgElement::~SvgElement() = default;

void SvgElement::AddAttribute(const char* name, const char* value)
{
    // Name and value are copied into strings, which lets the setters pass c_str() of a temporary.
    // A null pointer is stored as an empty string.
    m_attributes.emplace_back(name ? name : "", value ? value : "");
}

// Leaves the tag open after the last attribute, so that WriteAll can finish it with "/>" and
// WriteBegin with ">".
void SvgElement::WriteBody(Vy::ostringstream& out) const
{
    out.Append("<").Append(m_tag);
    for (const auto& [name, value] : m_attributes)
        out.Append(" ").Append(name).Append("=\"").Append(EscapedValue(value)).Append("\"");
}

void SvgElement::WriteAll(Vy::ostringstream& out) const
{
    WriteBody(out);
    out.Append("/>");
}

void SvgElement::WriteBegin(Vy::ostringstream& out) const
{
    WriteBody(out);
    out.Append(">");
}

void SvgElement::WriteEnd(Vy::ostringstream& out) const
{
    out.Append("</").Append(m_tag).Append(">");
}

SvgFileHeaderElement::SvgFileHeaderElement() : SvgElement("svg")
{
    AddAttribute("version", "1.1");
    AddAttribute("xmlns", "http://www.w3.org/2000/svg");
}

void SvgFileHeaderElement::SetRect(const CRect& rect)
{
    // The last two numbers are extents, not the right and bottom edges: left 10, top 20, right
    // 110, bottom 70 gives "10 20 100 50".
    const std::string value = Integer(rect.left) + " " + Integer(rect.top) + " " + Extent(rect.left, rect.right) +
                              " " + Extent(rect.top, rect.bottom);
    AddAttribute("viewBox", value.c_str());
}

void SvgFileHeaderElement::SetSize(const CSize& size)
{
    AddAttribute("width", (Integer(size.cx) + "px").c_str());
    AddAttribute("height", (Integer(size.cy) + "px").c_str());
}

SvgAttributeElement::SvgAttributeElement(const char* tag) : SvgElement(tag) {}

void SvgAttributeElement::SetClipPath(const char* id)
{
    AddAttribute("clip-path", (std::string("url(#") + (id ? id : "") + ")").c_str());
}

void SvgAttributeElement::SetColor(const unsigned long* stroke, const unsigned long* fill)
{
    AddAttribute("stroke", ColorValue(stroke).c_str());
    AddAttribute("fill", ColorValue(fill).c_str());
}

void SvgAttributeElement::SetID(const char* id)
{
    AddAttribute("id", id);
}

void SvgAttributeElement::SetLineCap(CapType cap)
{
    const char* value = cap == CapButt ? "butt" : cap == CapRound ? "round" : cap == CapSquare ? "square" : "inherit";
    AddAttribute("stroke-linecap", value);
}

void SvgAttributeElement::SetLineDashArray(const char* dashes)
{
    AddAttribute("stroke-dasharray", dashes);
}

void SvgAttributeElement::SetLineJoin(JoinType join)
{
    const char* value =
        join == JoinMiter ? "miter" : join == JoinRound ? "round" : join == JoinBevel ? "bevel" : "inherit";
    AddAttribute("stroke-linejoin", value);
}

void SvgAttributeElement::SetLineWidth(double width)
{
    AddAttribute("stroke-width", Real(width).c_str());
}

SvgClipPathElement::SvgClipPathElement() : SvgAttributeElement("clipPath") {}

SvgGroupElement::SvgGroupElement() : SvgAttributeElement("g") {}

void SvgGroupElement::SetTransform(const ON_2dVector* translate, const ON_2dVector* scale)
{
    // Without this return an empty "transform" attribute would be added.
    if (!translate && !scale)
        return;
    std::string value;
    // SVG applies the list to a point from right to left, so the scale acts first and the
    // translation is not scaled: with translate (10,20) and scale (2,2) the point (1,1) lands on
    // (12,22). Swapping the two parts would move the drawing.
    if (translate)
        value = "translate(" + Real(translate->x) + "," + Real(translate->y) + ")";
    if (scale)
    {
        if (!value.empty())
            value += " ";
        value += "scale(" + Factor(scale->x) + "," + Factor(scale->y) + ")";
    }
    AddAttribute("transform", value.c_str());
}

SvgCircleElement::SvgCircleElement() : SvgAttributeElement("circle") {}

void SvgCircleElement::SetCenter(const ON_2dPoint& center)
{
    AddAttribute("cx", Real(center.x).c_str());
    AddAttribute("cy", Real(center.y).c_str());
}

void SvgCircleElement::SetRadius(double radius)
{
    AddAttribute("r", Real(radius).c_str());
}

SvgRectElement::SvgRectElement() : SvgAttributeElement("rect") {}

// The corners are not put in order here, so the caller passes left no greater than right and top
// no greater than bottom if the extents are to be positive.
void SvgRectElement::SetRect(const CRect& rect)
{
    AddAttribute("x", Integer(rect.left).c_str());
    AddAttribute("y", Integer(rect.top).c_str());
    AddAttribute("width", Extent(rect.left, rect.right).c_str());
    AddAttribute("height", Extent(rect.top, rect.bottom).c_str());
}

SvgLineElement::SvgLineElement() : SvgAttributeElement("line") {}

void SvgLineElement::SetStartEnd(const ON_2dPoint& start, const ON_2dPoint& end)
{
    AddAttribute("x1", Real(start.x).c_str());
    AddAttribute("y1", Real(start.y).c_str());
    AddAttribute("x2", Real(end.x).c_str());
    AddAttribute("y2", Real(end.y).c_str());
}

SvgPointArrayElement::SvgPointArrayElement(const char* tag) : SvgAttributeElement(tag) {}

void SvgPointArrayElement::SetPoints(const std::vector<ON_2dPoint>& points)
{
    if (points.empty())
        return;
    std::string value;
    for (const ON_2dPoint& p : points)
    {
        // The text is empty just before the first point, so the blank falls between points: (0,0)
        // and (10,5) give "0.000 0.000 10.000 5.000".
        if (!value.empty())
            value += " ";
        value += Real(p.x) + " " + Real(p.y);
    }
    AddAttribute("points", value.c_str());
}

SvgPolylineElement::SvgPolylineElement() : SvgPointArrayElement("polyline") {}

SvgPolygonElement::SvgPolygonElement() : SvgPointArrayElement("polygon") {}

// ---------------------------------------------------------------- exporter

SvgExporter::SvgExporter() : m_out(2, 1024)
{
    m_out.Append("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>").EndLine();
}

// Testing the stack first keeps PopElement from throwing inside a destructor. The end tags go to
// m_out, which is destroyed right afterwards, so a caller who wants a complete document pops its
// elements before reading GetExportedString.
SvgExporter::~SvgExporter()
{
    while (!m_stack.empty())
        PopElement();
}

void SvgExporter::WriteIndent()
{
    for (size_t i = 0; i < m_stack.size(); ++i)
        m_out.Append("\t");
}

void SvgExporter::PushElement(boost::shared_ptr<const SvgElement> element)
{
    // Indented before the element joins the stack, so its start tag stands at the parent's depth
    // and its content one tab deeper.
    WriteIndent();
    element->WriteBegin(m_out);
    m_out.EndLine();
    m_stack.push_back(std::move(element));
}

void SvgExporter::PopElement()
{
    if (m_stack.empty())
        throw std::runtime_error("cannot pop svg element");
    // This copy keeps the element alive after pop_back drops the stack's reference; the end tag is
    // still to be written from it.
    const boost::shared_ptr<const SvgElement> element = m_stack.back();
    m_stack.pop_back();
    // Runs after pop_back, so the stack is as deep as it was at the push and the end tag lines up
    // with its start tag.
    WriteIndent();
    element->WriteEnd(m_out);
    m_out.EndLine();
}

void SvgExporter::PushPopElement(boost::shared_ptr<const SvgElement> element)
{
    WriteIndent();
    element->WriteAll(m_out);
    m_out.EndLine();
}

void SvgExporter::WriteString(const char* text)
{
    // The indentation is written once, so the later lines of a text with line breaks start where
    // the text puts them.
    WriteIndent();
    m_out.Append(text);
    m_out.EndLine();
}

// Keeps a reference to the exporter, which must outlive this object. The destructor pops whatever
// is on top, so elements pushed by hand within its life have to be popped before it ends.
SvgAutoPushPop::SvgAutoPushPop(SvgExporter& exporter, boost::shared_ptr<const SvgElement> element)
    : m_exporter(exporter)
{
    m_exporter.PushElement(std::move(element));
}

SvgAutoPushPop::~SvgAutoPushPop()
{
    // An exception leaving a destructor ends the program, so the error PopElement throws on an
    // empty stack is caught here.
    try
    {
        m_exporter.PopElement();
    }
    catch (const std::runtime_error&)
    {
        // the element was popped by hand already; nothing is left to close
    }
}

} // namespace Vy
