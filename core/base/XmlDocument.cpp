/*
 * Wraps libxml2 trees for XmlDocument and keeps replaced content alive for handles that may still
 * point into it. Input goes through Parse and then Impl::Replace, which swaps the new tree in and
 * parks the old one in retired, so a failed load leaves the content as it was. Created nodes pass
 * through Adopt into the detached set, and Link takes them out when they join a tree. Output is
 * the UTF-8 text from Serialise, returned as wide text or written to a file.
 */
#include "core/base/XmlDocument.h"

#include "core/base/StringUtil.h"
#include "core/base/XmlDocumentImpl.h"
#include "core/base/XmlElement.h"

#include "platform/mfc/CString.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace Vy {

// ---------------------------------------------------------------- helpers

namespace XmlDetail {
namespace {

bool IsXmlChar(std::uint32_t c)
{
    // The XML 1.0 ranges: tab, LF and CR are the only characters accepted below 0x20, and the
    // surrogates 0xD800 to 0xDFFF, 0xFFFE and 0xFFFF are left out.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

} // namespace

std::string ToXmlUtf8(const std::wstring& text, const char* what)
{
    // Each wchar_t is tested as a whole code point, so half of a surrogate pair is refused. NUL is
    // refused too, which is why callers can pass the result on through c_str() without cutting it
    // short.
    for (wchar_t ch : text)
    {
        if (!IsXmlChar(static_cast<std::uint32_t>(ch)))
        {
            char code[16];
            // Pads to four hex digits: 0x1 reads U+0001, while 0x110000 reads U+110000.
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(ch));
            throw XmlDomError(std::string(what) + " holds the character " + code + ", which XML cannot carry");
        }
    }
    return CString(text).ToUtf8();
}

std::string ToXmlName(const std::wstring& name, const char* what)
{
    const std::string utf8 = ToXmlUtf8(name, what);
    // xmlValidateName returns 0 for a valid name, and its second argument 0 refuses blanks around
    // it. Colons are accepted, so a prefixed name such as "a:b" passes.
    if (utf8.empty() || xmlValidateName(reinterpret_cast<const xmlChar*>(utf8.c_str()), 0) != 0)
        throw XmlDomError(std::string(what) + " \"" + utf8 + "\" is not an XML name");
    return utf8;
}

std::wstring FromXmlUtf8(const xmlChar* text)
{
    if (!text)
        return {};
    return CString::FromUtf8(reinterpret_cast<const char*>(text)).GetString();
}

// Frees text on both ways out, because the conversion allocates and may throw.
std::wstring TakeXmlString(xmlChar* text)
{
    std::wstring result;
    try
    {
        result = FromXmlUtf8(text);
    }
    catch (...)
    {
        xmlFree(text);
        throw;
    }
    xmlFree(text);
    return result;
}

std::wstring QualifiedName(const xmlNs* ns, const xmlChar* name)
{
    std::wstring result;
    // A default namespace has no prefix, so its nodes keep the plain name.
    if (ns && ns->prefix)
        result = FromXmlUtf8(ns->prefix) + L":";
    return result + FromXmlUtf8(name);
}

} // namespace XmlDetail

using namespace XmlDetail;

namespace {

void InitLibxml()
{
    static std::once_flag once;
    // Threads that arrive during the first call wait here until the parser is set up.
    std::call_once(once, [] { xmlInitParser(); });
}

// Set by RefuseDoctype during a parse on this thread.
thread_local bool t_sawDoctype = false;

// Stops the parser at a document type declaration: the model processes no
// DTD, so neither entity expansion nor external subsets can be triggered.
void RefuseDoctype(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    t_sawDoctype = true;
    // libxml2 passes the parser context as the callback's user data by default, which the cast
    // relies on.
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

// Owns the parser context, so that the throws in Parse free it as well.
class ParserContext
{
public:
    ParserContext() : m_context(xmlNewParserCtxt())
    {
        if (!m_context)
            throw std::bad_alloc();
    }
    ~ParserContext() { xmlFreeParserCtxt(m_context); }
    ParserContext(const ParserContext&) = delete;
    ParserContext& operator=(const ParserContext&) = delete;
    xmlParserCtxtPtr Get() const { return m_context; }

private:
    xmlParserCtxtPtr m_context;
};

// Parses a document held in memory; encoding null: detect it.
xmlDocPtr Parse(const std::string& bytes, const char* encoding)
{
    InitLibxml();
    // xmlCtxtReadMemory takes the size as an int.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        throw XmlDomError("XML document too large to parse");
    ParserContext parser;
    t_sawDoctype = false;
    // Replaces the callback for this context only, and has to be in place before parsing starts.
    parser.Get()->sax->internalSubset = &RefuseDoctype;
    int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    // The bytes are already in the given encoding, so a declaration naming another one, say
    // Shift_JIS, must not trigger a second conversion.
    if (encoding)
        options |= XML_PARSE_IGNORE_ENC;
    xmlDocPtr doc = xmlCtxtReadMemory(parser.Get(), bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                      encoding, options);
    // Tested before doc is: a stopped parse may or may not leave a tree, and in both cases the
    // caller gets the refusal message instead of a syntax error.
    if (t_sawDoctype)
    {
        if (doc)
            xmlFreeDoc(doc);
        throw XmlDomError("XML document refused: it has a document type declaration");
    }
    if (!doc)
    {
        std::string message = "malformed XML";
        if (const xmlError* error = xmlCtxtGetLastError(parser.Get()); error && error->message)
        {
            std::string text = error->message;
            // libxml2 ends its messages with a line feed, which does not belong in the exception
            // text.
            while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
                text.pop_back();
            message += " at line " + std::to_string(error->line) + ": " + text;
        }
        throw XmlDomError(message);
    }
    return doc;
}

// Turns the declaration libxml2 read into the processing instruction the
// model keeps for it (libxml2 keeps it as document properties only).
void DeclarationToNode(xmlDocPtr doc)
{
    if (doc->standalone == -1)   // the document had no declaration
        return;
    std::string data = "version='";
    data += doc->version ? reinterpret_cast<const char*>(doc->version) : "1.0";
    data += "' encoding='UTF-8'";
    // The value -2 means a declaration without a standalone attribute, so nothing is added for it.
    // With version 1.0 and standalone 1 the data reads version='1.0' encoding='UTF-8'
    // standalone='yes'.
    if (doc->standalone == 1)
        data += " standalone='yes'";
    else if (doc->standalone == 0)
        data += " standalone='no'";
    xmlNodePtr pi = xmlNewDocPI(doc, reinterpret_cast<const xmlChar*>("xml"),
                                reinterpret_cast<const xmlChar*>(data.c_str()));
    if (!pi)
        throw std::bad_alloc();
    // Linked by hand in front of the other top-level nodes, since a declaration must come first.
    // The document's last pointer changes only when the list was empty.
    pi->parent = reinterpret_cast<xmlNodePtr>(doc);
    pi->next = doc->children;
    if (doc->children)
        doc->children->prev = pi;
    else
        doc->last = pi;
    doc->children = pi;
}

std::string Serialise(xmlDocPtr doc)
{
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer)
        throw std::bad_alloc();
    // A declaration, if there is one, is already a node of the tree; one written by libxml2 as
    // well would make two.
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL);
    if (!save)
    {
        xmlBufferFree(buffer);
        throw XmlDomError("cannot start writing the XML document");
    }
    const long written = xmlSaveDoc(save, doc);
    // Closing flushes the remaining output into the buffer, so the buffer is read only afterwards
    // and both results count.
    const int closed = xmlSaveClose(save);
    std::string text;
    if (written >= 0 && closed >= 0)
        text.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                    static_cast<std::size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    if (written < 0 || closed < 0)
        throw XmlDomError("cannot write the XML document");
    return text;
}

std::string SystemPath(const std::wstring& path)
{
    // A NUL would end the name early at c_str() and so address a different file.
    if (path.find(L'\0') != std::wstring::npos)
        throw XmlDomError("an XML file name cannot hold a NUL character");
    std::string narrow;
    ConvertUnicode2UTF8(path, narrow);
    if (narrow.empty())
        throw XmlDomError("no file name given for the XML document");
    return narrow;
}

} // namespace

// ---------------------------------------------------------------- Impl

XmlDocument::Impl::~Impl()
{
    // Detached nodes first: freeing them consults their document's name
    // dictionary.
    for (xmlNodePtr node : detached)
        xmlFreeNode(node);
    // Null when the constructor failed before it had a document; xmlFreeDoc ignores null.
    xmlFreeDoc(doc);
    for (xmlDocPtr old : retired)
        xmlFreeDoc(old);
}

// Sets the links directly. The child must belong to the same document, as its doc pointer is not
// changed, and before, when given, must be a child of parent. Putting X before B in the list A, B
// makes A's next and B's prev point to X, giving A, X, B.
void XmlDocument::Impl::Link(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before)
{
    // From here the tree owns the node; left in the set, it would be freed twice by the
    // destructor.
    detached.erase(child);
    child->parent = parent;
    if (before)
    {
        child->next = before;
        child->prev = before->prev;
        if (before->prev)
            before->prev->next = child;
        else
            parent->children = child;
        before->prev = child;
    }
    else
    {
        child->next = nullptr;
        child->prev = parent->last;
        if (parent->last)
            parent->last->next = child;
        else
            parent->children = child;
        parent->last = child;
    }
}

void XmlDocument::Impl::Detach(xmlNodePtr node)
{
    // A node without a parent is already in the detached set.
    if (!node->parent)
        return;
    detached.reserve(detached.size() + 1);   // so that recording cannot fail after the unlink
    xmlUnlinkNode(node);
    detached.insert(node);
}

// Takes ownership of parsed, which either becomes the content or is freed. The steps that can
// throw come before doc is assigned, so a failure keeps the old tree current.
void XmlDocument::Impl::Replace(xmlDocPtr parsed)
{
    try
    {
        DeclarationToNode(parsed);
        retired.push_back(doc);
    }
    catch (...)
    {
        xmlFreeDoc(parsed);
        throw;
    }
    doc = parsed;
}

// Takes the result of an xmlNew call directly: null means the allocation failed and becomes
// bad_alloc. If recording the node fails it is freed here, as nothing else owns it yet.
xmlNodePtr XmlDocument::Impl::Adopt(xmlNodePtr node)
{
    if (!node)
        throw std::bad_alloc();
    try
    {
        detached.insert(node);
    }
    catch (...)
    {
        xmlFreeNode(node);
        throw;
    }
    return node;
}

// ---------------------------------------------------------------- XmlDocument

XmlDocument::XmlDocument() : m_impl(std::make_unique<Impl>())
{
    InitLibxml();
    m_impl->doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    if (!m_impl->doc)
        throw std::bad_alloc();
}

XmlDocument::~XmlDocument() = default;

XmlDocumentPtr XmlDocument::Create()
{
    // The constructor is private, which rules out make_shared. The shared pointer is required,
    // because Wrap calls shared_from_this.
    return XmlDocumentPtr(new XmlDocument());
}

void XmlDocument::LoadXml(const std::wstring& text)
{
    m_impl->Replace(Parse(ToXmlUtf8(text, "XML text"), "UTF-8"));
}

void XmlDocument::Load(const std::wstring& path)
{
    const std::string systemPath = SystemPath(path);
    std::ifstream in(systemPath, std::ios::binary);
    if (!in)
        throw XmlDomError("cannot open the XML file " + systemPath);
    std::string bytes;
    char chunk[64 * 1024];
    while (in)
    {
        // The last read is usually short and ends the loop, so its gcount bytes are appended
        // before the stream is tested again. A file of 100000 bytes arrives as 65536 and then
        // 34464.
        in.read(chunk, sizeof chunk);
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > static_cast<std::size_t>(INT_MAX))
            throw XmlDomError("XML file too large to parse: " + systemPath);
    }
    // Reaching the end sets the fail state too, so only bad tells a real read error.
    if (in.bad())
        throw XmlDomError("cannot read the XML file " + systemPath);
    m_impl->Replace(Parse(bytes, nullptr));
}

std::wstring XmlDocument::GetXml() const
{
    return CString::FromUtf8(Serialise(m_impl->doc)).GetString();
}

void XmlDocument::Save(const std::wstring& path) const
{
    const std::string systemPath = SystemPath(path);
    // Done before fopen, because "wb" empties an existing file: if serialising throws, the old
    // file is untouched.
    const std::string text = Serialise(m_impl->doc);
    std::FILE* file = std::fopen(systemPath.c_str(), "wb");
    if (!file)
        throw XmlDomError("cannot create the XML file " + systemPath);
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Buffered data may reach the disk only at the close, so a full disk can show up here first.
    // The file is closed even after a failed write.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
    {
        std::error_code ec;
        // The error_code form does not throw when removal fails, so the caller still gets the
        // XmlDomError.
        std::filesystem::remove(systemPath, ec);
        throw XmlDomError("cannot write the XML file " + systemPath);
    }
}

XmlNodePtr XmlDocument::AsNode()
{
    return XmlNodePtr(new XmlNode(shared_from_this(), nullptr));
}

XmlElementPtr XmlDocument::GetDocumentElement()
{
    xmlNodePtr root = xmlDocGetRootElement(m_impl->doc);
    // The cast holds because Wrap makes an XmlElement for every element node.
    return root ? std::static_pointer_cast<XmlElement>(Wrap(root)) : nullptr;
}

XmlElementPtr XmlDocument::CreateElement(const std::wstring& tag)
{
    // A tag such as "a:b" is stored whole as the name, with no namespace attached, and
    // QualifiedName reads it back unchanged.
    const std::string name = ToXmlName(tag, "element tag");
    xmlNodePtr node = m_impl->Adopt(
        xmlNewDocNode(m_impl->doc, nullptr, reinterpret_cast<const xmlChar*>(name.c_str()), nullptr));
    return std::static_pointer_cast<XmlElement>(Wrap(node));
}

XmlNodePtr XmlDocument::CreateTextNode(const std::wstring& text)
{
    const std::string utf8 = ToXmlUtf8(text, "text");
    return Wrap(m_impl->Adopt(xmlNewDocText(m_impl->doc, reinterpret_cast<const xmlChar*>(utf8.c_str()))));
}

XmlNodePtr XmlDocument::CreateProcessingInstruction(const std::wstring& target, const std::wstring& data)
{
    const std::string name = ToXmlName(target, "processing-instruction target");
    const std::string content = ToXmlUtf8(data, "processing-instruction data");
    // The sequence would end the instruction early in the written document.
    if (content.find("?>") != std::string::npos)
        throw XmlDomError("processing-instruction data cannot hold \"?>\"");
    return Wrap(m_impl->Adopt(xmlNewDocPI(m_impl->doc, reinterpret_cast<const xmlChar*>(name.c_str()),
                                          reinterpret_cast<const xmlChar*>(content.c_str()))));
}

// Makes a new handle on each call, so two handles for the same node are different objects and
// their pointers do not compare equal.
XmlNodePtr XmlDocument::Wrap(xmlNodePtr node)
{
    if (!node)
        return nullptr;
    if (node->type == XML_ELEMENT_NODE)
        return XmlNodePtr(new XmlElement(shared_from_this(), node));
    return XmlNodePtr(new XmlNode(shared_from_this(), node));
}

} // namespace Vy
