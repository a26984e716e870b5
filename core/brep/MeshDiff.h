#pragma once
// Where one triangle mesh departs from another by more than a tolerance.
//
// CheckMeshDist samples the source mesh at every vertex that a triangle uses
// and, on request, at evenly spaced points inside every edge (each edge once,
// however many triangles share it), finds the nearest triangle of the target
// for each sample (a loose octree over the target's triangles), and appends a
// MeshDiff record for every sample farther than tol. Records come in this
// order: vertex samples by vertex index, then edge samples by (smaller,
// larger) vertex pair and parameter. diffs is appended to, never cleared.
//
// A target without triangles reports every sample with triangle 0 and the
// largest finite double as distance. A mesh without a vertex or vertex-index
// array counts as empty; a vertex index outside the vertex array raises
// std::out_of_range ("invalid vector<T> subscript"), and records appended
// before that stay. Caller's thread; the meshes must not change meanwhile.

#include <cstddef>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "platform/opennurbs/ON_Point.h"

namespace Vy {

class VyaMeshPrimitive;

// One sample of the source that lies too far from the target: only indices,
// the edge parameter and the distance; the two points are rebuilt from the
// meshes on demand. Plain copyable value.
class MeshDiff
{
public:
    // An edge sample between source vertices first and second (first <=
    // second) at parameter t (0 at first, 1 at second).
    MeshDiff(size_t first, size_t second, size_t triangle, double parameter, double distance);
    // A vertex sample (both source vertices equal, parameter 0).
    MeshDiff(size_t vertex, size_t triangle, double distance);

    size_t GetFirstVertex() const { return m_nFirst; }
    size_t GetSecondVertex() const { return m_nSecond; }
    size_t GetTriangle() const { return m_nTriangle; }
    double GetParameter() const { return m_dParameter; }
    double GetDistance() const { return m_dDistance; }

    // The sample point on the source: the vertex, or (1 - t) first + t second.
    // std::out_of_range for a vertex outside the source's vertex array.
    ON_3dPoint GetSrcPoint(boost::intrusive_ptr<const VyaMeshPrimitive> source) const;
    // The point of the record's target triangle nearest to the sample point.
    // std::out_of_range "invalid vector<T> subscript" when the triangle is
    // not one of the target's (as for every record against a target without
    // triangles).
    ON_3dPoint GetDstPoint(boost::intrusive_ptr<const VyaMeshPrimitive> source,
                           boost::intrusive_ptr<const VyaMeshPrimitive> target) const;

    // Compares distances only.
    bool operator<(const MeshDiff& other) const { return m_dDistance < other.m_dDistance; }

private:
    size_t m_nFirst;
    size_t m_nSecond;
    size_t m_nTriangle;
    double m_dParameter;
    double m_dDistance;
};

// See the file comment. count is the number of samples inside every source
// edge, at parameters (j + 1) / (count + 1); 0 samples the vertices only.
void CheckMeshDist(double tol, boost::intrusive_ptr<const VyaMeshPrimitive> source,
                   boost::intrusive_ptr<const VyaMeshPrimitive> target, size_t count, std::vector<MeshDiff>& diffs);

} // namespace Vy
