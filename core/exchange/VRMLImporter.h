#pragma once
// VRMLImporter: reads a VRML 2.0 file (ISO/IEC 14772-1, plain or
// gzip-compressed) into a tree of Node records.
//
// Import checks the header line ("#VRML V2.0 utf8"), tokenizes the whole
// text and parses it by recursive descent: node statements with DEF and USE,
// node bodies typed by the node type table (the 54 standard types, filled at
// the start of every import, plus the PROTO and EXTERNPROTO declarations of
// the file), ROUTE statements (read and dropped) and Script nodes (their
// standard fields kept, their own interface dropped). The empty-node keyword
// is "NULL". Every parse error ends the import: Import returns false and the
// error log holds one line (texts below); the nodes read until then stay in
// the root list. Progress and cancellation go through the observer, asked
// after every scalar value read.
//
// The input is hostile:
//  - node statements (and PROTO declarations) nest at most kMaxNesting deep,
//    and a node together with the nodes it reaches through USE is at most
//    kMaxNesting levels high, so that no walk over the tree can exhaust the
//    stack ("Error: Nodes are nested too deeply");
//  - the reader records, for every node, how many values it holds once every
//    USE is expanded (saturating); GetExpandedWeight and GetUniqueWeight let
//    the users of the tree refuse an expansion that would not fit in memory;
//  - numbers are read as the Windows program reads them (decimal only: no
//    hexadecimal, "inf" or "nan"; integers clamp to 32 bits);
//  - an SFImage reserves room for no more pixels than the bytes left could
//    hold, whatever its header claims;
//  - a gzip file inflates to at most kMaxInflatedBytes.
//
// Log texts: "Error: Unexpected EOF", "Error: Unexpected token [t]",
// "Error: illegal field type [t]", "Error: invalid DEF element",
// "<line>行目の <word> は <type> ノードのフィールドではありません" (a word in a node
// body that is no field of its type), "Error: invalid SFNode [t]",
// "Error: invalid USE reference [n]", "Error: Nodes are nested too deeply",
// "Error: invalid vrml declaration", "Error: Cannot open <path>" (also for
// anything but a regular file: a FIFO, a device, a folder),
// "Error: Cannot decompress by gzip <path>: <cause>" (damaged data, more
// than kMaxInflatedBytes, not enough memory), "Error: VRML1.0 file",
// "Error: Not VRML2.0 file.", "Error: Exception has occured." (any other
// exception during the parse); nothing for a cancel or an empty first line.
//
// One importer serves one import at a time on one thread; after Import the
// accessors may be used from the thread that ran it (or after joining it).

#include <cstdint>
#include <iosfwd>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/base/StopRequested.h"
#include "core/exchange/VRMLNode.h"

namespace Vy {
namespace VRMLImporterNS {

class VRMLTokenizer;

// Told (read position, total bytes) after every scalar value; false asks the
// reader to stop.
class VRMLImporterProgressObserver
{
public:
    virtual bool OnProgress(const std::pair<uint64_t, uint64_t>& position) = 0;

protected:
    ~VRMLImporterProgressObserver() = default;
};

// The parse exceptions; Import catches them and writes their log text.
struct unexpected_token
{
    std::wstring token;
};
struct illegal_field_type
{
    std::wstring name;
};
struct invalid_def_declaration
{
};
// A node body holds a word that is none of its type's fields: the node's
// type, the word and its line. (The conversion's field lookups throw it
// empty.)
struct unknown_node_field
{
    std::wstring node;
    std::wstring field;
    size_t line = 0;
};
struct invalid_SFNode_value
{
    std::wstring token;
};
struct invalid_USE_reference
{
    std::wstring name;
};
struct nesting_too_deep
{
};
// A number field's token that is not a whole number, and its line.
struct invalid_number
{
    std::wstring token;
    size_t line = 0;
};
// The observer asked to stop (a StopRequested, text "cancel").
struct cancel_exception : StopRequested
{
    cancel_exception() : StopRequested("cancel") {}
};

class VRMLImporter
{
public:
    // Deepest nesting of node statements, and highest node counting the
    // nodes reached through USE.
    static constexpr size_t kMaxNesting = 256;
    // Largest inflated text of a gzip file.
    static constexpr size_t kMaxInflatedBytes = size_t{1} << 31;
    // Longest first (header) line read; the rest of a longer one is text.
    static constexpr size_t kMaxHeaderLine = 4096;

    VRMLImporter();
    virtual ~VRMLImporter();
    VRMLImporter(const VRMLImporter&) = delete;
    VRMLImporter& operator=(const VRMLImporter&) = delete;

    // True when the whole file was read; the tree is then in GetRootNode.
    bool Import(const char* path, VRMLImporterProgressObserver& observer);

    const std::vector<NodePtr>& GetRootNode() const { return rootNodes; }
    const std::string& GetFilePath() const { return filePath; }
    std::wstring GetErrLog() const { return errLog.str(); }

    // Faces that the conversion of the tree dropped because they name a point
    // that does not exist (the rest of their face set is kept); the import
    // command warns with the count. Counted by ConvertIndexedFaceSet, which
    // sees the importer as const; reset by Import.
    void AddDroppedFaces(size_t count) const { droppedFaces += count; }
    size_t GetDroppedFaceCount() const { return droppedFaces; }
    // Nodes of the file whose content the conversion does not read (Shape
    // geometry kinds without a reader, Inline), counted by node type: the
    // import names them instead of losing them without a word.
    void AddUnreadNode(const std::wstring& type) const { ++unreadNodes[type]; }
    const std::map<std::wstring, size_t>& GetUnreadNodes() const { return unreadNodes; }
    // Whether the node type is a prototype that the file declares (PROTO or
    // EXTERNPROTO): the conversion does not read its instances.
    bool IsPrototype(const std::wstring& type) const { return prototypes.count(type) != 0; }
    // Whether a root node is a node of a prototype's body: the root list
    // holds them, in reading order, but they define the prototype and are no
    // part of the scene.
    bool IsPrototypeBody(const Node* node) const { return prototypeBodies.count(node) != 0; }

    // Field type name (e.g. "SFVec3f") of a declaration of a node type;
    // false, type unchanged, when the type or the field is not in the table.
    bool FindFieldType(const std::wstring& nodeType, const std::wstring& fieldName, std::wstring& fieldType) const;
    // A copy of the declaration's default (empty for an event); false when
    // the type or the field is not in the table.
    bool FindFieldDefaultValue(const std::wstring& nodeType, const std::wstring& fieldName, boost::any& value) const;

    // The node's field value, cast to T, or the type's default when the node
    // does not set it. Throws unknown_node_field when neither exists and
    // boost::bad_any_cast (destination unchanged) for a value of another
    // kind. Instantiated for bool, double, SFVec3f, SFColor, SFRotation,
    // NodePtr and std::vector of int, SFVec2f, SFVec3f, SFColor, std::wstring.
    template <class T>
    void GetFieldValue(NodePtr node, const std::wstring& fieldName, T& value) const;

    // Values the node holds with every USE below it expanded (1 per node
    // plus one per scalar or list element), saturating at UINT64_MAX; 0 for
    // a null pointer or a node this importer did not read.
    uint64_t GetExpandedWeight(const Node* node) const;
    // The same counted once per node object: what the tree itself holds.
    uint64_t GetUniqueWeight() const { return uniqueWeight; }

    // The tree as XML: the declaration, "<vrml>", every root node dumped at
    // depth 1 (an empty entry as "null"), "</vrml>". Throws
    // std::runtime_error "VRML scene is too large to expand" when the
    // expanded roots exceed the bound that the model conversion applies.
    void Print(std::wostream& stream) const;

private:
    using TokenStream = VRMLTokenizer;

    void Initialize();
    bool LoadHeader(const std::string& line);
    void LoadVRMLScene(TokenStream& tokens);
    bool LoadDeclaration(TokenStream& tokens);
    bool LoadNodeDeclaration(TokenStream& tokens, NodePtr& node);
    bool LoadNode(TokenStream& tokens, NodePtr& node);
    bool LoadNodeGut(TokenStream& tokens, NodePtr node);
    bool LoadScriptNode(TokenStream& tokens, NodePtr& node);
    void LoadScriptGuts(TokenStream& tokens, NodePtr node);
    bool LoadProtoDeclaration(TokenStream& tokens);
    bool LoadRouteDeclaration(TokenStream& tokens);
    void LoadInterfaceDeclarations(TokenStream& tokens, std::vector<InterfaceClass>& interfaces);
    bool LoadInterfaceDeclaration(TokenStream& tokens, InterfaceClass& declaration);
    bool LoadRestrictedInterfaceDeclaration(TokenStream& tokens, InterfaceClass& declaration);
    bool LoadExternInterfaceDeclaration(TokenStream& tokens, InterfaceClass& declaration);
    void LoadAndCheckToken(TokenStream& tokens, const wchar_t* expected);
    std::wstring LoadId(TokenStream& tokens);
    std::wstring LoadFieldType(TokenStream& tokens);

    // Value loaders (one value of a field type from the tokens).
    void LoadFieldValue(const std::wstring& fieldType, TokenStream& tokens, boost::any& value);
    double LoadSFFloat(TokenStream& tokens);
    int LoadSFInt32(TokenStream& tokens);
    std::wstring LoadSFString(TokenStream& tokens);
    void LoadSFVec2f(TokenStream& tokens, SFVec2f& value);
    void LoadSFVec3f(TokenStream& tokens, SFVec3f& value);
    void LoadSFColor(TokenStream& tokens, SFColor& value);
    void LoadSFRotation(TokenStream& tokens, SFRotation& value);
    void LoadSFNode(TokenStream& tokens, NodePtr& value);
    void LoadSFImage(TokenStream& tokens, std::vector<int>& value);
    void LoadMFColor(TokenStream& tokens, std::vector<SFColor>& value);
    void LoadMFFloat(TokenStream& tokens, std::vector<double>& value);
    void LoadMFInt32(TokenStream& tokens, std::vector<int>& value);
    void LoadMFNode(TokenStream& tokens, std::vector<NodePtr>& value);
    void LoadMFRotation(TokenStream& tokens, std::vector<SFRotation>& value);
    void LoadMFString(TokenStream& tokens, std::vector<std::wstring>& value);
    void LoadMFVec2f(TokenStream& tokens, std::vector<SFVec2f>& value);
    void LoadMFVec3f(TokenStream& tokens, std::vector<SFVec3f>& value);
    // Calls the observer with the tokenizer's position; cancel_exception
    // when it asks to stop.
    void ReportProgress(TokenStream& tokens);

    void SetupVRMLDefalutNodes();

    // Records the height and expanded weight of a node whose body is read.
    void FinishNode(const NodePtr& node);
    size_t GetHeight(const Node* node) const;

    std::wostringstream errLog;
    mutable size_t droppedFaces = 0;
    mutable std::map<std::wstring, size_t> unreadNodes;
    std::set<std::wstring> prototypes;
    std::set<const Node*> prototypeBodies;
    NodeTypeTable nodeTypes;
    std::vector<NodePtr> rootNodes;
    std::map<std::wstring, NodePtr> defNodes;
    std::set<std::wstring> openDefNames;
    VRMLImporterProgressObserver* observer = nullptr;
    std::string filePath;

    // Nesting of the statement being read.
    size_t nesting = 0;
    struct NodeMeasure
    {
        size_t height = 1;
        uint64_t weight = 1;
    };
    std::unordered_map<const Node*, NodeMeasure> measures;
    uint64_t uniqueWeight = 0;
};

// Writes one node and everything below it as XML elements indented by two
// blanks per level (see VRMLImporter::Print), asking the importer for field
// types. Values of SFNode, MFNode, SFFloat, SFColor, MFVec3f, MFInt32 and
// SFBool fields are written; other fields show only their element tags.
void PrintNode(const Node* node, std::wostream& stream, size_t level, const VRMLImporter* importer);

// Numbers as the Windows program reads VRML tokens. ParseVRMLDouble: leading
// blanks, optional sign, digits with an optional '.' and an optional exponent;
// the longest such prefix counts and anything else reads as 0 (no
// hexadecimal, "inf" or "nan"); a value beyond the double range is +-infinity,
// one below it 0. ParseVRMLInt: leading blanks, optional sign and decimal
// digits up to the first other character, clamped to the 32-bit range.
double ParseVRMLDouble(const std::wstring& token);
int ParseVRMLInt(const std::wstring& token);

// Whether a token is a whole number, as a float or integer field must hold
// (the reader refuses any other with invalid_number, never reading a word,
// "nan", "inf" or a number with a tail as 0 or as its leading number; a
// float token beyond the double range, as 1e999, is refused as well):
// IsVRMLFloatToken an optional sign, digits with an optional '.' and an
// optional exponent with digits; ParseVRMLIntToken an optional sign and
// decimal digits (clamped to the 32-bit range) or "0x" and hexadecimal digits
// (a 32-bit pattern), which it reads into `value`.
bool IsVRMLFloatToken(const std::wstring& token);
bool ParseVRMLIntToken(const std::wstring& token, int& value);

// The bound that the model conversion and Print apply to the expanded tree:
// at least kMinExpansionBound values, or kExpansionFactor times what the tree
// itself holds.
inline constexpr uint64_t kMinExpansionBound = uint64_t{1} << 26;
inline constexpr uint64_t kExpansionFactor = 4;
uint64_t ExpansionBound(const VRMLImporter& importer);

} // namespace VRMLImporterNS
} // namespace Vy
