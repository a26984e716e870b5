/*
 * Gives the undecided band voxels a side, and the distances a sign: negative outside, positive
 * enclosed. DecideSignNearBoundary repeats passes over the volume until no voxel is undecided. For
 * each such voxel SignResolver picks a decided neighbour and counts the mesh crossings on the
 * segment between the two centres, and the parity of that count tells whether the voxel shares the
 * neighbour's side. Decisions are written in place, so they serve later voxels of the same pass,
 * and the visiting order can affect the result.
 */
#include "app/heal/DecideSignNearBoundary.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/heal/BandClassifier.h"
#include "app/heal/VoxelDistanceContext.h"
#include "app/heal/VoxelGrid.h"
#include "core/geometry/VyaLooseOctreeLight.h"
#include "core/geometry/SegmentTriangleCrossing.h"
#include "core/model/VymRasterImage3D.h"
#include "mesh/VyaMeshPrimitive.h"
#include "ui/CancelException.h"

using Vy::VyaMeshPrimitive;

namespace {

bool IsOuterMarker(int marker)
{
    return marker == MarkerOuterNear || marker == MarkerOuterFar;
}

// Sort rank for FindReference: far markers come before near ones, as they lie off the band.
// FindReference drops undecided neighbours before it sorts.
int MarkerClass(int marker)
{
    switch (marker)
    {
    case MarkerEnclosedFar:
    case MarkerOuterFar:
        return 0;
    case MarkerEnclosedNear:
    case MarkerOuterNear:
        return 1;
    case MarkerBand:
        return 2;
    default:
        return 3;
    }
}

// Chooses, for one undecided voxel, the decided neighbour whose side it takes.
class SignResolver
{
public:
    // The chosen neighbour's marker and the crossings on the way to it; DecideVoxelSign needs both
    // to derive the side.
    struct Reference
    {
        int m_nMarker;
        int m_nCrossings;
    };

    // m_h is slightly over half a voxel diagonal: orthogonal steps of length 1 give 0.51 * 1.732 =
    // 0.883. The grid and the octree are kept by reference and must outlive the resolver.
    SignResolver(const VyaMeshPrimitive& mesh, const VoxelGrid& grid, const CompactTriangleOctree& octree)
        : m_vertices(mesh.GetVertexArray()),
          m_triangles(mesh.GetVertexIndexArray()),
          m_grid(grid),
          m_octree(octree),
          m_h(0.51 * (grid.vx + grid.vy + grid.vz).Length())
    {
        // CountCrossings dereferences both arrays without a check, so a missing one is replaced by
        // an empty one.
        if (!m_vertices)
            m_vertices = std::make_shared<const VyaMeshPrimitive::VertexArray>();
        if (!m_triangles)
            m_triangles = std::make_shared<const VyaMeshPrimitive::TriangleIndexArray>();
    }

    // Returns nothing when no neighbour is decided yet. It reuses the member buffers from call to
    // call, so one resolver must not serve two threads at once.
    std::optional<Reference> FindReference(size_t i, size_t j, size_t k, const VolumeView<unsigned char>& markers,
                                           const VolumeView<float>& values)
    {
        const auto si = static_cast<std::ptrdiff_t>(i);
        const auto sj = static_cast<std::ptrdiff_t>(j);
        const auto sk = static_cast<std::ptrdiff_t>(k);

        // Triangles near the voxel: those whose boxes meet the box of the
        // centres of its corner neighbours.
        m_queryBox = ON_BoundingBox();
        // Each bit of corner picks a direction along one axis: corner 5 is +1, -1, +1. The first
        // point starts the box and the others grow it. At the volume's border some of these
        // centres lie outside the grid, hence the signed indices.
        for (int corner = 0; corner < 8; ++corner)
            m_queryBox.Set(m_grid.CenterAt(si + ((corner & 1) ? 1 : -1), sj + ((corner & 2) ? 1 : -1),
                                           sk + ((corner & 4) ? 1 : -1)),
                           corner > 0);
        m_nearTriangles.clear();
        if (m_octree.GetRoot())
            Gather(*m_octree.GetRoot());

        const float d0 = values(i, j, k);
        const ON_3dPoint centre = m_grid.Center(i, j, k);
        m_candidates.clear();
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    if (dx == 0 && dy == 0 && dz == 0)
                        continue;
                    // Tested on signed indices, since -1 would wrap to a huge value in the casts
                    // below.
                    if (!markers.Contains(si + dx, sj + dy, sk + dz))
                        continue;
                    const auto ni = static_cast<size_t>(si + dx);
                    const auto nj = static_cast<size_t>(sj + dy);
                    const auto nk = static_cast<size_t>(sk + dz);
                    const int marker = markers(ni, nj, nk);
                    if (marker == MarkerBand)
                        continue;
                    const float value = values(ni, nj, nk);
                    // When both distances exceed m_h, the surface-free balls around the two
                    // centres together cover the segment, so nothing can cross it. A neighbour
                    // already made negative fails this test and has its crossings counted.
                    const int crossings =
                        (d0 > m_h && value > m_h) ? 0 : CountCrossings(centre, m_grid.Center(ni, nj, nk));
                    m_candidates.push_back({value, marker, crossings});
                }

        // Fewest crossings first, then far markers, then the larger distance. The stable sort
        // keeps ties in the loop order above, so equal candidates always resolve the same way.
        std::stable_sort(m_candidates.begin(), m_candidates.end(), [](const Candidate& a, const Candidate& b) {
            if (a.m_nCrossings != b.m_nCrossings)
                return a.m_nCrossings < b.m_nCrossings;
            const int classA = MarkerClass(a.m_nMarker);
            const int classB = MarkerClass(b.m_nMarker);
            if (classA != classB)
                return classA < classB;
            return std::fabs(a.m_fValue) > std::fabs(b.m_fValue);
        });

        if (m_candidates.empty())
            return std::nullopt;
        // An outer neighbour well away from the surface with exactly one crossing overrides the
        // sort order. One is odd, so the voxel becomes enclosed.
        for (const Candidate& c : m_candidates)
            if (std::fabs(c.m_fValue) >= m_h && IsOuterMarker(c.m_nMarker) && c.m_nCrossings == 1)
                return Reference{c.m_nMarker, c.m_nCrossings};
        const auto isOuterDirect = [](const Candidate& c) { return IsOuterMarker(c.m_nMarker) && c.m_nCrossings == 0; };
        const Candidate& first = m_candidates[0];
        // An outer neighbour with no crossing is not followed when the next candidate is of
        // another kind. For example, (outer, 0) then (enclosed, 0) takes the second, and the voxel
        // becomes enclosed. When it is the sole candidate it is used.
        if (m_candidates.size() >= 2 && isOuterDirect(first) && !isOuterDirect(m_candidates[1]))
            return Reference{m_candidates[1].m_nMarker, m_candidates[1].m_nCrossings};
        return Reference{first.m_nMarker, first.m_nCrossings};
    }

private:
    // The value is as the volume holds it at that moment, possibly already negative, so the
    // comparisons above take its magnitude.
    struct Candidate
    {
        float m_fValue;
        int m_nMarker;
        int m_nCrossings;
    };

    // Collects triangles from inner nodes as well as leaves. Skipping a whole subtree relies on a
    // node's box enclosing all that lies below it.
    void Gather(const LooseOctreeNode& node)
    {
        if (IsDisjoint(node.m_box, m_queryBox))
            return;
        for (const LooseOctreeNode* child : node.m_children)
            if (child)
                Gather(*child);
        // The element's box holds the triangle's tight box: the triangles
        // whose tight boxes meet the query box, with those boxes, are kept.
        for (unsigned e : node.m_elements)
        {
            if (IsDisjoint(m_octree.GetElement(e).GetBoundingBox(), m_queryBox))
                continue;
            const ON_BoundingBox tight = m_octree.TightBox(e);
            if (!IsDisjoint(tight, m_queryBox))
                m_nearTriangles.emplace_back(m_octree.GetElement(e).GetTriangleIndex(), tight);
        }
    }

    // The crossings of the mesh on the segment p-q, both ends shifted as
    // every voxel centre is (SegmentTriangleCrossing.h).
    int CountCrossings(const ON_3dPoint& p, const ON_3dPoint& q) const
    {
        ON_BoundingBox segmentBox(p, p);
        segmentBox.Set(q, true);
        int crossings = 0;
        for (const auto& [triangle, box] : m_nearTriangles)
        {
            if (IsDisjoint(box, segmentBox))
                continue;
            const VyaMeshPrimitive::TriangleIndex& t = m_triangles->at(triangle);
            // Any non-zero result counts as one crossing.
            if (Vy::ShiftedSegmentCrossing(p, q, m_vertices->at(t[0]), m_vertices->at(t[1]), m_vertices->at(t[2])) != 0)
                ++crossings;
        }
        return crossings;
    }

    std::shared_ptr<const VyaMeshPrimitive::VertexArray> m_vertices;
    std::shared_ptr<const VyaMeshPrimitive::TriangleIndexArray> m_triangles;
    const VoxelGrid& m_grid;
    const CompactTriangleOctree& m_octree;
    double m_h;
    // Triangle index and tight box, gathered once per voxel and reused for each of its neighbours.
    std::vector<std::pair<size_t, ON_BoundingBox>> m_nearTriangles;
    ON_BoundingBox m_queryBox;
    std::vector<Candidate> m_candidates;
};

// Returns false when the voxel stays undecided, leaving its marker and value as they were.
bool DecideVoxelSign(size_t i, size_t j, size_t k, const VolumeView<unsigned char>& markers,
                     const VolumeView<float>& values, SignResolver& resolver)
{
    unsigned char& marker = markers(i, j, k);
    float& value = values(i, j, k);
    // A decided voxel only has its sign set. This comes out the same in every pass: marker 180
    // turns 2.5 into -2.5 and keeps it there.
    if (const std::optional<float> signedValue = SignFromMarker(marker, value))
    {
        value = *signedValue;
        return true;
    }
    const std::optional<SignResolver::Reference> reference = resolver.FindReference(i, j, k, markers, values);
    if (!reference)
        return false;
    // Each crossing switches sides. An outer neighbour reached over 2 crossings makes the voxel
    // outer, and so does an enclosed one reached over 1.
    const bool even = reference->m_nCrossings % 2 == 0;
    const bool outer = IsOuterMarker(reference->m_nMarker) ? even : !even;
    if (outer)
    {
        marker = MarkerOuterNear;
        // The distance has no sign yet, so it is negated once; from now on the marker sends the
        // voxel through SignFromMarker.
        value = -value;
    }
    else
    {
        marker = MarkerEnclosedNear;
    }
    return true;
}

// Visits every voxel once and returns how many are still undecided.
size_t DecideSignPass(const VolumeView<unsigned char>& markers, const VolumeView<float>& values,
                      SignResolver& resolver, VyUI::ProgressStatusBase* progress)
{
    if (progress)
        progress->SetTotalSteps(markers.nz());
    const std::vector<size_t> orderX = AlternatingOrder(markers.nx());
    const std::vector<size_t> orderY = AlternatingOrder(markers.ny());
    const std::vector<size_t> orderZ = AlternatingOrder(markers.nz());
    size_t undecided = 0;
    for (size_t n = 0; n < orderZ.size(); ++n)
    {
        if (progress)
        {
            // A stop request leaves the slices done so far changed in place.
            VyUI::ThrowIfStopRequested(progress);
            progress->SetCurStep(n);
        }
        for (size_t j : orderY)
            for (size_t i : orderX)
                if (!DecideVoxelSign(i, j, orderZ[n], markers, values, resolver))
                    ++undecided;
    }
    return undecided;
}

} // namespace

// Gives nothing for MarkerBand and for any value that is not a listed marker.
std::optional<float> SignFromMarker(unsigned char marker, float value)
{
    switch (marker)
    {
    case MarkerEnclosedFar:
    case MarkerEnclosedNear:
        return std::fabs(value);
    case MarkerOuterNear:
    case MarkerOuterFar:
        return -std::fabs(value);
    default:
        return std::nullopt;
    }
}

// Takes indices from both ends inwards: n = 5 gives 0, 4, 1, 3, 2, and n = 0 gives an empty order.
std::vector<size_t> AlternatingOrder(size_t n)
{
    std::vector<size_t> order;
    order.reserve(n);
    size_t low = 0;
    size_t high = n;
    while (low < high)
    {
        order.push_back(low++);
        // With an odd n the middle index would otherwise be added twice.
        if (low < high)
            order.push_back(--high);
    }
    return order;
}

void DecideSignNearBoundary(boost::intrusive_ptr<const VyaMeshPrimitive> mesh, const Vy::VymRasterImage3D& image,
                            UCharVolume& markers, FloatVolume& values, const VoxelDistanceContext& context,
                            VyUI::ProgressStatusBase* progress)
{
    if (!mesh)
        throw std::invalid_argument("sign decision without a mesh");
    // The passes use the same indices on both volumes.
    if (VolumeExtents(markers) != VolumeExtents(values))
        throw std::invalid_argument("marker and distance volumes differ in extents");
    const VoxelGrid grid = VoxelGrid::Of(image, VolumeExtents(values));
    // Held here for the whole run because the resolver keeps only a reference to the octree.
    const std::shared_ptr<const CompactTriangleOctree> octree = context.GetDistanceTree().GetOctree();
    SignResolver resolver(*mesh, grid, *octree);
    const VolumeView<unsigned char> markerView(markers);
    const VolumeView<float> valueView(values);

    size_t previous = 0;
    // One pass may not be enough: a voxel whose neighbours were all undecided when visited has to
    // wait for a later one.
    for (size_t pass = 0;; ++pass)
    {
        if (progress)
        {
            VyUI::ThrowIfStopRequested(progress);
            progress->SetStatusText(L"境界部分の内外判定中[" + std::to_wstring(pass) + L"]...");
        }
        const size_t undecided = DecideSignPass(markerView, valueView, resolver, progress);
        if (undecided == 0)
            return;
        // No voxel goes back to undecided, so an equal count means the pass decided nothing and
        // further passes would not either. The initial 0 cannot match, as a count of 0 has already
        // returned.
        if (undecided == previous)
            throw std::runtime_error("fail to decide sign");
        previous = undecided;
    }
}
