// Internal to the XML document model (XmlDocument, XmlNode, XmlElement):
// the libxml2 state behind a document and the helpers its classes share.
// Not for other code.
#pragma once

#include "core/base/XmlDocument.h"
#include "core/base/XmlDomError.h"

#include <libxml/tree.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace Vy {

struct XmlDocument::Impl
{
    xmlDocPtr doc = nullptr;
    // Documents replaced by a later load; their nodes may still have handles.
    std::vector<xmlDocPtr> retired;
    // Nodes made or taken out of a tree by this model and now without a
    // parent. libxml2 frees only what hangs in a tree, so these are freed
    // with the document. A node is in the set exactly while it has no parent.
    std::unordered_set<xmlNodePtr> detached;

    ~Impl();

    // Links child (already unlinked) under parent before `before` (null: as
    // the last child). Unlike libxml2's own functions this never merges
    // adjacent text nodes, so every handle stays valid.
    void Link(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before);
    // Takes node out of its tree and records it as detached.
    void Detach(xmlNodePtr node);
    // Makes a freshly parsed document the content, retiring the old one.
    void Replace(xmlDocPtr parsed);
    // A node made by this model that has no parent yet.
    xmlNodePtr Adopt(xmlNodePtr node);
};

namespace XmlDetail {

// Wide text to UTF-8 for libxml2; throws XmlDomError (naming what) when the
// text holds a character XML 1.0 cannot carry.
std::string ToXmlUtf8(const std::wstring& text, const char* what);
// Checks that name is an XML name and converts it.
std::string ToXmlName(const std::wstring& name, const char* what);
// libxml2's UTF-8 (null reads as empty) to wide text.
std::wstring FromXmlUtf8(const xmlChar* text);
// Takes and frees a string libxml2 allocated.
std::wstring TakeXmlString(xmlChar* text);
// "prefix:name" for a node or attribute with a namespace prefix, else name.
std::wstring QualifiedName(const xmlNs* ns, const xmlChar* name);

} // namespace XmlDetail
} // namespace Vy
