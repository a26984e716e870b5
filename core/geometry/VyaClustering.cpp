/*
 * Groups points by taking the lowest unlabelled index as a seed, gathering the unlabelled points
 * that belong with it, and moving on to the next seed. Each clustering builds an octree over its
 * input and lays a Labelling over it, which resets the label vector, answers the box queries and
 * must see every label change through Set to keep its counts right. The box and chain methods
 * append to the caller's centres, while mean shift replaces them and repeats on its own modes
 * until their number stops falling.
 */
#include "core/geometry/VyaClustering.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace Vy {

namespace {

// The largest size_t cannot be a cluster number, since those are indices into centres.
constexpr size_t kUnlabelled = std::numeric_limits<size_t>::max();

using PointOctree = VyaOctree<ON_3dPoint, 1>;

ON_BoundingBox BoxAround(const ON_3dPoint& p, const ON_3dVector& half)
{
    return ON_BoundingBox(p - half, p + half);
}

// The labels of one clustering over its octree, and the points still
// unlabelled inside a box, in the octree's traversal order. Every node keeps
// the number of unlabelled points below it and a leaf drops its labelled
// points when it is next visited, so a search passes over what is already
// labelled: a box holding many labelled points (coincident points, a blob
// narrower than the distance) would otherwise be walked again for every
// member, n * n work (100,000 equal points took a minute).
class Labelling
{
public:
    Labelling(const PointOctree& octree, std::vector<size_t>& labels) : m_points(octree.GetPoints()), m_labels(labels)
    {
        // The labels are the caller's own vector, so after construction the clustering loops can
        // read labels[i] directly. Assigning here also discards whatever an earlier call left in
        // it.
        m_labels.assign(octree.GetPoints().size(), kUnlabelled);
        m_leafOf.assign(m_labels.size(), kNone);
        if (octree.GetRoot())
            Add(*octree.GetRoot(), kNone);
    }

    // Labels point i and, if it had no label yet, lowers the count of its node and of each
    // ancestor up to the root. The old label is tested first because a second decrement for the
    // same point would wrap the unsigned counts.
    void Set(size_t i, size_t label)
    {
        if (m_labels[i] == kUnlabelled)
            for (size_t e = m_leafOf[i]; e != kNone; e = m_entries[e].parent)
                --m_entries[e].unlabelled;
        m_labels[i] = label;
    }

    // Replaces found by the unlabelled points in the box. Nothing is labelled here, so the caller
    // must call Set on what it takes or the next query returns the same points again.
    void CollectUnlabelled(const ON_BoundingBox& box, std::vector<size_t>& found)
    {
        found.clear();
        if (!m_entries.empty())
            Collect(0, box, found);
    }

private:
    static constexpr size_t kNone = std::numeric_limits<size_t>::max();

    // One octree node's bookkeeping. Links to parent and children are indices into m_entries,
    // because pointers would dangle when the vector grows during Add.
    struct Entry
    {
        const PointOctree::Node* node;
        size_t parent;
        std::array<size_t, 8> children;
        std::vector<size_t> live;   // the node's own points not yet known to be labelled
        size_t unlabelled;          // unlabelled points in the subtree
    };

    // Copies the subtree in pre-order, so the root gets index 0, where CollectUnlabelled starts.
    // Counts are summed on the way back up.
    size_t Add(const PointOctree::Node& node, size_t parent)
    {
        const size_t id = m_entries.size();
        m_entries.push_back(Entry{&node, parent, {}, node.m_indices, node.m_indices.size()});
        for (size_t i : node.m_indices)
            m_leafOf[i] = id;
        for (size_t octant = 0; octant < 8; ++octant)
        {
            size_t child = kNone;
            if (node.m_children[octant])
            {
                // The recursive call may reallocate m_entries, so the entry is looked up again by
                // id afterwards and no reference is held across the call.
                child = Add(*node.m_children[octant], id);
                m_entries[id].unlabelled += m_entries[child].unlabelled;
            }
            m_entries[id].children[octant] = child;
        }
        return id;
    }

    void Collect(size_t id, const ON_BoundingBox& box, std::vector<size_t>& found)
    {
        Entry& entry = m_entries[id];
        // A subtree without unlabelled points is skipped whatever the box, which is what keeps
        // repeated queries over a finished cluster cheap.
        if (entry.unlabelled == 0 || PointIndex::IsDisjoint(box, entry.node->m_box))
            return;
        for (size_t child : entry.children)
            if (child != kNone)
                Collect(child, box, found);
        std::vector<size_t>& live = entry.live;
        // Dropping labelled points for good is possible because a label is never taken back. The
        // remaining points keep their order.
        live.erase(std::remove_if(live.begin(), live.end(), [&](size_t i) { return m_labels[i] != kUnlabelled; }),
                   live.end());
        for (size_t i : live)
            if (box.IsPointIn(m_points[i], false))
                found.push_back(i);
    }

    const std::vector<ON_3dPoint>& m_points;
    std::vector<size_t>& m_labels;
    std::vector<size_t> m_leafOf;
    std::vector<Entry> m_entries;
};

// One level of the mean-shift clustering: labels of `points` into `modes`.
void MeanShiftLevel(const std::vector<ON_3dPoint>& points, std::vector<ON_3dPoint>& modes,
                    std::vector<size_t>& labels, double bandwidth, double convergence, double window, size_t maxSteps)
{
    const size_t n = points.size();
    modes.clear();
    PointOctree octree;
    octree.Build(points);
    Labelling labelling(octree, labels);
    std::vector<size_t> found;
    for (size_t i = 0; i < n; ++i)
    {
        if (labels[i] != kUnlabelled)
            continue;
        // The seed is labelled before the run because the distance test below can miss it: when
        // half the run's length is at least the bandwidth, the seed lies at distance r from mid,
        // not closer. The label is the index that push_back then gives the mode.
        labelling.Set(i, modes.size());
        // The run searches the whole octree, labelled points included, so a mode does not depend
        // on which points earlier seeds have taken.
        const ON_3dPoint m = VyaCalcLocalCentroid(octree, points[i], bandwidth, convergence, window, maxSteps);
        modes.push_back(m);
        const ON_3dPoint mid = (m + points[i]) * 0.5;
        const double h = points[i].DistanceTo(m) * 0.5;
        // For bandwidth 1, a seed at x = 0 and a mode at x = 3, h is 1.5 and r is 1.5 around x =
        // 1.5. The box query is only a first filter, and the loop below narrows it to the sphere.
        const double r = bandwidth > h ? bandwidth : h;
        labelling.CollectUnlabelled(BoxAround(mid, ON_3dVector(r, r, r)), found);
        for (size_t e : found)
            if (points[e].DistanceTo(mid) < r)
                labelling.Set(e, labels[i]);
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
    Labelling labelling(octree, labels);
    std::vector<size_t> found;
    for (size_t seed = 0; seed < points.size(); ++seed)
    {
        if (labels[seed] != kUnlabelled)
            continue;
        const size_t k = centres.size();
        labelling.Set(seed, k);
        ON_BoundingBox box = BoxAround(points[seed], halfSize);
        for (;;)
        {
            // The box has grown since the last query, so it is asked again. With halfSize 1 and
            // points at x = 0, 0.9 and 1.8, the box goes from [-1, 1] to [-1, 1.9] to [-1, 2.8],
            // and the centre is 0.9. Each pass labels everything it found, so the loop ends.
            labelling.CollectUnlabelled(box, found);
            if (found.empty())
                break;
            for (size_t e : found)
            {
                labelling.Set(e, k);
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
    Labelling labelling(octree, labels);
    std::vector<size_t> stack;
    std::vector<size_t> found;
    for (size_t seed = 0; seed < points.size(); ++seed)
    {
        if (labels[seed] != kUnlabelled)
            continue;
        const size_t k = centres.size();
        ON_3dVector sum(0.0, 0.0, 0.0);
        size_t members = 0;
        // Flood fill with an explicit stack, so a long chain of points costs heap memory and not
        // call depth.
        stack.assign(1, seed);
        labelling.Set(seed, k);
        while (!stack.empty())
        {
            const size_t t = stack.back();
            stack.pop_back();
            sum += ON_3dVector(points[t]);
            ++members;
            labelling.CollectUnlabelled(BoxAround(points[t], v), found);
            for (size_t e : found)
            {
                stack.push_back(e);
                // Labelling on push, not on pop, keeps a point from being found again by another
                // member. Each point therefore enters the stack and the mean once.
                labelling.Set(e, k);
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
        // Written as a negated comparison so that a NaN sum also ends the run.
        if (!(weightSum > 0.0) || !std::isfinite(weightSum))
            return q;
        const ON_3dPoint m(weighted / weightSum);
        // With maxSteps 0 the first mean is returned. With convergence 0 the strict comparison
        // never holds, and the step limit has to stop the run.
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
    // Each mode has at least its own seed as a member, so a level never yields more modes than it
    // had points. Equal counts mean nothing was merged, and the loop stops.
    while (centres.size() < previousCount)
    {
        // The modes become the next input, and the swap keeps input and output in separate
        // vectors.
        level.swap(centres);
        previousCount = level.size();
        bandwidth = 2.0 * bandwidth * convergence;
        MeanShiftLevel(level, centres, levelLabels, bandwidth, convergence, window, maxSteps);
        // Chains the two levels: a point labelled 5 whose mode 5 went into mode 2 is now labelled
        // 2.
        for (size_t& label : labels)
            label = levelLabels[label];
    }
    return centres.size();
}

} // namespace Vy
