// XmlDocument: an XML document held in memory (libxml2 underneath), the
// object that loads, saves and creates nodes for the XML utilities.
//
// A document is made by Create and shared through XmlDocumentPtr; node
// handles keep it alive. Loading replaces the whole content; nodes of the
// earlier content stay valid until the document is destroyed but cannot be
// put into the new tree.
//
// Loading treats the text or file as hostile. It is refused with XmlDomError
// (and the document keeps its content) when it is not well-formed XML or has
// a document type declaration (DTDs are not processed, so no entity of a
// document can expand or reach outside it). All text, including whitespace
// between elements, is kept. An XML declaration read with the document
// becomes the document's first node, a processing instruction with the
// target "xml", the way it is built by MsxmlUtil::AddXMLDeclaration; since
// documents are always written as UTF-8, its encoding reads "UTF-8".
//
// Writing (GetXml, Save) gives the nodes as they are, with no declaration of
// its own and a line feed after each top-level node. Save checks every write
// and the close and removes a partly written file; it throws XmlDomError.
//
// Threads: one thread at a time per document, nodes included.
#pragma once

#include "core/base/XmlNode.h"

namespace Vy {

class XmlDocument : public std::enable_shared_from_this<XmlDocument>
{
public:
    // A new, empty document.
    static XmlDocumentPtr Create();
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // Parses text (its encoding declaration, if any, is ignored: the text is
    // already Unicode); a character XML cannot carry refuses the text.
    void LoadXml(const std::wstring& text);
    // Parses the file at path (UTF-8 on the system); the encoding is taken
    // from the byte-order mark or the declaration, UTF-8 by default.
    void Load(const std::wstring& path);

    // The document as text.
    std::wstring GetXml() const;
    // Writes the document as UTF-8 to path, replacing the file.
    void Save(const std::wstring& path) const;

    // The document node: its children are the top-level nodes.
    XmlNodePtr AsNode();
    // The root element, or null when the document has none.
    XmlElementPtr GetDocumentElement();

    // New nodes of this document, not yet in its tree. XmlDomError for a tag
    // or target that is not an XML name, for text XML cannot carry, and for
    // instruction data holding "?>".
    XmlElementPtr CreateElement(const std::wstring& tag);
    XmlNodePtr CreateTextNode(const std::wstring& text);
    XmlNodePtr CreateProcessingInstruction(const std::wstring& target, const std::wstring& data);

private:
    friend class XmlNode;
    friend class XmlElement;
    struct Impl;

    XmlDocument();
    XmlNodePtr Wrap(_xmlNode* node);
    Impl& GetImpl() const { return *m_impl; }

    std::unique_ptr<Impl> m_impl;
};

} // namespace Vy
