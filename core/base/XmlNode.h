// XmlNode: a handle to one node of an XmlDocument (element, text, CDATA
// section, comment, processing instruction or the document node itself).
//
// Handles are made by the document and by queries, each call giving a new
// handle object; IsSameNode tells whether two handles name the same node.
// Every handle keeps its document alive, and a node lives as long as its
// document, also after it was removed from the tree (it can be inserted
// again). Elements come as XmlElement; std::dynamic_pointer_cast<XmlElement>
// asks a node for its element interface.
//
// Text is wide text with one code point per wchar_t; a text, name or value
// holding a character that XML 1.0 cannot carry (most control characters,
// surrogates, U+FFFE, U+FFFF) is refused with XmlDomError, so that every
// document this model holds can be written and read back.
//
// Threads: a document and all handles of its nodes are used by one thread at
// a time. Every operation throws XmlDomError when the DOM does not allow it
// (see each comment), and std::bad_alloc.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct _xmlNode;

namespace Vy {

class XmlDocument;
class XmlElement;
class XmlNode;
using XmlDocumentPtr = std::shared_ptr<XmlDocument>;
using XmlNodePtr = std::shared_ptr<XmlNode>;
using XmlElementPtr = std::shared_ptr<XmlElement>;

enum class XmlNodeType
{
    Element,
    Text,
    CData,
    Comment,
    ProcessingInstruction,
    Document,
    Other
};

class XmlNode
{
public:
    virtual ~XmlNode();
    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;

    XmlNodeType GetNodeType() const;

    // The tag of an element, the target of a processing instruction, and
    // "#text", "#cdata-section", "#comment" or "#document" for the others.
    std::wstring GetNodeName() const;

    // The text of the node: for an element or the document the text of all
    // its descendant text and CDATA nodes in document order; for other nodes
    // their own content.
    std::wstring GetText() const;

    // Replaces the content: an element (or the document node: XmlDomError)
    // loses all its children and gets one text node holding text (none for
    // an empty text); a text, CDATA, comment or processing-instruction node
    // gets text as its content (a processing instruction's content may not
    // hold "?>").
    void SetText(const std::wstring& text);

    std::vector<XmlNodePtr> GetChildNodes() const;
    XmlNodePtr GetFirstChild() const;   // null when there is none
    XmlNodePtr GetParentNode() const;   // null for the document and removed nodes

    // Appends child as the last child, taking it out of its present place
    // first. XmlDomError when child is null or of another document, when
    // this node cannot hold children (text, comment, processing
    // instruction), when child is this node or one of its ancestors or the
    // document, or, for the document node, when child is text or a second
    // element. Returns child.
    XmlNodePtr AppendChild(const XmlNodePtr& child);

    // As AppendChild, but inserts child before reference, which must be a
    // child of this node (null reference: append).
    XmlNodePtr InsertBefore(const XmlNodePtr& child, const XmlNodePtr& reference);

    // Takes child out of the tree; XmlDomError when child is not a child of
    // this node. The removed node stays usable. Returns child.
    XmlNodePtr RemoveChild(const XmlNodePtr& child);

    bool IsSameNode(const XmlNodePtr& other) const;

    const XmlDocumentPtr& GetOwnerDocument() const { return m_document; }

protected:
    friend class XmlDocument;
    // node null: the document node of document.
    XmlNode(XmlDocumentPtr document, _xmlNode* node);
    _xmlNode* Raw() const;

private:
    XmlDocumentPtr m_document;
    _xmlNode* m_node;
};

} // namespace Vy
