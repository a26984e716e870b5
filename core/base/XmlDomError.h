// XmlDomError: the exception of the XML document object model (XmlDocument,
// XmlNode, XmlElement) and of the MsxmlUtil operations that raise: a null
// document or element, a malformed or refused document, a DOM operation that
// is not allowed (wrong parent, a second root element, an invalid name or a
// character XML cannot hold), or a file that cannot be read or written.
#pragma once

#include <stdexcept>
#include <string>

namespace Vy {

class XmlDomError : public std::runtime_error
{
public:
    explicit XmlDomError(const std::string& what) : std::runtime_error(what) {}
};

} // namespace Vy
