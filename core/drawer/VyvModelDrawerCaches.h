// The model drawer's concrete display caches (for the drawer's own sources
// only): mesh, point-set and surface caches with their creators.
//
// The vertex data of one mesh or point set is split into blocks so that no
// single buffer exceeds 2^30 bytes; m_BlockEnds holds the end element of
// every block but the last (empty for one block, whose range is then
// absent: the whole set). Buffers are released by their holders, so no
// cache needs OnDestory.
#pragma once

#include "core/drawer/VyvModelDrawer.h"
#include "core/render/VboUtils.h"
#include "core/render/VyvRenderingContext.h"
#include "platform/opennurbs/ON_Point.h"

#include <boost/intrusive_ptr.hpp>
#include <boost/optional.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>

namespace Vy {

class VymMesh;
class VymPointSet;

// The part of a selected portion that still names elements of its shape. A
// selection kept across an edit that removed elements names ids the shape
// no longer has; `exists` says which remain. The portion itself when all
// do, else a copy of the remaining elements held in `holder` (its buffers
// are made afresh each paint, and only while the selection is stale).
template <class Portion, class Exists>
Portion& RemainingElements(Portion& portion, Exists exists, std::shared_ptr<Portion>& holder)
{
    if (std::all_of(portion.m_elements.begin(), portion.m_elements.end(), exists))
        return portion;
    holder = std::make_shared<Portion>();
    std::copy_if(portion.m_elements.begin(), portion.m_elements.end(), std::back_inserter(holder->m_elements),
                 exists);
    return *holder;
}

// The optional arguments of the context's drawing calls from pointers (null:
// none).
template <class T>
boost::optional<const std::vector<T>&> Optional(const std::vector<T>* p)
{
    if (p)
        return boost::optional<const std::vector<T>&>(*p);
    return boost::none;
}
inline boost::optional<VyvVboHolder&> Optional(VyvVboHolder* p)
{
    if (p)
        return boost::optional<VyvVboHolder&>(*p);
    return boost::none;
}

// A block's buffer drawn straight through the VBO manager (picking) where
// the context's primitive drawing put it: measured from the block's origin.
template <class Elements>
void DrawBlockBuffer(const VyvRenderingContext& context, GLenum mode, const VyvVboHolder& block,
                     const Elements& elements)
{
    const VyvRenderingContext::TransformScope atOrigin(context, block.second.origin);
    VboUtils::Draw(context.GetVboMan(), mode, block, elements);
}

// The common part of mesh and point-set caches: blocks, normal lines and the
// screened subset.
struct VyvModelDrawer::NormalScreeningDisplayCache : DisplayCache {
    double m_dNormalLength = 0.0;
    std::vector<int> m_BlockEnds;
    std::vector<VyvVboHolder> m_BlockVbos;
    std::vector<VyvVboHolder> m_NormalVbos;
    std::vector<unsigned> m_ScreenedIndexes;
    std::vector<VyvVboHolder> m_ScreenedIndexVbos;
    std::uint64_t m_nScreeningStamp = 0;

    // Normal length from the drawer's settings (0 when normals are hidden).
    explicit NormalScreeningDisplayCache(const VyvModelDrawer& drawer);

    // Splits `elements` elements of `bytesPerElement` bytes into blocks.
    void MakeBlocks(std::size_t elements, std::size_t bytesPerElement);
    // Block i's range of the `total` elements; none with a single block.
    VyvRenderingContext::ElementRange BlockRange(std::size_t i, unsigned total) const;
    // End element of block i.
    unsigned BlockEnd(std::size_t i, unsigned total) const;
    // Follows the world length of the normal size; a change drops the
    // normal-line buffers.
    void RefreshNormalLength(const VyvModelDrawer& drawer);
    // Sizes the normal-line holders to the blocks; true when any of them has
    // no buffer yet, so that the lines must be built (a fill skipped once,
    // say while skip-drawing was on, is made up at the next draw).
    bool NeedNormalLines(std::size_t blocks);
    // Runs fill(i) for every block that holds no buffer yet, with colour and
    // depth writes off and no shader program (put back afterwards): a pick
    // pass draws from the
    // blocks, and the shape's first pass, or the first after its cache was
    // renewed, may be a pick.
    void FillEmptyBlocks(const std::function<void(std::size_t)>& fill);
    // Rebuilds the screened index list when the screening counter moved.
    void RefreshScreenedIndexes(const VyvModelDrawer& drawer, int kind, unsigned total);
};

namespace ModelDrawerCaches {

// A mesh shape's cache follows the shape's primitive counter. A B-rep face
// has no primitive member: its cache holds the face mesh it was made from
// (so that the address cannot come back for another mesh) and that mesh's
// triangle count, follows the face's own counter, and is renewed by the face
// drawing when the body's tessellation gives another face mesh or the
// triangle count changed.
struct MeshDisplayCache : VyvModelDrawer::NormalScreeningDisplayCache {
    std::vector<VyvVboHolder> m_EdgeIndexVbos;
    unsigned m_nPrimitiveChangedCount = 0;
    boost::intrusive_ptr<const VyaMeshPrimitive> m_pFaceMesh;
    std::size_t m_nFaceTriangleCount = 0;

    MeshDisplayCache(const VyvModelDrawer& drawer, const VyaMeshPrimitive* primitive, unsigned primitiveCount);
    bool IsValid(const VymShape* shape, const VyvModelDrawer* drawer) const override;
    // Whether the cache was made from this face mesh as it is now.
    bool IsOfFaceMesh(const VyaMeshPrimitive* faceMesh) const;
};

struct MeshDisplayCacheCreator : VyvModelDrawer::DisplayCacheCreator {
    const VyvModelDrawer& drawer;
    const VyaMeshPrimitive* primitive;
    MeshDisplayCacheCreator(const VyvModelDrawer& d, const VyaMeshPrimitive* p) : drawer(d), primitive(p) {}
    VyvModelDrawer::DisplayCache* Create(const VymShape* shape) override;
};

struct PointSetDisplayCache : VyvModelDrawer::NormalScreeningDisplayCache {
    const std::vector<ON_3fVector>* m_pNormals = nullptr;
    const std::vector<ON_Color>* m_pColors = nullptr;
    std::vector<ON_Color> m_Colors;
    ON_Color m_Color;
    // When some points are coloured fully transparent (a hidden segment, a
    // colour of their own): the shape's points with those put at no place
    // (not a number), which GL draws in no pass, ordinary, pick or selected,
    // while the others keep their numbers. Empty otherwise.
    std::vector<ON_3fPoint> m_ShownPoints;
    std::uint64_t m_nSegmentColorStamp = 0;

    PointSetDisplayCache(const VyvModelDrawer& drawer, std::size_t points);
    bool IsValid(const VymShape* shape, const VyvModelDrawer* drawer) const override;
};

struct PointSetDisplayCacheCreator : VyvModelDrawer::DisplayCacheCreator {
    const VyvModelDrawer& drawer;
    explicit PointSetDisplayCacheCreator(const VyvModelDrawer& d) : drawer(d) {}
    VyvModelDrawer::DisplayCache* Create(const VymShape* shape) override;
};

struct SurfaceDisplayCache : VyvModelDrawer::DisplayCache {
    std::vector<VyvVboHolder> m_Vbos;
};

struct SurfaceDisplayCacheCreator : VyvModelDrawer::DisplayCacheCreator {
    VyvModelDrawer::DisplayCache* Create(const VymShape* shape) override;
};

// The direction of a stored normal as a unit vector (zero for a zero or
// unusable one): normal lines have the set length whatever the length of
// the normals a file gave.
inline ON_3dVector UnitNormal(const ON_3dVector& n)
{
    const double length = n.Length();
    return length > 0.0 && std::isfinite(length) ? n / length : ON_3dVector(0.0, 0.0, 0.0);
}

// Bytes of one triangle corner in a mesh block: position, and normal,
// colour and texture coordinate when the primitive has them.
std::size_t MeshCornerBytes(const VyaMeshPrimitive* primitive);
constexpr std::size_t kPointBytes = 28;
constexpr std::size_t kMaxBlockBytes = std::size_t(1) << 30;

} // namespace ModelDrawerCaches

} // namespace Vy
