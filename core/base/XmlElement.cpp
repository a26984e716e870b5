/*
 * Reads and changes the attributes of one libxml2 element and searches the elements below it.
 * Attributes and tags are matched by their qualified name, prefix included, exactly as written in
 * the document. Found elements are wrapped by the owning document.
 */
#include "core/base/XmlElement.h"

#include "core/base/XmlDocumentImpl.h"

namespace Vy {

using namespace XmlDetail;

namespace {

xmlAttrPtr FindAttribute(xmlNodePtr element, const std::wstring& name)
{
    for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next)
        if (QualifiedName(attribute->ns, attribute->name) == name)
            return attribute;
    return nullptr;
}

} // namespace

std::wstring XmlElement::GetTagName() const
{
    const xmlNodePtr node = Raw();
    return QualifiedName(node->ns, node->name);
}

std::optional<std::wstring> XmlElement::GetAttribute(const std::wstring& name) const
{
    const xmlAttrPtr attribute = FindAttribute(Raw(), name);
    if (!attribute)
        return std::nullopt;
    // An attribute that is present but empty gives an empty string, unlike a missing one. The
    // content is an allocated copy, which TakeXmlString frees.
    return TakeXmlString(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attribute)));
}

void XmlElement::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    // Converted first, so a value XML cannot carry throws before the element is changed.
    const std::string utf8Value = ToXmlUtf8(value, "attribute value");
    const xmlNodePtr node = Raw();
    if (xmlAttrPtr attribute = FindAttribute(node, name))
    {
        // Replace the value of the attribute found by its qualified name.
        xmlNodePtr text = xmlNewDocText(node->doc, reinterpret_cast<const xmlChar*>(utf8Value.c_str()));
        if (!text)
            throw std::bad_alloc();
        // The old value is freed only once its replacement exists, so a failed allocation leaves
        // the attribute intact.
        xmlFreeNodeList(attribute->children);
        text->parent = reinterpret_cast<xmlNodePtr>(attribute);
        attribute->children = attribute->last = text;
        return;
    }
    const std::string utf8Name = ToXmlName(name, "attribute name");
    if (!xmlNewProp(node, reinterpret_cast<const xmlChar*>(utf8Name.c_str()),
                    reinterpret_cast<const xmlChar*>(utf8Value.c_str())))
        throw std::bad_alloc();
}

std::vector<XmlElementPtr> XmlElement::GetElementsByTagName(const std::wstring& tag) const
{
    std::vector<XmlElementPtr> found;
    const xmlNodePtr root = Raw();
    const bool all = (tag == L"*");
    // Pre-order walk without recursion, so that depth costs no stack.
    xmlNodePtr node = root->children;
    while (node)
    {
        if (node->type == XML_ELEMENT_NODE && (all || QualifiedName(node->ns, node->name) == tag))
            found.push_back(std::static_pointer_cast<XmlElement>(GetOwnerDocument()->Wrap(node)));
        if (node->children && node->type == XML_ELEMENT_NODE)
        {
            node = node->children;
            continue;
        }
        // Climbs until a node has a next sibling or the start is reached; the start's own siblings
        // are outside the search. For children a (holding b) and c, the order is a, b, c.
        while (node != root && !node->next)
            node = node->parent;
        if (node == root)
            break;
        node = node->next;
    }
    return found;
}

} // namespace Vy
