#pragma once
// Point clustering: four ways of grouping 3-D points, each answering its
// neighbourhood questions with box queries on a point octree
// (VyaOctree<ON_3dPoint, 1>) built over the input for the call.
//
// Common to the clustering functions: labels is replaced by one cluster
// number per input point (input order); centres receives one entry per
// cluster in cluster-number order; cluster numbers follow the lowest index of
// each cluster. Box collections include points on the box boundary. Nothing
// is raised but allocation failures. Pure functions of their arguments: any
// thread, no shared state.

#include <cstddef>
#include <vector>

#include "core/geometry/VyaOctree.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy {

// A cluster grows as a box around its members: it starts as seed +- halfSize
// and takes in every unlabelled point inside, growing by +- halfSize around
// each, until no further point falls in. The centre is the centre of the
// final box (not the mean). Appends to centres (numbering from its current
// size) and returns its new size; with no points, labels stays empty.
size_t VyaClusteringPointsByDisjointBox(const std::vector<ON_3dPoint>& points, std::vector<ON_3dPoint>& centres,
                                        std::vector<size_t>& labels, const ON_3dVector& halfSize);

// Clusters are chains of points each at most `distance` from the next on
// every axis (a box, not a sphere; distance 0 joins coincident points only).
// The centre is the members' mean. Appends to centres as above.
size_t VyaClusteringPointsByDisjointSet(const std::vector<ON_3dPoint>& points, std::vector<ON_3dPoint>& centres,
                                        std::vector<size_t>& labels, double distance);

// Mean shift with a Gaussian kernel of standard deviation `bandwidth`: a run
// from every unlabelled point (VyaCalcLocalCentroid) finds a mode, which takes
// in the unlabelled points strictly closer than max(bandwidth, half the run's
// length) to the middle of the run; then the modes are clustered again with
// bandwidth 2 * bandwidth * convergence, until no mode takes in another.
// Replaces centres by the modes of the last level and returns their number
// (0 and empty centres for no points).
size_t VyaClusteringPointsByMeanShift(const std::vector<ON_3dPoint>& points, std::vector<ON_3dPoint>& centres,
                                      std::vector<size_t>& labels, double bandwidth, double convergence,
                                      double window, size_t maxSteps);

// One mean-shift run from `start`: each step replaces q by the Gaussian-
// weighted mean of the octree points within q +- bandwidth * window; the run
// ends after a step that moves less than bandwidth * convergence, or after
// maxSteps + 1 means. An empty octree gives `start`; a step without a defined
// mean (no point in its box, or weights that vanish, as for a bandwidth of
// 0) ends the run at the point it started from.
ON_3dPoint VyaCalcLocalCentroid(const VyaOctree<ON_3dPoint, 1>& octree, const ON_3dPoint& start, double bandwidth,
                                double convergence, double window, size_t maxSteps);

} // namespace Vy
