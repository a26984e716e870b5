#pragma once
// VyaMeshPrimitive: the triangle mesh of the whole system.
//
// A mesh holds a crease angle and nine arrays, each through a shared pointer
// that may be null (the mesh lacks that array) or shared with other meshes (a
// change made through one holder is seen by all):
//
//   vertex         positions (ON_3dPoint)
//   normal         normals (ON_3dVector), addressed through the normal index array
//   colour         colours (ON_Color), addressed through the colour index array
//   vertex index   one TriangleIndex per triangle; its length is the triangle count
//   normal index   IndexArray: one index per triangle, or one per corner
//   colour index   IndexArray: one index per triangle, or one per corner
//   texture-UV index  one TriangleIndex per triangle into the texture-UV array;
//                  may be the very array held as vertex index array
//   UV             2-D parameter coordinates (one per vertex, or one per corner)
//   texture-UV     texture coordinates; may be the very array held as UV array
//
// Operations that build new data (normal creation, primitive solids, Merge,
// deep copies) give the mesh new arrays and never change arrays shared with
// other meshes; operations that edit in place (Transform, Scale, ReverseFaces,
// MergeSameData, the clean-up operations, writes through GetModifiable*) change
// the shared array for every holder.
//
// Meshes are reference-counted through boost::intrusive_ptr (the count changes
// atomically, so meshes may be shared and released across threads). Nothing
// else is locked: many threads may read a mesh at once, but a mesh or array
// being changed must not be used by another thread meanwhile.
//
// Queries that lack an array answer with a neutral value (area -1.0, volume
// 0.0, bounding box false, no free edges), never with an error.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "platform/mfc/CObject.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Point.h"
#include "platform/opennurbs/ON_Xform.h"

namespace Vy {

class VyuDuplicateMap;
class VyaMeshDegenJudge;
class VymArchive;
class VyaMeshPrimitive;
class VyaMesh;

void intrusive_ptr_add_ref(const VyaMeshPrimitive* mesh);
void intrusive_ptr_release(const VyaMeshPrimitive* mesh);
void intrusive_ptr_add_ref(const VyaMesh* mesh);
void intrusive_ptr_release(const VyaMesh* mesh);

class VyaMeshPrimitive : public CObject
{
    DECLARE_SERIAL(VyaMeshPrimitive)

public:
    // Three vertex indices of one triangle, in corner order; the face normal of
    // corners P0, P1, P2 is (P1 - P0) x (P2 - P0).
    struct TriangleIndex
    {
        size_t m_nIndex[3] = {0, 0, 0};

        constexpr TriangleIndex() = default;
        constexpr TriangleIndex(size_t i0, size_t i1, size_t i2) : m_nIndex{i0, i1, i2} {}
        constexpr size_t& operator[](size_t corner) { return m_nIndex[corner]; }
        constexpr const size_t& operator[](size_t corner) const { return m_nIndex[corner]; }
        friend constexpr bool operator==(const TriangleIndex&, const TriangleIndex&) = default;
    };

    // Per-triangle index data. Alternative 0: one index per triangle (every
    // corner of triangle t uses entry t). Alternative 1: one TriangleIndex per
    // triangle (each corner has its own index). Asking for the alternative that
    // is not held throws std::bad_variant_access.
    using IndexArray = std::variant<std::vector<size_t>, std::vector<TriangleIndex>>;
    static constexpr size_t kPerTriangle = 0;
    static constexpr size_t kPerCorner = 1;

    // A vertex with a parameter (-1.0 while unset) and the triangles around it;
    // kept by mesh classes of the tessellation, renumbered by VyaMeshDegenJudge.
    struct MeshVertex
    {
        size_t m_nVertexIndex = 0;
        double m_dParameter = -1.0;
        std::vector<size_t> m_triangles;
    };

    using VertexArray = std::vector<ON_3dPoint>;
    using NormalArray = std::vector<ON_3dVector>;
    using ColorArray = std::vector<ON_Color>;
    using TriangleIndexArray = std::vector<TriangleIndex>;
    using UVArray = std::vector<ON_2dPoint>;
    using FreeEdge = std::pair<size_t, size_t>;

    VyaMeshPrimitive();
    VyaMeshPrimitive(const VyaMeshPrimitive&) = delete;
    VyaMeshPrimitive& operator=(const VyaMeshPrimitive&) = delete;
    ~VyaMeshPrimitive() override;

protected:
    void Serialize(CArchive& ar) override;

public:
    // Whether the mesh holds texture coordinates (texture-UV or texture-UV
    // index array).
    bool HasTextureCoordinates() const { return m_pTextureUVArray || m_pTextureUVIndexArray; }
    // The texture coordinates, which the mesh record has no room for, as a
    // record of their own beside it (storing or loading after the archive's
    // mode): the texture-UV array, then the texture-UV index array, each a
    // shared-array record of the archive (so arrays shared with this or other
    // meshes stay shared). Loading refuses (CArchiveException badIndex) an
    // index list that is not one entry per triangle or names a corner the
    // texture-UV array does not hold, and then changes nothing.
    void SerializeTextureCoordinates(VymArchive& archive);

    void AssertValid() const override {}
    void Dump(CDumpContext&) const override {}

protected:
    // Makes the copy for Duplicate: a new object of this object's own run-time
    // class filled by DeepCopy; null when DeepCopy fails.
    virtual boost::intrusive_ptr<VyaMeshPrimitive> OnDuplicate(VyuDuplicateMap& map) const;

public:
    virtual bool IsNormalPerVertex() const;
    virtual bool IsColorPerVertex() const;
    // True when there is no triangle (vertices alone do not count).
    virtual bool IsEmpty() const;

    // Array accessors: Set<X>Array stores the given pointer (no copy);
    // Get<X>Array returns it read-only; GetModifiable<X>Array returns the held
    // pointer itself, for changing the list in place for every holder.
    virtual void SetVertexArray(std::shared_ptr<VertexArray> array);
    virtual std::shared_ptr<const VertexArray> GetVertexArray() const;
    virtual std::shared_ptr<VertexArray> GetModifiableVertexArray();
    virtual void SetNormalArray(std::shared_ptr<NormalArray> array);
    virtual std::shared_ptr<const NormalArray> GetNormalArray() const;
    virtual std::shared_ptr<NormalArray> GetModifiableNormalArray();
    virtual void SetColorArray(std::shared_ptr<ColorArray> array);
    virtual std::shared_ptr<const ColorArray> GetColorArray() const;
    virtual std::shared_ptr<ColorArray> GetModifiableColorArray();
    virtual void SetVertexIndexArray(std::shared_ptr<TriangleIndexArray> array);
    virtual std::shared_ptr<const TriangleIndexArray> GetVertexIndexArray() const;
    virtual std::shared_ptr<TriangleIndexArray> GetModifiableVertexIndexArray();
    virtual void SetNormalIndexArray(std::shared_ptr<IndexArray> array);
    virtual std::shared_ptr<const IndexArray> GetNormalIndexArray() const;
    virtual std::shared_ptr<IndexArray> GetModifiableNormalIndexArray();
    virtual void SetColorIndexArray(std::shared_ptr<IndexArray> array);
    virtual std::shared_ptr<const IndexArray> GetColorIndexArray() const;
    virtual std::shared_ptr<IndexArray> GetModifiableColorIndexArray();
    virtual void SetTextureUVIndexArray(std::shared_ptr<TriangleIndexArray> array);
    virtual std::shared_ptr<const TriangleIndexArray> GetTextureUVIndexArray() const;
    virtual std::shared_ptr<TriangleIndexArray> GetModifiableTextureUVIndexArray();
    virtual void SetUVArray(std::shared_ptr<UVArray> array);
    virtual std::shared_ptr<const UVArray> GetUVArray() const;
    virtual std::shared_ptr<UVArray> GetModifiableUVArray();
    virtual void SetTextureUVArray(std::shared_ptr<UVArray> array);
    virtual std::shared_ptr<const UVArray> GetTextureUVArray() const;
    virtual std::shared_ptr<UVArray> GetModifiableTextureUVArray();

    // Limit angle (radians) for smoothing normals; negative makes every vertex
    // one smooth group. No range test.
    virtual double GetCreaseAngle() const;
    virtual void SetCreaseAngle(double angle);

    // One unit normal per triangle (zero for a degenerate one), with a
    // per-triangle normal index array. Always true; without vertex or vertex
    // index array nothing changes.
    virtual bool CreateNormalPerTriangle();
    // Normals per corner: the triangles around each vertex are grouped by the
    // crease angle and each group gets the normalised area-weighted sum of its
    // face normals. Always true; without vertex or vertex index array nothing
    // changes. Throws std::runtime_error "conrer index not found" when a
    // triangle listed at a vertex does not use it (cannot happen with
    // consistent arrays).
    virtual bool CreateNormalPerVertex();
    // Area of triangle `triangle`, or -1.0 when it does not exist, NaN when a
    // corner is not finite.
    virtual double GetTriangleArea(size_t triangle) const;

    // Replace the geometry by a closed primitive solid (counter-clockwise seen
    // from outside); colours are dropped. Cone and cylinder refuse fewer than
    // three segments and a solid without volume (a radius or height of 0, a
    // rim that rounds onto the axis); a box refuses a minimum above its
    // maximum (a flat box is made); every solid refuses a corner, end or
    // radius that is not finite. Each refusal is false, the mesh unchanged.
    virtual bool SetDataAsBox(ON_BoundingBox box);
    virtual bool SetDataAsCone(ON_3dPoint base, ON_3dPoint tip, double radius, size_t segments);
    virtual bool SetDataAsCylinder(ON_3dPoint bottom, ON_3dPoint top, double radius, size_t segments);

    // Welds exactly equal vertices, normals and colours in place (through
    // OnMergeSameVertex, OnMergeSameNormal, OnMergeSameColor); entries no
    // triangle uses disappear and the rest come out sorted by value. Throws
    // std::out_of_range for an index beyond its array, before that step changed
    // anything.
    virtual void MergeSameData();

    // Removes the listed triangles from every per-triangle array and returns
    // the triangle count afterwards. The list may be in any order and hold
    // repeats or values beyond the triangle count (those are ignored).
    virtual size_t DeleteFacetFaces(const std::vector<size_t>& triangles);
    // Removes the vertices no triangle refers to and renumbers the triangles;
    // arrays that run parallel to the vertices are compacted with them.
    virtual void DeleteUnusedVertices();

    // Transforms vertices and normals (by the inverse transpose), each array at
    // most once per `done` set, so meshes sharing arrays can be moved together.
    // A mirroring transform also turns each triangle list once (ReverseFaces
    // without the normals), so that a closed mesh keeps facing out.
    // False, nothing moved, when a coefficient of the transform is not finite,
    // or when it cannot be inverted and normals are to be moved.
    virtual bool Transform(const ON_Xform& xform, std::set<void*>& done);
    // Scales vertex positions about the origin; normals are left alone. False,
    // nothing moved, for a factor that is not finite.
    virtual bool Scale(double factor);
    // Box of the vertices used by triangles; false (box unchanged) when there
    // is no triangle.
    virtual bool CalcBoundingBox(ON_BoundingBox& box) const;
    // Makes `target` hold this mesh's own arrays (no copies) and crease angle.
    virtual void ShallowCopy(boost::intrusive_ptr<VyaMeshPrimitive> target);
    // Signed enclosed volume (positive for a closed mesh ordered
    // counter-clockwise seen from outside); `reference` keeps the terms small.
    virtual double CalcVolume(ON_3dPoint reference) const;
    // Appends the free directed edges (those not cancelled by an opposite edge
    // of another triangle) in ascending order.
    virtual void GetFreeEdges(std::vector<FreeEdge>& edges) const;

protected:
    virtual void OnMergeSameVertex();
    virtual void OnMergeSameNormal();
    virtual void OnMergeSameColor();
    // Removes the triangles the judge rejects from every per-triangle array;
    // false only without a vertex index array. Derived classes that keep data
    // of their own in step call this first and then compact with the judge.
    virtual bool OnRemoveDegenerateMesh(VyaMeshDegenJudge& judge, bool judgeByIndices);

public:
    boost::intrusive_ptr<VyaMeshPrimitive> Duplicate() const;
    // Returns the copy already recorded in `map` for this mesh, or makes one.
    boost::intrusive_ptr<VyaMeshPrimitive> Duplicate(VyuDuplicateMap& map) const;
    // Copies crease angle and every array into `target` through `map`, so that
    // arrays shared in the source stay shared in the copies. Always true here.
    bool DeepCopy(boost::intrusive_ptr<VyaMeshPrimitive> target, VyuDuplicateMap& map) const;

    // Flips every triangle (swaps corners 1 and 2, in every per-corner index
    // array too); with `reverseNormals` also negates every normal.
    void ReverseFaces(bool reverseNormals);

    // Joins `sources` into fresh arrays of `target`, welding exactly equal
    // vertices, normals and colours in order of first appearance. The optional
    // maps receive, per source, the new index of each element (-1 = unused).
    // False (nothing changed) for no sources or when target is a source.
    static bool Merge(boost::intrusive_ptr<VyaMeshPrimitive> target,
                      const std::vector<boost::intrusive_ptr<const VyaMeshPrimitive>>& sources,
                      std::vector<std::vector<int32_t>>* vertexMap,
                      std::vector<std::vector<int32_t>>* normalMap,
                      std::vector<std::vector<int32_t>>* colorMap);

    // Drops the triangles whose vertex indices repeat; false only without a
    // vertex index array.
    bool RemoveDegenerateMesh();
    // DeleteUnusedVertices over meshes that may share vertex arrays: a shared
    // vertex array is compacted once and every mesh holding it is renumbered.
    static void DeleteUnusedVertices(const std::vector<boost::intrusive_ptr<VyaMeshPrimitive>>& meshes);

private:
    // Installs the arrays of a primitive solid and drops the colours.
    void ReplaceBySolid(std::shared_ptr<VertexArray> vertices, std::shared_ptr<NormalArray> normals,
                        std::shared_ptr<TriangleIndexArray> triangles, std::shared_ptr<IndexArray> normalIndices);

    friend void intrusive_ptr_add_ref(const VyaMeshPrimitive* mesh);
    friend void intrusive_ptr_release(const VyaMeshPrimitive* mesh);
    void AddRef() const;
    void Release() const;
    // The archive's hold on a mesh being read (VymArchive::HoldWhileLoading).
    static void DropLoadHold(const void* mesh, bool abandoned);

protected:
    double m_dCreaseAngle = 0.0;
    std::shared_ptr<VertexArray> m_pVertexArray;
    std::shared_ptr<NormalArray> m_pNormalArray;
    std::shared_ptr<ColorArray> m_pColorArray;
    std::shared_ptr<TriangleIndexArray> m_pVertexIndexArray;
    std::shared_ptr<IndexArray> m_pNormalIndexArray;
    std::shared_ptr<IndexArray> m_pColorIndexArray;
    std::shared_ptr<TriangleIndexArray> m_pTextureUVIndexArray;
    std::shared_ptr<UVArray> m_pUVArray;
    std::shared_ptr<UVArray> m_pTextureUVArray;

private:
    mutable std::atomic<int32_t> m_nRefCount{0};
};

// Number of entries (triangles) an index array holds, whichever alternative.
size_t IndexArraySize(const VyaMeshPrimitive::IndexArray& array);

} // namespace Vy
