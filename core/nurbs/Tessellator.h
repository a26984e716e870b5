#pragma once
// Vy::Tessellator: the records of one tessellation of one NURBS surface.
//
// A Factory owns every record the tessellation makes: vertices in parameter
// space, the boundaries between them, and the patch of each surface-tree
// node (the node's user pointer leads to it). It decides once, at
// construction, which parameter lines need care: C0 knot lines (interior
// knots of full multiplicity, where one vertex may carry a different normal
// on each side) and singular sides (sides the surface collapses to a pole,
// where all vertices share one 3-D point). Each UV point it turns into a
// vertex is classified as regular, cusp (on a C0 knot line) or degenerate (on
// a singular side); vertices hand out, lazily and once, indices into the face
// mesh's point and normal arrays.
//
// The surface-tree refinement (CreateSurfaceTree in CurveAndSurfaceTrees.h)
// makes the patches, boundaries and grid vertices while it splits, so that
// neighbouring leaves share their boundary vertices; the face tessellation
// adds free vertices for the trim polylines, the triangulator meshes each
// leaf, and the corners of every triangle ask for their point and normal
// indices.
//
// Ownership: records live in per-type pools (stable addresses) until the
// factory is destroyed; nothing is freed singly. The factory does not own
// the surface or the arrays, which must outlive it. One thread at a time
// per factory. A factory made without arrays serves only the refinement;
// the index operations must not be called on its vertices.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "platform/opennurbs/ON_Point.h"

class ON_NurbsSurface;
class ON_Surface;
class ON_SurfaceTreeNode;

namespace Vy::Tessellator {

class Boundary;
class Factory;
class Patch;
class Vertex;
class VertexDegen;

// Vertex kinds returned by Vertex::GetKind.
enum VertexKind { kRegular = 0, kCusp = 1, kDegen = 2 };

// Boundary states.
enum BoundaryState { kStraight = 0, kCurved = 1, kDegenerate = 2, kUntested = 3 };

class AbstractVertex {
public:
    AbstractVertex() = default;
    virtual ~AbstractVertex() = default;
    AbstractVertex(const AbstractVertex&) = delete;
    AbstractVertex& operator=(const AbstractVertex&) = delete;

    // The index of this vertex's 3-D point in the factory's point array,
    // evaluated on its patch on first use; -1 (nothing stored) when the
    // patch or its Bezier patch is missing (0 is a valid index, so a failed
    // lookup must not look like one).
    virtual std::int32_t GetPointIndex(Factory& factory) = 0;
    // The index of this corner's unit normal in the factory's normal array,
    // for the triangle whose other corners are a and b (used by cusp
    // vertices to find the triangle's patch); -1 when it cannot be evaluated.
    virtual std::int32_t GetNormalIndex(Factory& factory, const Vertex* a, const Vertex* b) = 0;
    // Gives the vertex (a degenerate one: its core) this 3-D point: appended
    // when it has none yet, else the stored entry is overwritten. Throws
    // std::out_of_range for a stored index beyond the array.
    virtual void SetPoint(Factory& factory, const ON_3dPoint& point) = 0;
};

// One collapsed 3-D point shared by the degenerate vertices of a pole.
class VertexDegenCore : public AbstractVertex {
public:
    std::int32_t GetPointIndex(Factory& factory) override;
    // The unit sum of the normals of all attached vertices that have a
    // patch, evaluated once.
    std::int32_t GetNormalIndex(Factory& factory, const Vertex* a, const Vertex* b) override;
    void SetPoint(Factory& factory, const ON_3dPoint& point) override;

    const std::vector<VertexDegen*>& Vertices() const { return m_vertices; }

private:
    friend class VertexDegen;
    std::int32_t m_nPointIndex = -1;
    std::int32_t m_nNormalIndex = -1;
    std::vector<VertexDegen*> m_vertices;
};

class Vertex : public AbstractVertex {
public:
    Vertex(const ON_2dPoint& uv, std::size_t id)
        : m_uv(uv)
        , m_nId(id)
    {
    }

    const ON_2dPoint& GetUV() const { return m_uv; }
    // The vertex's position in the factory's vertex list.
    std::size_t GetId() const { return m_nId; }

    // Made by the surface-tree refinement (a patch corner or a boundary
    // midpoint) rather than from a trim polyline.
    virtual bool IsGrid() const { return false; }
    // Grid vertices keep the boundary as their reference; others ignore it.
    virtual void SetBoundary(Boundary*) {}
    // Free vertices find and keep the leaf patch holding their UV point,
    // searching from start; others ignore it.
    virtual void LocatePatch(const ON_SurfaceTreeNode*) {}
    // kRegular, kCusp or kDegen.
    virtual int GetKind() const = 0;
    // The leaf patch this vertex lies on (null when unknown).
    virtual Patch* GetPatch() const = 0;
    // The leaf patch of the centroid of this vertex and a and b, searched
    // from this vertex's patch; null when either is null or not found.
    virtual Patch* FindTrianglePatch(const Vertex* a, const Vertex* b) const;
    // The 3-D point and unit normal (either may be null) at this vertex's
    // UV point on patch's Bezier patch; false without a patch or Bezier
    // patch.
    bool Evaluate(const Patch* patch, ON_3dPoint* point, ON_3dVector* normal) const;
    // The shared point slot of a vertex that keeps its index in index:
    // evaluated on this vertex's patch and appended on first use (-1 when it
    // cannot be evaluated), or set (appended or overwritten) to point.
    std::int32_t EvaluatedPointIndex(Factory& factory, std::int32_t& index) const;
    static void StorePoint(Factory& factory, std::int32_t& index, const ON_3dPoint& point);

private:
    ON_2dPoint m_uv;
    std::size_t m_nId;
};

class VertexRegular : public Vertex {
public:
    using Vertex::Vertex;
    std::int32_t GetPointIndex(Factory& factory) override;
    std::int32_t GetNormalIndex(Factory& factory, const Vertex* a, const Vertex* b) override;
    void SetPoint(Factory& factory, const ON_3dPoint& point) override;
    int GetKind() const override { return kRegular; }

private:
    std::int32_t m_nPointIndex = -1;
    std::int32_t m_nNormalIndex = -1;
};

class VertexCusp : public Vertex {
public:
    using Vertex::Vertex;
    std::int32_t GetPointIndex(Factory& factory) override;
    // One normal per adjacent patch; two patches whose normals here differ
    // by less than the crease angle share one.
    std::int32_t GetNormalIndex(Factory& factory, const Vertex* a, const Vertex* b) override;
    void SetPoint(Factory& factory, const ON_3dPoint& point) override;
    int GetKind() const override { return kCusp; }

private:
    // Patches are keyed by their creation index, so that the first
    // matching normal does not depend on where records were allocated.
    struct PatchOrder {
        bool operator()(const Patch* a, const Patch* b) const;
    };
    std::int32_t m_nPointIndex = -1;
    std::map<const Patch*, std::int32_t, PatchOrder> m_normals;
};

class VertexDegen : public Vertex {
public:
    // Attaches the new vertex to core.
    VertexDegen(const ON_2dPoint& uv, std::size_t id, VertexDegenCore* core);
    std::int32_t GetPointIndex(Factory& factory) override;
    std::int32_t GetNormalIndex(Factory& factory, const Vertex* a, const Vertex* b) override;
    void SetPoint(Factory& factory, const ON_3dPoint& point) override;
    int GetKind() const override { return kDegen; }
    VertexDegenCore* GetCore() const { return m_pCore; }

private:
    VertexDegenCore* m_pCore;
};

// Grid vertices: their reference is a boundary; their patch is the leaf
// that holds their UV point, searched from the boundary's owner patch.
template <class Base>
class GridVertex : public Base {
public:
    using Base::Base;
    bool IsGrid() const override { return true; }
    void SetBoundary(Boundary* boundary) override { m_pBoundary = boundary; }
    Patch* GetPatch() const override;
    Boundary* GetBoundary() const { return m_pBoundary; }

private:
    Boundary* m_pBoundary = nullptr;
};

// Free vertices: their reference is the patch found by LocatePatch.
template <class Base>
class FreeVertex : public Base {
public:
    using Base::Base;
    void LocatePatch(const ON_SurfaceTreeNode* start) override;
    Patch* GetPatch() const override { return m_pPatch; }

private:
    Patch* m_pPatch = nullptr;
};

using VertexRegularGrid = GridVertex<VertexRegular>;
using VertexCuspGrid = GridVertex<VertexCusp>;
using VertexDegenGrid = GridVertex<VertexDegen>;
using VertexRegularFree = FreeVertex<VertexRegular>;
using VertexCuspFree = FreeVertex<VertexCusp>;
using VertexDegenFree = FreeVertex<VertexDegen>;

// A side of a patch between two vertices, running from the lower to the
// higher parameter; split once into two halves that share its midpoint.
class Boundary {
public:
    Boundary(Vertex* first, Vertex* second)
        : m_pVertex{first, second}
    {
    }
    Boundary(const Boundary&) = delete;
    Boundary& operator=(const Boundary&) = delete;

    Boundary* m_pHalf[2] = {nullptr, nullptr}; // both null until split
    Vertex* m_pVertex[2];                      // first and second end
    std::int32_t m_nState = kUntested;         // a BoundaryState
    Patch* m_pOwner = nullptr;                 // the patch that holds it now
    void* m_pLink = nullptr;                   // the triangulator's half-edge

    bool IsSplit() const { return m_pHalf[0] != nullptr; }
    // Splits at uv (a grid vertex there becomes the midpoint) unless already
    // split, in which case the first split's midpoint stays. Halves of a
    // straight boundary are straight without a test.
    void Split(Factory& factory, const ON_2dPoint& uv);
    // The shared midpoint of a split boundary (null before).
    Vertex* Midpoint() const { return m_pHalf[0] ? m_pHalf[0]->m_pVertex[1] : nullptr; }
    // The state, testing an untested boundary once on its owner's Bezier
    // patch (the row of control points along it against its chord); stays
    // untested without an owner or patch.
    std::int32_t TestStraightness(double tolerance);
};

// The record of one surface-tree node: its four sides, indexed [d][s]: d = 0
// the side at the low (s = 0) or high (s = 1) end of the node's u interval,
// running in v; d = 1 the side at the low or high end of the v interval,
// running in u.
class Patch {
public:
    Patch(const ON_SurfaceTreeNode* node, std::size_t index)
        : m_pNode(node)
        , m_nIndex(index)
    {
    }
    Patch(const Patch&) = delete;
    Patch& operator=(const Patch&) = delete;

    const ON_SurfaceTreeNode* m_pNode;
    Boundary* m_pBoundary[2][2] = {{nullptr, nullptr}, {nullptr, nullptr}};
    // The patch's position among the factory's patches (creation order).
    std::size_t m_nIndex;

    // Stores boundary in slot [d][s] unless the slot is taken; a stored
    // boundary takes this patch as owner.
    void SetBoundary(int d, int s, Boundary* boundary);
    // Flatness of the node's Bezier patch within tolerance. False with
    // curved[0] set when a side at a u end (running in v) is curved, with
    // curved[1] set when a side at a v end (running in u) is; false with
    // neither flag when the corner control points leave the tangent plane at
    // the centre by more than tolerance. On reaching the plane test it
    // stores the centre normal and the corners moved onto that plane in the
    // node, and the node's flat flag when flat.
    bool IsFlat(double tolerance, bool curved[2]);
    // Hands this patch's boundaries to the children of its node, just split
    // (or already split) in the node's split direction: the crossed sides
    // are split at the split line, a new boundary runs along it.
    void Distribute(Factory& factory);
};

class Factory {
public:
    // creaseAngle in radians; surface must be an ON_NurbsSurface (another
    // class gets no knot lines and no singular sides). Runs the scans of C0
    // knot lines and singular sides.
    Factory(double creaseAngle, const ON_Surface* surface, std::vector<ON_3dPoint>* points,
            std::vector<ON_3dVector>* normals);
    ~Factory();
    Factory(const Factory&) = delete;
    Factory& operator=(const Factory&) = delete;

    // A grid vertex at uv, classified, appended to the vertex list.
    Vertex* CreateGridVertex(const ON_2dPoint& uv);
    // A free vertex at uv, classified, its patch located from start (the
    // root always works), appended to the vertex list.
    Vertex* CreateFreeVertex(const ON_2dPoint& uv, const ON_SurfaceTreeNode* start);
    // A boundary from first to second (untested; degenerate at once when
    // both ends are degenerate on one core); both ends get it as reference.
    Boundary* CreateBoundary(Vertex* first, Vertex* second);
    // The patch of node; stored in the node's user pointer.
    Patch* CreatePatch(const ON_SurfaceTreeNode* node);
    // The core of the singular side uv lies on (u sides first), or null.
    VertexDegenCore* FindDegenCore(const ON_2dPoint& uv) const;
    // Whether uv lies on a C0 knot line (within 1e-10).
    bool IsOnC0KnotLine(const ON_2dPoint& uv) const;

    // Every vertex made, in creation order; a vertex's id is its position.
    const std::vector<Vertex*>& GetVertices() const { return m_vertices; }
    // The patches made, in creation order.
    const std::deque<Patch>& GetPatches() const { return m_patches; }
    const std::vector<double>& GetKnotLines(int direction) const { return m_knotLines[direction]; }
    double GetCreaseAngle() const { return m_dCreaseAngle; }
    std::vector<ON_3dPoint>* GetPoints() const { return m_pPoints; }
    std::vector<ON_3dVector>* GetNormals() const { return m_pNormals; }
    // A number no other factory of this process has; the surface tree keeps
    // the serial of the factory whose patches its user pointers hold.
    std::uint64_t GetSerial() const { return m_nSerial; }

private:
    void ScanKnotLines(const ON_NurbsSurface& surface);
    void ScanSingularSides(const ON_Surface& surface);
    VertexDegenCore* NewCore();
    template <class T, class... Args>
    Vertex* AddVertex(std::deque<T>& pool, Args&&... args);

    double m_dCreaseAngle;
    std::vector<ON_3dPoint>* m_pPoints;
    std::vector<ON_3dVector>* m_pNormals;
    // Knot-line values per direction, sorted, no two within 1e-10.
    std::vector<double> m_knotLines[2];
    // Singular sides per direction: the value of the side and its core.
    std::vector<std::pair<double, VertexDegenCore*>> m_singular[2];
    std::vector<Vertex*> m_vertices;
    std::uint64_t m_nSerial;

    std::deque<VertexDegenCore> m_cores;
    std::deque<VertexDegenGrid> m_degenGrid;
    std::deque<VertexCuspGrid> m_cuspGrid;
    std::deque<VertexRegularGrid> m_regularGrid;
    std::deque<VertexDegenFree> m_degenFree;
    std::deque<VertexCuspFree> m_cuspFree;
    std::deque<VertexRegularFree> m_regularFree;
    std::deque<Boundary> m_boundaries;
    std::deque<Patch> m_patches;
};

} // namespace Vy::Tessellator
