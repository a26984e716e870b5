// Field look-up with the node type's default, and the XML dump of a node tree.
#include <ostream>
#include <stdexcept>

#include "core/exchange/VRMLImporter.h"

namespace Vy {
namespace VRMLImporterNS {

// The node must not be null, as it is dereferenced at once. A value set in the file wins over the
// type's default, even if it is of the wrong kind: the cast then throws and the default is not
// tried.
template <class T>
void VRMLImporter::GetFieldValue(NodePtr node, const std::wstring& fieldName, T& value) const
{
    const auto found = node->fields.find(fieldName);
    if (found != node->fields.end())
    {
        // The cast to a const reference avoids a temporary copy, and it throws before the
        // assignment begins, which is what keeps the destination unchanged.
        value = boost::any_cast<const T&>(found->second);
        return;
    }
    // The default of an event is an empty any, so asking for an event that the node does not set
    // ends in boost::bad_any_cast, not in unknown_node_field.
    boost::any defaultValue;
    if (!FindFieldDefaultValue(node->typeName, fieldName, defaultValue))
        throw unknown_node_field();
    // Moving out is allowed because defaultValue is this call's own copy; the node type table
    // keeps its entry.
    value = std::move(boost::any_cast<T&>(defaultValue));
}

// The template body is visible only in this source file, so other sources can link only against
// the types listed here. A caller that needs another one, such as std::vector<double>, must add a
// line.
template void VRMLImporter::GetFieldValue<bool>(NodePtr, const std::wstring&, bool&) const;
template void VRMLImporter::GetFieldValue<double>(NodePtr, const std::wstring&, double&) const;
template void VRMLImporter::GetFieldValue<SFVec3f>(NodePtr, const std::wstring&, SFVec3f&) const;
template void VRMLImporter::GetFieldValue<SFColor>(NodePtr, const std::wstring&, SFColor&) const;
template void VRMLImporter::GetFieldValue<SFRotation>(NodePtr, const std::wstring&, SFRotation&) const;
template void VRMLImporter::GetFieldValue<NodePtr>(NodePtr, const std::wstring&, NodePtr&) const;
template void VRMLImporter::GetFieldValue<std::vector<int>>(NodePtr, const std::wstring&, std::vector<int>&) const;
template void VRMLImporter::GetFieldValue<std::vector<SFVec2f>>(NodePtr, const std::wstring&,
                                                                std::vector<SFVec2f>&) const;
template void VRMLImporter::GetFieldValue<std::vector<SFVec3f>>(NodePtr, const std::wstring&,
                                                                std::vector<SFVec3f>&) const;
template void VRMLImporter::GetFieldValue<std::vector<SFColor>>(NodePtr, const std::wstring&,
                                                                std::vector<SFColor>&) const;
template void VRMLImporter::GetFieldValue<std::vector<std::wstring>>(NodePtr, const std::wstring&,
                                                                     std::vector<std::wstring>&) const;

namespace {

void Pad(std::wostream& stream, size_t level)
{
    for (size_t i = 0; i < level; ++i)
        stream << L"  ";
}

// Every branch casts before it writes, so a value of the wrong kind throws with nothing printed
// for it. The type name must match exactly: an SFTime also holds a double but prints nothing.
void PrintValue(const std::wstring& type, const boost::any& value, std::wostream& stream, size_t level,
                const VRMLImporter* importer)
{
    // Recursion into PrintNode happens here. Empty pointers are legal in node fields and get a
    // line of their own, so the count of entries in an MFNode stays visible.
    const auto node = [&](const NodePtr& child) {
        if (child)
            PrintNode(child.get(), stream, level, importer);
        else
        {
            Pad(stream, level);
            stream << L"null\n";
        }
    };
    if (type == L"MFNode")
    {
        for (const NodePtr& child : boost::any_cast<const std::vector<NodePtr>&>(value))
            node(child);
    }
    else if (type == L"SFNode")
        node(boost::any_cast<const NodePtr&>(value));
    else if (type == L"SFFloat")
    {
        const double v = boost::any_cast<double>(value);
        Pad(stream, level);
        stream << v << L"\n";
    }
    else if (type == L"SFColor")
    {
        const SFColor& c = boost::any_cast<const SFColor&>(value);
        Pad(stream, level);
        stream << L"(" << c.r << L", " << c.g << L", " << c.b << L")\n";
    }
    else if (type == L"MFVec3f")
    {
        for (const SFVec3f& v : boost::any_cast<const std::vector<SFVec3f>&>(value))
        {
            Pad(stream, level);
            stream << L"(" << v.x << L", " << v.y << L", " << v.z << L")\n";
        }
    }
    else if (type == L"MFInt32")
    {
        for (const int v : boost::any_cast<const std::vector<int>&>(value))
        {
            Pad(stream, level);
            stream << v << L"\n";
        }
    }
    else if (type == L"SFBool")
    {
        const bool v = boost::any_cast<bool>(value);
        Pad(stream, level);
        stream << (v ? L"TRUE" : L"FALSE") << L"\n";
    }
}

} // namespace

// A node's own tags stand at the given level, field tags one deeper and values two deeper: a root
// at level 1 is indented by 2 blanks, its fields by 4 and their values by 6. Fields come out in
// name order, as the map keeps them, not in file order.
void PrintNode(const Node* node, std::wostream& stream, size_t level, const VRMLImporter* importer)
{
    Pad(stream, level);
    stream << L"<" << node->typeName << L">\n";
    for (const auto& [name, value] : node->fields)
    {
        Pad(stream, level + 1);
        stream << L"<" << name << L">\n";
        std::wstring type;
        // When the type or field is not in the table, the value's kind is unknown, so only the
        // pair of field tags is written.
        if (importer->FindFieldType(node->typeName, name, type))
        {
            try
            {
                PrintValue(type, value, stream, level + 2, importer);
            }
            catch (const boost::bad_any_cast&)
            {
                // a value of another kind only shortens the output
            }
        }
        // Reached after a failed cast as well, since the exception is caught above; the closing
        // tag therefore always matches the opening one.
        Pad(stream, level + 1);
        stream << L"</" << name << L">\n";
    }
    Pad(stream, level);
    stream << L"</" << node->typeName << L">\n";
}

void VRMLImporter::Print(std::wostream& stream) const
{
    // The size is checked before the first character is written, so a refused scene leaves the
    // stream untouched. A node shared through USE is printed again at every place that holds it,
    // which is why expanded weights are summed here.
    uint64_t total = 0;
    for (const NodePtr& node : rootNodes)
    {
        // An empty entry counts 1 for its "null" line.
        const uint64_t weight = node ? GetExpandedWeight(node.get()) : 1;
        // The comparison is arranged so that it cannot overflow itself: with a total of UINT64_MAX
        // - 5 and a weight of 10 the sum stays at UINT64_MAX instead of wrapping to a small number
        // that would pass the check.
        total = total > UINT64_MAX - weight ? UINT64_MAX : total + weight;
    }
    if (total > ExpansionBound(*this))
        throw std::runtime_error("VRML scene is too large to expand");
    stream << L"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
    stream << L"<vrml>\n";
    // All root entries are written, including the nodes of prototype bodies that the root list
    // also holds.
    for (const NodePtr& node : rootNodes)
    {
        if (node)
            PrintNode(node.get(), stream, 1, this);
        else
        {
            Pad(stream, 1);
            stream << L"null\n";
        }
    }
    stream << L"</vrml>\n";
}

} // namespace VRMLImporterNS
} // namespace Vy
