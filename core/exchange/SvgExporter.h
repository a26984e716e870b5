#pragma once
// A small SVG 1.1 writer: element objects that collect attributes in the
// order they are set, and an exporter that writes them as indented XML text
// into a string, keeping a stack of open elements.
//
// Attributes are never replaced or merged (setting one twice writes it
// twice). Attribute values are written as XML text ('&', '<', '>', '"',
// tab, line feed and carriage return as references), so any value reads
// back as it was set; names, and the text of WriteString, are written as
// they stand. Numbers: real numbers "%.3lf" (any size, '.' as decimal
// point), except scale factors, which keep that form only where it reads
// back as the factor and otherwise take the shortest text that does;
// integers "%d", widths and heights in 64 bits; colour bytes "%02X".
// Colours are Windows colour values (red in the low byte, then green, then
// blue).
//
// Exporter text: the XML declaration, then one line per push, pop, empty
// element or string, each indented by one tab per open element and ended by
// CR LF. PopElement on an empty stack throws std::runtime_error "cannot pop
// svg element"; the destructor closes every element still open.
//
// Elements and exporters are not copyable and belong to one thread at a
// time; elements are shared (an element may be pushed into several
// exporters and is not changed by writing).

#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "core/base/TextBuilder.h"
#include "platform/opennurbs/ON_Point.h"
#include "platform/win32/AtlTypes.h"

namespace Vy {

class SvgElement
{
public:
    explicit SvgElement(const char* tag);
    virtual ~SvgElement();
    SvgElement(const SvgElement&) = delete;
    SvgElement& operator=(const SvgElement&) = delete;

    void AddAttribute(const char* name, const char* value);
    // "<tag a="v" .../>".
    void WriteAll(Vy::ostringstream& out) const;
    // "<tag a="v" ...>".
    void WriteBegin(Vy::ostringstream& out) const;
    // "</tag>".
    void WriteEnd(Vy::ostringstream& out) const;

protected:
    void WriteBody(Vy::ostringstream& out) const;

private:
    std::string m_tag;
    std::vector<std::pair<std::string, std::string>> m_attributes;
};

// The root element "svg": version "1.1" and the SVG namespace first.
class SvgFileHeaderElement : public SvgElement
{
public:
    SvgFileHeaderElement();
    // "viewBox" = left top width height.
    void SetRect(const CRect& rect);
    // "width" and "height" in pixels ("100px").
    void SetSize(const CSize& size);
};

class SvgAttributeElement : public SvgElement
{
public:
    enum CapType : int
    {
        CapButt = 0,
        CapRound = 1,
        CapSquare = 2
    };
    enum JoinType : int
    {
        JoinMiter = 0,
        JoinRound = 1,
        JoinBevel = 2
    };

    explicit SvgAttributeElement(const char* tag);
    // "clip-path" = "url(#id)".
    void SetClipPath(const char* id);
    // "stroke", then "fill": "#RRGGBB", or "none" for a null pointer.
    void SetColor(const unsigned long* stroke, const unsigned long* fill);
    void SetID(const char* id);
    // Any other value writes "inherit".
    void SetLineCap(CapType cap);
    void SetLineDashArray(const char* dashes);
    void SetLineJoin(JoinType join);
    void SetLineWidth(double width);
};

class SvgClipPathElement : public SvgAttributeElement
{
public:
    SvgClipPathElement();
};

class SvgGroupElement : public SvgAttributeElement
{
public:
    SvgGroupElement();
    // "transform" = "translate(x,y)", then "scale(x,y)", either may be null;
    // nothing when both are.
    void SetTransform(const ON_2dVector* translate, const ON_2dVector* scale);
};

class SvgCircleElement : public SvgAttributeElement
{
public:
    SvgCircleElement();
    void SetCenter(const ON_2dPoint& center);
    void SetRadius(double radius);
};

class SvgRectElement : public SvgAttributeElement
{
public:
    SvgRectElement();
    // "x", "y", "width" (right - left), "height" (bottom - top).
    void SetRect(const CRect& rect);
};

class SvgLineElement : public SvgAttributeElement
{
public:
    SvgLineElement();
    void SetStartEnd(const ON_2dPoint& start, const ON_2dPoint& end);
};

class SvgPointArrayElement : public SvgAttributeElement
{
public:
    explicit SvgPointArrayElement(const char* tag);
    // "points" = "x y x y ..."; nothing for no points.
    void SetPoints(const std::vector<ON_2dPoint>& points);
};

class SvgPolylineElement : public SvgPointArrayElement
{
public:
    SvgPolylineElement();
};

class SvgPolygonElement : public SvgPointArrayElement
{
public:
    SvgPolygonElement();
};

class SvgExporter
{
public:
    // Writes the XML declaration and a line end.
    SvgExporter();
    // Closes every element still open.
    virtual ~SvgExporter();
    SvgExporter(const SvgExporter&) = delete;
    SvgExporter& operator=(const SvgExporter&) = delete;

    void PushElement(boost::shared_ptr<const SvgElement> element);
    void PopElement();
    // The element in its empty form; the stack is unchanged.
    void PushPopElement(boost::shared_ptr<const SvgElement> element);
    // The text as it is, on a line of its own.
    void WriteString(const char* text);
    const std::string& GetExportedString() const { return m_out.str(); }

protected:
    void WriteIndent();

private:
    Vy::ostringstream m_out;
    std::vector<boost::shared_ptr<const SvgElement>> m_stack;
};

// Pushes an element for the life of the object.
class SvgAutoPushPop
{
public:
    SvgAutoPushPop(SvgExporter& exporter, boost::shared_ptr<const SvgElement> element);
    ~SvgAutoPushPop();
    SvgAutoPushPop(const SvgAutoPushPop&) = delete;
    SvgAutoPushPop& operator=(const SvgAutoPushPop&) = delete;

private:
    SvgExporter& m_exporter;
};

} // namespace Vy
