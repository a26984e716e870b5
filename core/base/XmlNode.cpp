/*
 * Carries out the node handles' operations on libxml2's own tree. Each operation first resolves
 * its handle with Raw(), then reads the libxml2 fields directly or, to change the tree's shape,
 * goes through the document's Impl (Adopt, Detach, Link). Wide text is converted to UTF-8 on the
 * way in and back on the way out. AppendChild is InsertBefore with no reference, so the rules for
 * placing a node stand in one place, and they are checked before the tree is touched.
 */
#include "core/base/XmlNode.h"

#include "core/base/XmlDocumentImpl.h"

namespace Vy {

using namespace XmlDetail;

namespace {

bool CanHoldChildren(xmlNodePtr node)
{
    return node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE;
}

} // namespace

// The handle shares ownership of the document but only points at the node, so destroying a handle
// frees no libxml2 node.
XmlNode::XmlNode(XmlDocumentPtr document, xmlNodePtr node) : m_document(std::move(document)), m_node(node) {}

XmlNode::~XmlNode() = default;

// A null m_node is resolved at each call, so a document handle follows whichever doc Impl holds at
// that moment. The cast works because xmlDoc starts with the same fields as xmlNode (type,
// children, parent, next, doc); only those shared fields may be read through the result when it is
// a document.
xmlNodePtr XmlNode::Raw() const
{
    return m_node ? m_node : reinterpret_cast<xmlNodePtr>(m_document->GetImpl().doc);
}

XmlNodeType XmlNode::GetNodeType() const
{
    switch (Raw()->type)
    {
    case XML_ELEMENT_NODE: return XmlNodeType::Element;
    case XML_TEXT_NODE: return XmlNodeType::Text;
    case XML_CDATA_SECTION_NODE: return XmlNodeType::CData;
    case XML_COMMENT_NODE: return XmlNodeType::Comment;
    case XML_PI_NODE: return XmlNodeType::ProcessingInstruction;
    case XML_DOCUMENT_NODE: return XmlNodeType::Document;
    default: return XmlNodeType::Other;
    }
}

std::wstring XmlNode::GetNodeName() const
{
    const xmlNodePtr node = Raw();
    switch (node->type)
    {
    case XML_ELEMENT_NODE: return QualifiedName(node->ns, node->name);
    case XML_PI_NODE: return FromXmlUtf8(node->name);
    case XML_TEXT_NODE: return L"#text";
    case XML_CDATA_SECTION_NODE: return L"#cdata-section";
    case XML_COMMENT_NODE: return L"#comment";
    case XML_DOCUMENT_NODE: return L"#document";
    default: return FromXmlUtf8(node->name);
    }
}

std::wstring XmlNode::GetText() const
{
    const xmlNodePtr node = Raw();
    if (node->type == XML_DOCUMENT_NODE)
    {
        // The document's text is that of its root element; libxml2 would
        // also add the content of top-level comments and instructions.
        const xmlNodePtr root = xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(node));
        return root ? TakeXmlString(xmlNodeGetContent(root)) : std::wstring();
    }
    return TakeXmlString(xmlNodeGetContent(node));
}

void XmlNode::SetText(const std::wstring& text)
{
    const xmlNodePtr node = Raw();
    XmlDocument::Impl& impl = m_document->GetImpl();
    switch (node->type)
    {
    case XML_ELEMENT_NODE:
    {
        // Conversion and the making of the new text node come before the first Detach, so text
        // that is refused leaves the old children in place.
        const std::string utf8 = ToXmlUtf8(text, "text");
        xmlNodePtr replacement = nullptr;
        if (!utf8.empty())
            replacement = impl.Adopt(xmlNewDocText(node->doc, reinterpret_cast<const xmlChar*>(utf8.c_str())));
        // Each pass takes the current first child, so the loop relies on Detach moving
        // node->children on to the next sibling. Children are detached and not freed because
        // handles may still name them.
        while (node->children)
            impl.Detach(node->children);
        if (replacement)
            impl.Link(node, replacement, nullptr);
        return;
    }
    case XML_PI_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    {
        const std::string utf8 = ToXmlUtf8(text, "text");
        if (node->type == XML_PI_NODE && utf8.find("?>") != std::string::npos)
            throw XmlDomError("processing-instruction data cannot hold \"?>\"");
        if (node->type == XML_CDATA_SECTION_NODE && utf8.find("]]>") != std::string::npos)
            throw XmlDomError("a CDATA section cannot hold \"]]>\"");
        // The last character matters too: the text "a-" would run into the dashes that close the
        // comment and form a "--" inside it.
        if (node->type == XML_COMMENT_NODE && (utf8.find("--") != std::string::npos || (!utf8.empty() && utf8.back() == '-')))
            throw XmlDomError("a comment cannot hold \"--\" or end with \"-\"");
        // For these node types libxml2 stores the bytes as given and parses no entity references,
        // so "&" needs no escaping here.
        xmlNodeSetContentLen(node, reinterpret_cast<const xmlChar*>(utf8.c_str()), static_cast<int>(utf8.size()));
        return;
    }
    default:
        throw XmlDomError("the text of this node cannot be set");
    }
}

std::vector<XmlNodePtr> XmlNode::GetChildNodes() const
{
    std::vector<XmlNodePtr> children;
    for (xmlNodePtr child = Raw()->children; child; child = child->next)
        children.push_back(m_document->Wrap(child));
    return children;
}

XmlNodePtr XmlNode::GetFirstChild() const
{
    return m_document->Wrap(Raw()->children);
}

XmlNodePtr XmlNode::GetParentNode() const
{
    const xmlNodePtr parent = Raw()->parent;
    if (!parent)
        return nullptr;
    if (parent->type == XML_DOCUMENT_NODE)
    {
        // The parent is the current document only while the node belongs to
        // it; a node of a replaced content keeps its old, unreachable tree.
        if (parent == reinterpret_cast<xmlNodePtr>(m_document->GetImpl().doc))
            return m_document->AsNode();
        return nullptr;
    }
    return m_document->Wrap(parent);
}

XmlNodePtr XmlNode::AppendChild(const XmlNodePtr& child)
{
    return InsertBefore(child, nullptr);
}

// Every check below runs before Detach, so a refused insertion leaves child where it was. The
// document comparison comes first, because the later pointer comparisons only make sense within
// one document.
XmlNodePtr XmlNode::InsertBefore(const XmlNodePtr& child, const XmlNodePtr& reference)
{
    if (!child)
        throw XmlDomError("no node to insert");
    if (child->m_document != m_document)
        throw XmlDomError("the node to insert belongs to another document");
    XmlDocument::Impl& impl = m_document->GetImpl();
    const xmlNodePtr parent = Raw();
    const xmlNodePtr node = child->Raw();
    if (parent->type == XML_DOCUMENT_NODE && parent != reinterpret_cast<xmlNodePtr>(impl.doc))
        throw XmlDomError("the document's earlier content cannot take nodes");
    // Belonging to the same XmlDocument is not enough: after its content was replaced, a node of
    // the old tree still has the old doc in node->doc.
    if (node->doc != impl.doc)
        throw XmlDomError("the node to insert belongs to the document's earlier content");
    if (!CanHoldChildren(parent))
        throw XmlDomError("this node cannot hold children");
    if (node->type == XML_DOCUMENT_NODE)
        throw XmlDomError("a document cannot be inserted");
    // The walk starts at parent itself, which also refuses inserting a node into itself. With A
    // holding B and B holding C, inserting A into C visits C, B, then A and throws; without this
    // the tree would become a cycle.
    for (xmlNodePtr ancestor = parent; ancestor; ancestor = ancestor->parent)
        if (ancestor == node)
            throw XmlDomError("a node cannot be inserted into itself or its descendants");
    xmlNodePtr before = nullptr;
    if (reference)
    {
        before = reference->Raw();
        if (reference->m_document != m_document || before->parent != parent)
            throw XmlDomError("the reference node is not a child of this node");
        // Going on would detach the very node that marks the position for Link.
        if (before == node)
            return child;   // already in place
    }
    if (parent->type == XML_DOCUMENT_NODE)
    {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
            throw XmlDomError("a document cannot hold text");
        if (node->type == XML_ELEMENT_NODE)
        {
            const xmlNodePtr root = xmlDocGetRootElement(impl.doc);
            // Comparing with node lets the present root be moved among the top-level comments and
            // instructions, as it is detached before it is linked again.
            if (root && root != node)
                throw XmlDomError("a document holds only one root element");
        }
    }
    // Room is made while the tree is still unchanged, so a failed allocation here throws with
    // child in its old place.
    impl.detached.reserve(impl.detached.size() + 1);
    impl.Detach(node);
    impl.Link(parent, node, before);
    return child;
}

XmlNodePtr XmlNode::RemoveChild(const XmlNodePtr& child)
{
    // The null test must stay first, since the other two dereference child. Only a direct child
    // passes; a deeper descendant has another parent and is refused.
    if (!child || child->m_document != m_document || child->Raw()->parent != Raw())
        throw XmlDomError("the node to remove is not a child of this node");
    m_document->GetImpl().Detach(child->Raw());
    return child;
}

bool XmlNode::IsSameNode(const XmlNodePtr& other) const
{
    // Comparing Raw() and not m_node makes a document handle with a null node equal to one that
    // stores the current doc's address.
    return other && other->m_document == m_document && other->Raw() == Raw();
}

} // namespace Vy
