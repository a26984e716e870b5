// XmlElement: an element node of an XmlDocument, with its attributes and the
// search for descendant elements by tag. See XmlNode for handles, lifetime,
// threads and exceptions.
#pragma once

#include "core/base/XmlNode.h"

#include <optional>

namespace Vy {

class XmlElement : public XmlNode
{
public:
    // The qualified name ("prefix:name" when the element has a prefix).
    std::wstring GetTagName() const;

    // The value of the attribute of that qualified name, or nothing when the
    // element has no such attribute.
    std::optional<std::wstring> GetAttribute(const std::wstring& name) const;

    // Sets the attribute, replacing an earlier value. XmlDomError for a name
    // that is not an XML name or a value XML cannot carry.
    void SetAttribute(const std::wstring& name, const std::wstring& value);

    // Every descendant element (not this element) whose qualified name is
    // tag, in document order; "*" gives every descendant element.
    std::vector<XmlElementPtr> GetElementsByTagName(const std::wstring& tag) const;

private:
    friend class XmlDocument;
    using XmlNode::XmlNode;
};

} // namespace Vy
