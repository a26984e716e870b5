#include "app/simulate/SliceExpansion.h"

#include "app/simulate/LoopSimulation2D.h"
#include "app/simulate/SliceRingMesh.h"

#include <utility>

std::vector<ON_2dPoint> ExpandSliceLoop(const Vy::VyaPolygonSlicer::Polyline& outline)
{
    std::vector<ON_2dPoint> obstacle;
    obstacle.reserve(outline.first.size());
    for (const Vy::VyaPolygonSlicer::PointInfo& point : outline.first)
        obstacle.emplace_back(point.m_point.x, point.m_point.y);
    constexpr double kRadius = 3.0;
    const std::vector<ON_2dPoint> circle = MakeStartCircle(kSliceCirclePoints, kRadius);
    return ExpandLoop2D(obstacle, circle, nullptr);
}

boost::intrusive_ptr<Vy::VyaMeshPrimitive> BuildSliceExpansionMesh(const Vy::VyaMeshPrimitive& mesh,
                                                                   const ON_Interval& zRange, int sliceCount)
{
    const SliceRingMaker expand = [](const Vy::VyaPolygonSlicer::PolylineArray& section, double z) {
        SliceRing ring;
        if (section.size() != 1)
            return ring;
        const std::vector<ON_2dPoint> grown = ExpandSliceLoop(section.front());
        ring.points.reserve(grown.size());
        ring.u.reserve(grown.size());
        double u = 0.0;
        for (const ON_2dPoint& p : grown) {
            ring.points.emplace_back(p.x, p.y, z);
            ring.u.push_back(u);
            u += 1.0 / static_cast<double>(grown.size());
        }
        return ring;
    };
    const auto tube = BuildSliceRingMesh(mesh, zRange, sliceCount, expand);
    // The expansion's rings run counter-clockwise seen from +z, the other way
    // round from the shrink shape's, so the stitched triangles face the axis:
    // turned (corners 1 and 2 exchanged, with their texture corners), they
    // face outward as the shrink shape's do.
    for (const auto& triangles : {tube->GetModifiableVertexIndexArray(), tube->GetModifiableTextureUVIndexArray()})
        if (triangles)
            for (auto& triangle : *triangles)
                std::swap(triangle.m_nIndex[1], triangle.m_nIndex[2]);
    return tube;
}
