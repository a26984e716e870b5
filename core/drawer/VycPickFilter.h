// VycPickFilter: seventeen switches that say which kinds of elements a pick
// may return. Pick tools own one; the view and the model drawer read it when
// they draw for picking.
//
// Shape kinds (m_bFace ... m_bVolume): a shape is drawn for picking when its
// kind's switch or m_bBody is on; m_bBody makes a picked shape stand for its
// body. m_bModel and m_bSymbolModel choose which of the view's two models
// take part. The sub-element switches choose single triangles, edges,
// corners, points, voxels or segments instead of whole shapes (for a mesh at
// most one kind, tried in the order corner, edge, triangle). SetAll sets the
// eight shape-kind switches m_bFace to m_bVolume and leaves the others.
// A value: copies copy every switch.
#pragma once

namespace Vy {

class VycPickFilter
{
public:
    VycPickFilter() = default;
    VycPickFilter(const VycPickFilter&) = default;
    VycPickFilter& operator=(const VycPickFilter&) = default;
    virtual ~VycPickFilter();

    virtual void SetAll(bool on);

    bool m_bBody = false;
    bool m_bFace = true;
    bool m_bEdge = true;
    bool m_bVertex = true;
    bool m_bCurve = true;
    bool m_bAnnotation = true;
    bool m_bMesh = true;
    bool m_bPointSet = true;
    bool m_bVolume = true;
    bool m_bModel = true;
    bool m_bSymbolModel = false;
    bool m_bFacetFace = false;
    bool m_bFacetEdge = false;
    bool m_bFacetVertex = false;
    bool m_bPoint = false;
    bool m_bVoxel = false;
    bool m_bSegment = false;
};

} // namespace Vy
