/*
 * Stores a point cloud as four parallel arrays (points, normals, colors, segment labels) and
 * edits, measures, transforms, copies and serializes them. Entries belong together by index, but
 * the setters replace one array at a time and compare no lengths, so callers keep them matched.
 * Each array sits in a member wrapper built with this object as owner; edits go through Set or
 * GetModifiable, while loading fills the arrays through GetWithoutNotice.
 */
#include "core/model/VymPointSet.h"
#include "mesh/ParallelLoop.h"

#include <algorithm>
#include <cstddef>

#include "core/model/VymModel.h"
#include "core/model/VymValueVectorRecord.h"
#include "platform/opennurbs/ON_Xform.h"

namespace Vy {

IMPLEMENT_SERIAL(VymPointSet, VymShape, VERSIONABLE_SCHEMA | 16)

VY_IMPLEMENT_MODEL_REFCOUNT(VymPointSet)

namespace {

// Drops the elements whose positions `indices` lists, in one pass: the cursor
// into `indices` moves on at each match, so the list must be ascending.
template <class T>
void EraseListed(std::vector<T>& values, const std::vector<size_t>& indices)
{
    // With values {a, b, c, d} and indices {1, 3}, a stays, c moves to slot 1 and the size becomes
    // 2. A repeated index stalls the cursor, so later ones no longer match; indices past the end
    // have no effect.
    auto cursor = indices.begin();
    size_t kept = 0;
    for (size_t position = 0; position < values.size(); ++position)
    {
        if (cursor != indices.end() && *cursor == position)
        {
            ++cursor;
            continue;
        }
        if (kept != position)
            values[kept] = values[position];
        ++kept;
    }
    values.resize(kept);
}

} // namespace

VymPointSet::VymPointSet() : m_points(this), m_normals(this), m_colors(this), m_segments(this)
{
}

VymPointSet::~VymPointSet() = default;

void VymPointSet::SetPoints(const std::vector<ON_3fPoint>& points)
{
    m_points.Set(points);
}

void VymPointSet::SetNormals(const std::vector<ON_3fVector>& normals)
{
    m_normals.Set(normals);
}

void VymPointSet::SetColors(const std::vector<ON_Color>& colors)
{
    m_colors.Set(colors);
}

void VymPointSet::SetSegments(const std::vector<unsigned short>& segments)
{
    m_segments.Set(segments);
}

// Applies one index list to each array in use, which keeps the remaining entries paired. Returns
// the number of points left, not the number removed.
size_t VymPointSet::DeletePoints(const std::vector<size_t>& indices)
{
    EraseListed(m_points.GetModifiable(), indices);
    if (!m_normals.Get().empty())
        EraseListed(m_normals.GetModifiable(), indices);
    if (!m_colors.Get().empty())
        EraseListed(m_colors.GetModifiable(), indices);
    // A single label names the whole set; it stays.
    if (m_segments.Get().size() > 1)
        EraseListed(m_segments.GetModifiable(), indices);
    return m_points.Get().size();
}

bool VymPointSet::CalcBoundingBox(ON_BoundingBox& box) const
{
    // Points with a NaN or infinite coordinate add nothing.
    bool found = false;
    ON_3fPoint low;
    ON_3fPoint high;
    for (const ON_3fPoint& p : m_points.Get())
    {
        if (!p.IsValid())
            continue;
        // The first valid point seeds both corners, so no sentinel extremes are needed: (1, 5, 0)
        // then (3, 2, 0) gives low (1, 2, 0) and high (3, 5, 0).
        if (!found)
        {
            low = p;
            high = p;
            found = true;
            continue;
        }
        low.x = std::min(low.x, p.x);
        low.y = std::min(low.y, p.y);
        low.z = std::min(low.z, p.z);
        high.x = std::max(high.x, p.x);
        high.y = std::max(high.y, p.y);
        high.z = std::max(high.z, p.z);
    }
    // Without a valid point, box keeps the caller's value.
    if (!found)
        return false;
    box = ON_BoundingBox(ON_3dPoint(low.x, low.y, low.z), ON_3dPoint(high.x, high.y, high.z));
    return true;
}

std::wstring VymPointSet::GetShapeName() const
{
    return L"PointSet";
}

bool VymPointSet::Transform(const ON_Xform& xform, std::set<void*>& done)
{
    // A set reached by several paths in one pass is moved only once; a repeat visit counts as
    // success.
    if (!done.insert(this).second)
        return true;
    // Both references are taken before the parallel loops, so the wrappers are not called from
    // worker threads; each iteration then writes only its own element.
    std::vector<ON_3fPoint>& points = m_points.GetModifiable();
    std::vector<ON_3fVector>& normals = m_normals.GetModifiable();
    const std::ptrdiff_t pointCount = static_cast<std::ptrdiff_t>(points.size());
    const std::ptrdiff_t normalCount = static_cast<std::ptrdiff_t>(normals.size());
#pragma omp parallel for schedule(static) if (pointCount >= kParallelLoopMinItems)
    for (std::ptrdiff_t i = 0; i < pointCount; ++i)
        points[static_cast<size_t>(i)].Transform(xform);
#pragma omp parallel for schedule(static) if (normalCount >= kParallelLoopMinItems)
    for (std::ptrdiff_t i = 0; i < normalCount; ++i)
        normals[static_cast<size_t>(i)].Transform(xform);
    return true;
}

bool VymPointSet::DeepCopy(boost::intrusive_ptr<VymPointSet> target, VyuDuplicateMap& map) const
{
    // The arrays are copied even if the base part fails; the false result then makes
    // DuplicateThrough drop the copy.
    const bool complete = VymShape::DeepCopy(target, map);
    target->SetPoints(m_points.Get());
    target->SetNormals(m_normals.Get());
    target->SetColors(m_colors.Get());
    target->SetSegments(m_segments.Get());
    return complete;
}

boost::intrusive_ptr<VymModelObject> VymPointSet::OnDuplicate(VyuDuplicateMap& map,
                                                              boost::intrusive_ptr<VymModel> target) const
{
    return DuplicateThrough<VymPointSet>(map, std::move(target));
}

// A point set is a leaf: its data are plain values, with no child objects to visit.
void VymPointSet::OnTraverseChildren(VyaVisitor&) const
{
}

void VymPointSet::Serialize(CArchive& ar)
{
    VymShape::Serialize(ar);
    if (ar.IsStoring())
    {
        // The arrays carry no tags in this function, so loading must read them in exactly this
        // order.
        StoreValueVector(ar, m_points.Get());
        StoreValueVector(ar, m_normals.Get());
        StoreValueVector(ar, m_colors.Get());
        StoreValueVector(ar, m_segments.Get());
        return;
    }
    LoadValueVector(ar, m_points.GetWithoutNotice());
    LoadValueVector(ar, m_normals.GetWithoutNotice());
    LoadValueVector(ar, m_colors.GetWithoutNotice());
    LoadValueVector(ar, m_segments.GetWithoutNotice());
}

} // namespace Vy
