#pragma once
// The VRML 2.0 node tree and its value model, shared by the reader
// (VRMLImporter), the node dump and the conversion into model objects.
//
// A field value is a boost::any holding one of seventeen kinds, chosen by the
// VRML field type (the type itself is not stored with the value; it comes
// from the node type table through VRMLImporter::FindFieldType):
//
//   SFBool bool            SFInt32 int              SFFloat, SFTime double
//   SFString std::wstring  SFVec2f SFVec2f          SFVec3f SFVec3f
//   SFColor SFColor        SFRotation SFRotation    SFNode NodePtr
//   MFInt32, SFImage std::vector<int>               MFFloat std::vector<double>
//   MFString std::vector<std::wstring>              MFVec2f std::vector<SFVec2f>
//   MFVec3f std::vector<SFVec3f>                    MFColor std::vector<SFColor>
//   MFRotation std::vector<SFRotation>              MFNode std::vector<NodePtr>
//
// A string read from a file keeps the quotes the tokenizer delivers; the
// defaults of the standard node table are bare texts. An SFNode value and the
// elements of an MFNode value may be empty pointers.
//
// A node defined with DEF and used again with USE is one object held by every
// place that refers to it: the tree is a directed acyclic graph (a node can
// never reach itself), and a node lives as long as any holder.
//
// Plain data; no locking. Values are cloned when an InterfaceClass is copied;
// nodes inside values are shared.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/any.hpp>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

namespace Vy {
namespace VRMLImporterNS {

struct SFColor
{
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    SFColor() = default;
    SFColor(double red, double green, double blue) : r(red), g(green), b(blue) {}
};

struct SFVec2f
{
    double x = 0.0;
    double y = 0.0;
    SFVec2f() = default;
    SFVec2f(double x_, double y_) : x(x_), y(y_) {}
};

struct SFVec3f
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    SFVec3f() = default;
    SFVec3f(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
};

// Rotation axis (x, y, z) and angle in radians.
struct SFRotation
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double angle = 0.0;
    SFRotation() = default;
    SFRotation(double x_, double y_, double z_, double angle_) : x(x_), y(y_), z(z_), angle(angle_) {}
};

class Node;
using NodePtr = boost::shared_ptr<Node>;

// One node: its type name as written in the file and the fields the file
// sets (a second setting of a field replaces the first). Fields the file
// leaves out have no entry; their defaults come from the node type table.
class Node
{
public:
    explicit Node(std::wstring type) : typeName(std::move(type)) {}
    virtual ~Node() = default;

    std::wstring typeName;
    std::map<std::wstring, boost::any> fields;
};

// The four declaration kinds, valued as the reader numbers them.
enum InterfaceKind : int
{
    field = 0,
    eventIn = 1,
    eventOut = 2,
    exposedField = 3
};

// One declaration of a field or event of a node type: kind, field type name
// ("SFVec3f", "MFNode" ...), field name and the default (standard types) or
// initial value (prototype fields); empty for events. Copies clone the value.
class InterfaceClass
{
public:
    InterfaceClass(InterfaceKind kind_, std::wstring fieldType_, std::wstring fieldName_)
        : kind(kind_), fieldType(std::move(fieldType_)), fieldName(std::move(fieldName_))
    {
    }
    InterfaceClass(InterfaceKind kind_, std::wstring fieldType_, std::wstring fieldName_, const boost::any& value_)
        : kind(kind_), fieldType(std::move(fieldType_)), fieldName(std::move(fieldName_)), value(value_)
    {
    }

    InterfaceKind kind;
    std::wstring fieldType;
    std::wstring fieldName;
    boost::any value;

    // Declarations are ordered (and looked up) by field name alone.
    bool operator<(const InterfaceClass& other) const { return fieldName < other.fieldName; }
};

// One node type: its name and its declarations, ordered by field name.
// Inserting a declaration whose name is already there keeps the first one.
struct NodeClass
{
    explicit NodeClass(std::wstring name_) : name(std::move(name_)) {}

    std::wstring name;
    std::set<InterfaceClass> interfaces;

    // Node types are ordered (and looked up) by name alone.
    bool operator<(const NodeClass& other) const { return name < other.name; }
};

// The node type table: inserting a type whose name is already there keeps
// the first entry.
using NodeTypeTable = std::set<NodeClass>;

} // namespace VRMLImporterNS
} // namespace Vy
