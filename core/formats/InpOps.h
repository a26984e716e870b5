#pragma once
// Abaqus input decks (.inp) read into triangle meshes.
//
// The reader takes nodes (*Node, in rectangular, cylindrical or spherical
// coordinates), solid elements of six kinds (*Element, type C3D4, C3D6,
// C3D8, C3D10, C3D15, C3D20 and their suffixed variants), coordinate frames
// (*System), included files (*Include), parts and instances; it finds the
// element faces that only one element of a part uses, triangulates them and
// puts one edge-marked mesh per placed instance into a body. Element types
// it does not take are named in the import's note. Materials, sets,
// steps and loads are not read.
//
// Deck syntax as Abaqus and CalculiX write it: keywords and parameter names
// in any case, blanks on keyword lines ignored (a label keeps its blanks only
// in double quotes), a keyword line ending in a comma continued on the next
// line, element data continued after a trailing comma (or after a full line
// of 16 numbers), blank lines and comment lines ("**") anywhere, a UTF-8
// byte-order mark at the start.
//
// The file is outside input: numbers are parsed whole with range checks,
// non-finite coordinates are refused, node tables are keyed by node number
// (memory follows the file, never a number in it), an element that names
// a node its part does not define fails the deck, and so does a line longer
// than kMaxTextLineLength (core/formats/InputFile.h). A deck that would give
// no triangle at all is refused with its reason (naming the element types
// that were not read) instead of giving empty meshes. Lines may end in LF,
// CR LF or CR. Everything lives for one import, on one thread.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "platform/opennurbs/ON_Point.h"
#include "platform/opennurbs/ON_Xform.h"

namespace Vy {
class VymBody;
class VyaMeshPrimitive;
} // namespace Vy

// Node number -> position. All *Node blocks of one part (or of the deck
// outside parts) add to one table.
using InpNodeTable = std::map<uint64_t, ON_3dPoint>;
// Canonical face key -> number of element faces that gave it.
using InpFaceUses = std::map<std::vector<uint64_t>, int>;

struct InpElementBlock;

// One keyword line and the data lines after it.
struct InpKeywordBlock
{
    std::string m_keyword;      // after '*' up to the first comma, blanks trimmed
    std::string m_parameters;   // after the first comma (with continuation lines); empty without one
    std::vector<std::string> m_lines;

    // The frame of a *System block as the transform from its local
    // coordinates to world coordinates; false for a degenerate frame or a
    // field that is not a finite number.
    bool ParseSystem(ON_Xform& xform) const;
    // Adds the nodes (lines of exactly four fields) to `nodes`, through
    // `system`; false for a negative or malformed number, a non-finite
    // coordinate or a coordinate system other than rectangular (system=R,
    // the default), cylindrical (C: r, angle in degrees, z) or spherical (S:
    // r, angle about z, angle up from the x-y plane, in degrees).
    bool ParseNodes(const ON_Xform& system, InpNodeTable& nodes) const;
    // Sets the element type and the faces of every element (node numbers,
    // outward in the usual numbering); false for an element of the wrong
    // number count or a malformed number. An element's numbers go on over
    // the next line when a line ends in a comma or holds 16 numbers. Other
    // element types give no faces.
    bool ParseElements(InpElementBlock& block) const;
    // The part an *Instance places and its placement (a translation, or a
    // translation followed by a rotation about an axis: the rotation applies
    // to the translated part); false when the data lines are not one of
    // those forms (the identity is left then).
    bool ParseInstance(ON_Xform& xform, std::string& part) const;
};

// An element block, or an instance entry when m_bInstance is set.
struct InpElementBlock
{
    bool m_bInstance = false;
    std::string m_part;
    std::string m_type;
    std::vector<std::vector<uint64_t>> m_faces;
    std::shared_ptr<InpFaceUses> m_faceUses;
    std::shared_ptr<InpNodeTable> m_nodes;
    ON_Xform m_instanceXform = ON_Xform(1.0);
    size_t m_unreadElements = 0;   // elements of a type the reader does not take
};

// Whether the coordinate system of a *Node block is one the reader converts;
// `system` gets the value given, when one is.
bool InpNodeSystemIsRead(const InpKeywordBlock& block, std::string* system = nullptr);

class InpOps
{
public:
    virtual ~InpOps();
    // Reads the file into keyword blocks (dropping earlier ones); true at the
    // end of the file, false with the reason for a line beyond
    // kMaxTextLineLength. std::runtime_error "cannot open Inp file." when it
    // cannot be opened, "unknown format" for a data line before any keyword.
    // Blank lines are not kept.
    // *Include, input=NAME stands for the lines of that file (named relative
    // to the deck's folder, else to the including file's), read in its
    // place; an include that cannot be opened, names no file or includes
    // itself (more than 16 deep) makes Read false with the reason.
    bool Read(const std::wstring& path, std::string* why = nullptr);
    const std::vector<InpKeywordBlock>& GetBlocks() const { return m_blocks; }

private:
    struct Reading;
    bool ReadFile(const std::filesystem::path& file, Reading& reading, bool isDeck);

    std::vector<InpKeywordBlock> m_blocks;
};

// Fields of a line: cut at every comma and space, white space (tabs
// included) trimmed off each piece, empty pieces dropped.
std::vector<std::string> SplitInpFields(const std::string& line);
// Each field as a whole decimal integer (optional sign) or finite real;
// false at the first field that is not one (out of range counts as not).
bool ParseInpInts(const std::vector<std::string>& fields, std::vector<int64_t>& values);
bool ParseInpDoubles(const std::vector<std::string>& fields, std::vector<double>& values);
// Rotated to start at the smallest number; the rest reversed when its last
// number is below its first, so that one face gives one key from any start
// and in either direction.
std::vector<uint64_t> MakeInpFaceKey(const std::vector<uint64_t>& face);

// The keyword walk; false, with the reason, when a *System, *Node or
// *Element block is malformed or an element names a node that its table lacks.
bool CollectInpElementBlocks(const InpOps& ops, std::vector<InpElementBlock>& out, std::string* why = nullptr);
// Why the blocks give no triangle ("no element ...; element types not read:
// S4R"), or nothing when some outer face of a placed part gives triangles.
std::string InpNothingToBuildText(const std::vector<InpElementBlock>& blocks);
// The element types the blocks hold that the reader does not take, with
// their element counts ("element types not read: S4R (2 elements)"); empty
// when there are none.
std::string InpNotReadText(const std::vector<InpElementBlock>& blocks);
// One mesh for the elements outside parts (when there are any), then one
// per *Instance in deck order, its part's faces placed as the instance says
// (a second instance of a part is a second mesh); then the whole body scaled
// by `scale`.
bool BuildInpMeshes(bool cornersOnly, bool splitQuads, boost::intrusive_ptr<Vy::VymBody> body,
                    const std::vector<InpElementBlock>& blocks, double scale);
// Appends the triangles of the block's outer faces (used by one element
// only) to `mesh`; nodeToVertex maps node numbers of the block's table to
// vertices already made. `instanceXform` is not applied: meshes stay in their
// part's coordinates. False when a face names a node the table lacks.
bool AddInpOuterFaces(bool cornersOnly, bool splitQuads, boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh,
                      const InpElementBlock& block, const ON_Xform* instanceXform,
                      std::map<unsigned long long, unsigned long long>& nodeToVertex);
// Read, walk, build. cornersOnly: second-order faces through their corners
// only; splitQuads: four-node faces split around their centre; scale:
// millimetres per file unit. True when the walk succeeded (the meshes were
// built); false, with the reason, for a malformed deck or one that gives no
// triangle (nothing built). `note` gets what the deck holds that was not
// read (InpNotReadText), empty when nothing. Throws as InpOps::Read.
bool ImportInpFile(bool cornersOnly, bool splitQuads, const std::wstring& path,
                   boost::intrusive_ptr<Vy::VymBody> body, double scale, std::string* why = nullptr,
                   std::string* note = nullptr);
