#include "core/geometry/VyaClustering.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vy {

namespace {

constexpr size_t kUnlabelled = std::numeric_limits<size_t>::max();

using PointOctree = VyaOctree<ON_3dPoint, 1>;

ON_BoundingBox BoxAround(const ON_3dPoint& p, const ON_3dVector& half)
{
    return ON_BoundingBox(p - half, p + half);
}

// The unlabelled points inside `box`, in the octree's traversal order.
void CollectUnlabelled(const PointOctree& octree, const ON_BoundingBox& box, const std::vector<size_t>& labels,
                       std::vector<size_t>& found)
{
    found.clear();
    octree.ForEachInBox(box, [&](size_t i) {
        if (labels[i] == kUnlabelled)
            found.push_back(i);
    });
}

// One level of the mean-shift clustering: labels of `points` into `modes`.
void MeanShiftLevel(const std::vector<ON_3dPoint>& points, std::vector<ON_3dPoint>& modes,
                    std::vector<size_t>& labels, double bandwidth, double convergence, double window, size_t maxSteps)
{
    const size_t n = points.size();
    labels.assign(n, kUnlabelled);
    modes.clear();
    PointOctree octree;
    octree.Build(points);
    std::vector<size_t> found;
    for (size_t i = 0; i < n; ++i)
    {
        if (labels[i] != kUnlabelled)
            continue;
        labels[i] = modes.size();
        const ON_3dPoint m = VyaCalcLocalCentroid(octree, points[i], bandwidth, convergence, window, maxSteps);
        modes.push_back(m);
        const ON_3dPoint mid = (m + points[i]) * 0.5;
        const double h = points[i].DistanceTo(m) * 0.5;
        const double r = bandwidth > h ? bandwidth : h;
        CollectUnlabelled(octree, BoxAround(mid, ON_3dVector(r, r, r)), labels, found);
        for (size_t e : found)
            if (points[e].DistanceTo(mid) < r)
                labels[e] = labels[i];
    }
}

} // namespace

size_t VyaClusteringPointsByDisjointBox(const std::vector<ON_3dPoint>& points, std::vector<ON_3dPoint>& centres,
                                        std::vector<size_t>& labels, const ON_3dVector& halfSize)
{
    labels.clear();
    if (points.empty())
        return centres.size();
    PointOctree octree;
    octree.Build(points);
    labels.assign(points.size(), kUnlabelled);
    std::vector<size_t> found;
    for (size_t seed = 0; seed < points.size(); ++seed)
    {
        if (labels[seed] != kUnlabelled)
            continue;
        const size_t k = centres.size();
        labels[seed] = k;
        ON_BoundingBox box = BoxAround(points[seed], halfSize);
        for (;;)
        {
            CollectUnlabelled(octree, box, labels, found);
            if (found.empty())
                break;
            for (size_t e : found)
            {
                labels[e] = k;
                box.Set(points[e] - halfSize, true);
                box.Set(points[e] + halfSize, true);
            }
        }
        centres.push_back(box.Center());
    }
    return centres.size();
}

size_t VyaClusteringPointsByDisjointSet(const std::vector<ON_3dPoint>& points, std::vector<ON_3dPoint>& centres,
                                        std::vector<size_t>& labels, double distance)
{
    labels.clear();
    if (points.empty())
        return centres.size();
    PointOctree octree;
    octree.Build(points);
    const ON_3dVector v(distance, distance, distance);
    labels.assign(points.size(), kUnlabelled);
    std::vector<size_t> stack;
    std::vector<size_t> found;
    for (size_t seed = 0; seed < points.size(); ++seed)
    {
        if (labels[seed] != kUnlabelled)
            continue;
        const size_t k = centres.size();
        ON_3dVector sum(0.0, 0.0, 0.0);
        size_t members = 0;
        stack.assign(1, seed);
        labels[seed] = k;
        while (!stack.empty())
        {
            const size_t t = stack.back();
            stack.pop_back();
            sum += ON_3dVector(points[t]);
            ++members;
            CollectUnlabelled(octree, BoxAround(points[t], v), labels, found);
            for (size_t e : found)
            {
                stack.push_back(e);
                labels[e] = k;
            }
        }
        centres.push_back(ON_3dPoint(sum / double(members)));
    }
    return centres.size();
}

ON_3dPoint VyaCalcLocalCentroid(const VyaOctree<ON_3dPoint, 1>& octree, const ON_3dPoint& start, double bandwidth,
                                double convergence, double window, size_t maxSteps)
{
    if (octree.GetPoints().empty())
        return start;
    const double w = bandwidth * window;
    const double twoVariance = 2.0 * bandwidth * bandwidth;
    std::vector<ON_3dPoint> found;
    ON_3dPoint q = start;
    for (size_t step = 0;; ++step)
    {
        found.clear();
        octree.BoxSearch(found, BoxAround(q, ON_3dVector(w, w, w)));
        ON_3dVector weighted(0.0, 0.0, 0.0);
        double weightSum = 0.0;
        for (const ON_3dPoint& r : found)
        {
            const double weight = std::exp(-(r - q).LengthSquared() / twoVariance);
            weighted += weight * ON_3dVector(r);
            weightSum += weight;
        }
        if (!(weightSum > 0.0) || !std::isfinite(weightSum))
            return q;
        const ON_3dPoint m(weighted / weightSum);
        if (step == maxSteps || m.DistanceTo(q) < bandwidth * convergence)
            return m;
        q = m;
    }
}

size_t VyaClusteringPointsByMeanShift(const std::vector<ON_3dPoint>& points, std::vector<ON_3dPoint>& centres,
                                      std::vector<size_t>& labels, double bandwidth, double convergence,
                                      double window, size_t maxSteps)
{
    // The levels run in a loop rather than by recursion: each level has fewer
    // points than the one before, but a long chain of levels must not cost
    // stack.
    MeanShiftLevel(points, centres, labels, bandwidth, convergence, window, maxSteps);
    std::vector<ON_3dPoint> level;
    std::vector<size_t> levelLabels;
    size_t previousCount = points.size();
    while (centres.size() < previousCount)
    {
        level.swap(centres);
        previousCount = level.size();
        bandwidth = 2.0 * bandwidth * convergence;
        MeanShiftLevel(level, centres, levelLabels, bandwidth, convergence, window, maxSteps);
        for (size_t& label : labels)
            label = levelLabels[label];
    }
    return centres.size();
}

} // namespace Vy
