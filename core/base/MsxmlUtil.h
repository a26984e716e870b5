// MsxmlUtil: static helpers over the XML document model (XmlDocument,
// XmlElement): typed attributes (numbers, number lists, openNURBS points,
// vectors, colours and transforms), child elements and their texts with
// defaults, and element creation with tab indentation and line feeds.
// The caller creates, loads and saves the document; nothing here opens files.
//
// Attribute texts:
//   double, list of doubles: general notation with at most 15 significant
//     digits ("%.15g", C locale), one blank between values;
//   list of int, list of unsigned 64-bit: decimal, one blank between values;
//   ON_3dPoint, ON_3dVector: x y z as a list of doubles;
//   ON_Xform: the 16 entries row by row as a list of doubles;
//   ON_Color: "#rrggbb", or "#rrggbbaa" when alpha is not 255 (lower-case
//     hexadecimal).
// Reading a list: an empty text gives an empty list; otherwise the text is
// cut at every blank (U+0020, not tabs), and each piece must convert as a
// whole (boost::lexical_cast; "nan" and "inf" read as doubles). A piece that
// does not convert, an empty piece (two blanks, a blank at either end)
// included, throws boost::bad_lexical_cast, the output then holding the
// values before it. Colours are read as "#rgb[a]" (one digit per channel,
// times 16), "#rrggbb[aa]", "rgb(r,g,b)", "rgba(r,g,b,a)" with integers or
// percentages; a text that is none of these, or a "#" text with a character
// that is not a hexadecimal digit, gives false.
//
// The elements "with a tag" under an element are all its descendant
// elements of that name in document order, not only its children.
//
// Exceptions: the attribute, creation and layout operations throw
// XmlDomError for a null document or element and for a DOM operation that
// fails; the child-element and child-text readers catch XmlDomError and give
// their defaults (or what they collected before the error).
//
// Threads: as for the document the elements belong to.
#pragma once

#include "core/base/XmlDocument.h"
#include "core/base/XmlElement.h"

#include <cstdint>
#include <string>
#include <vector>

class ON_3dPoint;
class ON_3dVector;
class ON_Color;
class ON_Xform;

namespace Vy {

class MsxmlUtil
{
public:
    // True when the attribute exists and holds a value of that type; list
    // outputs are emptied first, the other outputs change only on true.
    static bool GetAttribute(const XmlElementPtr& element, const std::wstring& name, std::vector<int>& values);
    static bool GetAttribute(const XmlElementPtr& element, const std::wstring& name, std::vector<double>& values);
    static bool GetAttribute(const XmlElementPtr& element, const std::wstring& name, ON_3dPoint& point);
    static bool GetAttribute(const XmlElementPtr& element, const std::wstring& name, ON_3dVector& vector);
    static bool GetAttribute(const XmlElementPtr& element, const std::wstring& name, ON_Color& color);
    static bool GetAttribute(const XmlElementPtr& element, const std::wstring& name, ON_Xform& xform);

    // Set the attribute, replacing an earlier value.
    static void SetAttribute(const XmlElementPtr& element, const std::wstring& name, double value);
    static void SetAttribute(const XmlElementPtr& element, const std::wstring& name, const std::vector<int>& values);
    static void SetAttribute(const XmlElementPtr& element, const std::wstring& name,
                             const std::vector<double>& values);
    static void SetAttribute(const XmlElementPtr& element, const std::wstring& name,
                             const std::vector<std::uint64_t>& values);
    static void SetAttribute(const XmlElementPtr& element, const std::wstring& name, const ON_3dPoint& point);
    static void SetAttribute(const XmlElementPtr& element, const std::wstring& name, const ON_3dVector& vector);
    static void SetAttribute(const XmlElementPtr& element, const std::wstring& name, const ON_Color& color);
    static void SetAttribute(const XmlElementPtr& element, const std::wstring& name, const ON_Xform& xform);
    static void SetAttributes(const XmlElementPtr& element, const std::wstring& name,
                              const std::vector<double>& values);

    // The colour reader and writer behind GetAttribute/SetAttribute.
    static bool GetAttributeImpl(const XmlElementPtr& element, const std::wstring& name, ON_Color& color);
    static void SetAttributeImpl(const XmlElementPtr& element, const std::wstring& name, const ON_Color& color);

    // Appends, for every child node in order, its element or, for a node
    // that is not an element (text, comment), null.
    static void GetChildElements(const XmlElementPtr& element, std::vector<XmlElementPtr>& children);
    // Appends every element with the tag.
    static void GetChildElementsByTag(const XmlElementPtr& element, const std::wstring& tag,
                                      std::vector<XmlElementPtr>& children);
    // The first element with the tag, or null.
    static XmlElementPtr GetFirstChildElementByTag(const XmlElementPtr& element, const std::wstring& tag);

    // The text of the first element with the tag (including its descendants'
    // text), or defaultValue when there is none.
    static std::wstring GetChildTextByWstring(const XmlElementPtr& element, const std::wstring& tag,
                                              const std::wstring& defaultValue);
    // The texts of all elements with the tag in document order. The third
    // argument is not used.
    static std::vector<std::wstring> GetChildTextByWstringVector(const XmlElementPtr& element,
                                                                 const std::wstring& tag, const std::wstring& unused);
    // The first element's text converted, or defaultValue when there is no
    // such element or its text is empty. Integers: after leading white space
    // an optional sign and decimal digits up to the first other character (0
    // without digits; saturated at the int range). Reals: the longest leading
    // decimal number after white space (0 without one; out of range gives
    // infinity or 0). Bool: the integer is not 0 (so "true" reads as false).
    static bool GetChildTextByBool(const XmlElementPtr& element, const std::wstring& tag, bool defaultValue);
    static int GetChildTextByInt(const XmlElementPtr& element, const std::wstring& tag, int defaultValue);
    static double GetChildTextByDouble(const XmlElementPtr& element, const std::wstring& tag, double defaultValue);
    static float GetChildTextByFloat(const XmlElementPtr& element, const std::wstring& tag, float defaultValue);

    // A new element with the tag appended to parent.
    static XmlElementPtr CreateEmptyElement(const XmlDocumentPtr& document, const XmlElementPtr& parent,
                                            const std::wstring& tag);
    // The same laid out: level tabs before it (when level > 0) and a line
    // feed after it (always), both as text nodes of parent.
    static XmlElementPtr CreateEmptyElement(const XmlDocumentPtr& document, const XmlElementPtr& parent,
                                            const std::wstring& tag, int level);

    // Sets the text of the first element with the tag, creating it (after
    // level tabs when level > 0, followed by a line feed when lineBreak) when
    // there is none.
    static void SetChildElement(const XmlDocumentPtr& document, const XmlElementPtr& parent,
                                const std::wstring& tag, const std::wstring& text, int level, bool lineBreak);
    // Makes the elements with the tag hold texts in order: surplus elements
    // are removed from parent (XmlDomError when one is not a direct child),
    // missing ones created as by SetChildElement.
    static void SetChildElements(const XmlDocumentPtr& document, const XmlElementPtr& parent,
                                 const std::wstring& tag, const std::vector<std::wstring>& texts, int level,
                                 bool lineBreak);

    // Appends a text node of level tabs (empty for level <= 0) to element.
    static void AddIndent(const XmlDocumentPtr& document, const XmlElementPtr& element, int level);
    // Appends a text node holding one line feed to element.
    static void AddCarriageReturn(const XmlDocumentPtr& document, const XmlElementPtr& element);
    // Puts <?xml version='1.0' encoding='UTF-8'?> at the head of the
    // document, replacing a processing instruction that was first.
    static void AddXMLDeclaration(const XmlDocumentPtr& document);
};

} // namespace Vy
