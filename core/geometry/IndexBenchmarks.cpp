/*
 * Times spatial indexes on random data and shows the figures in a message box. TestLooseOctree
 * runs nearest-triangle queries through the tree and through a plain scan, then compares the two
 * index lists; TestOctree times builds and box searches of several point indexes, first in 3D and
 * then on the same points with z dropped. Each test makes its data first, collects its lines in
 * one wide string stream and shows them at the end, so waiting for the user falls outside the
 * timings. Distance evaluations go into one file-wide counter shared by the tree search and the
 * scan, so the moment it is read or reset decides what it reports.
 */
#include "core/geometry/IndexBenchmarks.h"

#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "core/base/StringUtil.h"
#include "core/geometry/VyaClosestPointOnTriangle.h"
#include "core/geometry/VyaKdTable.h"
#include "core/geometry/VyaKdTree.h"
#include "core/geometry/VyaLooseOctree.h"
#include "core/geometry/VyaOctree.h"
#include "platform/win32/MessageBox.h"

namespace Vy {

namespace {

// Raised by every DistanceTo call, whoever makes it. It is a plain integer with no
// synchronisation, so searches that use DistanceTo have to stay on one thread.
uint32_t g_nEvaluations = 0;

// Seconds since `start` on the steady clock (wall time, not processor time).
class Stopwatch
{
public:
    // Timing starts at construction, so where a Stopwatch is declared decides what is measured.
    Stopwatch() : m_start(std::chrono::steady_clock::now()) {}
    double Seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }

private:
    std::chrono::steady_clock::time_point m_start;
};

// Gives one triangle index per query, in query order, so that the result can be compared element
// by element with LinearNearest. The distance is discarded.
std::vector<size_t> OctreeNearest(VyaLooseOctree<LooseOctreeBenchTriangle>& tree, const std::vector<ON_3dPoint>& queries)
{
    std::vector<size_t> found;
    for (const ON_3dPoint& p : queries)
    {
        double distance;
        found.push_back(tree.FindNearest(p, distance));
    }
    return found;
}

// The reference answer: tests every triangle for every query. The strict comparison keeps the
// lowest index when distances tie, and an empty triangle list gives index 0 for each query.
std::vector<size_t> LinearNearest(const std::vector<LooseOctreeBenchTriangle>& triangles,
                                  const std::vector<ON_3dPoint>& queries)
{
    std::vector<size_t> found;
    for (const ON_3dPoint& p : queries)
    {
        double best = std::numeric_limits<double>::max();
        size_t index = 0;
        for (size_t i = 0; i < triangles.size(); ++i)
        {
            const double d = triangles[i].DistanceTo(p, best);
            if (d < best)
            {
                best = d;
                index = i;
            }
        }
        found.push_back(index);
    }
    return found;
}

// Builds one index (construction included in the time) and writes its line.
template <class Index, class Point, class Make>
std::unique_ptr<Index> TimedBuild(std::wostringstream& report, const wchar_t* label, const std::vector<Point>& points,
                                  Make make)
{
    const Stopwatch watch;
    std::unique_ptr<Index> index = make();
    index->Build(points);
    report << label << watch.Seconds() << L"s at " << points.size() << L"pts" << L"\n";
    return index;
}

// Searches every box into a fresh vector and writes the summed result size.
template <class Result, class Index>
void TimedSearch(std::wostringstream& report, const wchar_t* prefix, unsigned dimension, const Index& index,
                 const std::vector<ON_BoundingBox>& boxes)
{
    const Stopwatch watch;
    size_t sum = 0;
    for (const ON_BoundingBox& box : boxes)
    {
        // Being new for each box, the vector holds this box's hits alone, whether BoxSearch
        // appends or overwrites. Its allocation and release count towards the time.
        std::vector<Result> out;
        index.BoxSearch(out, box);
        sum += out.size();
    }
    // The prefix ends in an open bracket that is closed here: "Box search(Kdtree)[" with dimension
    // 3 becomes "Box search(Kdtree)[3]: ". The sum lets the totals of different indexes be
    // compared on the same boxes.
    report << prefix << dimension << L"]: " << watch.Seconds() << L"s at " << sum << L"pts" << L"\n";
}

} // namespace

// The second argument, the best distance so far in LinearNearest, is ignored: each call computes
// the full distance and counts as one evaluation.
double LooseOctreeBenchTriangle::DistanceTo(const ON_3dPoint& point, double) const
{
    ++g_nEvaluations;
    return VyaDistanceToTriangle(point, m_corners[0], m_corners[1], m_corners[2]);
}

uint32_t GetLooseOctreeEvaluationCount() { return g_nEvaluations; }
void ResetLooseOctreeEvaluationCount() { g_nEvaluations = 0; }

void MakeLooseOctreeBenchData(std::vector<LooseOctreeBenchTriangle>& triangles, std::vector<ON_3dPoint>& queries)
{
    triangles.clear();
    queries.clear();
    for (int i = 0; i < 100000; ++i)
    {
        LooseOctreeBenchTriangle t;
        // One draw per statement: the order of the draws is part of the data.
        for (int axis = 0; axis < 3; ++axis)
            t.m_corners[0][axis] = Random(-1, 1);
        // The other two corners stay within 0.1 of the first on each axis, which keeps the
        // triangles small. A first corner at x = 0.95 allows x from 0.85 to 1.05, so a triangle
        // can reach slightly outside the cube from -1 to 1.
        for (int k = 1; k < 3; ++k)
            for (int axis = 0; axis < 3; ++axis)
                t.m_corners[k][axis] = Random(t.m_corners[0][axis] - 0.1, t.m_corners[0][axis] + 0.1);
        // False restarts the box at the first corner; true grows it to take in the others. The
        // resetting call has to come first.
        t.m_box.Set(t.m_corners[0], false);
        t.m_box.Set(t.m_corners[1], true);
        t.m_box.Set(t.m_corners[2], true);
        triangles.push_back(t);
    }
    // The queries are drawn after all triangles, so changing the triangle count changes the
    // queries too.
    for (int i = 0; i < 100; ++i)
    {
        ON_3dPoint p;
        for (int axis = 0; axis < 3; ++axis)
            p[axis] = Random(-1, 1);
        queries.push_back(p);
    }
}

void MakeOctreeBenchData(std::vector<ON_3dPoint>& points, std::vector<ON_BoundingBox>& boxes)
{
    points.clear();
    boxes.clear();
    points.reserve(1000000);
    for (int i = 0; i < 1000000; ++i)
    {
        ON_3dPoint p;
        for (int axis = 0; axis < 3; ++axis)
            p[axis] = Random(-1, 1);
        points.push_back(p);
    }
    // The box edge is 0.02. In 3D a box covers 0.000008 of the cube's volume of 8, so evenly
    // spread points give about 1 hit per box; in 2D it covers 0.0004 of an area of 4, about 100
    // hits per box.
    const double s = std::sqrt(0.0004);
    for (int i = 0; i < 10000; ++i)
    {
        ON_3dPoint corner;
        // Stopping at 1 - s = 0.98 keeps the opposite corner at or below 1, so no box sticks out
        // of the cube.
        for (int axis = 0; axis < 3; ++axis)
            corner[axis] = Random(-1, 1 - s);
        boxes.emplace_back(corner, corner + ON_3dVector(s, s, s));
    }
}

void TestLooseOctree()
{
    std::vector<LooseOctreeBenchTriangle> triangles;
    std::vector<ON_3dPoint> queries;
    MakeLooseOctreeBenchData(triangles, queries);
    std::wostringstream report;

    VyaLooseOctree<LooseOctreeBenchTriangle> tree;
    {
        const Stopwatch watch;
        tree.Build(triangles);
        report << L"Build(LooseOctree): " << watch.Seconds() << L"s at " << triangles.size() << L"objs" << L"\n\n";
    }
    // The first run counts whatever the process evaluated before; the second
    // starts from zero.
    std::vector<size_t> octreeFound;
    for (int run = 0; run < 2; ++run)
    {
        if (run == 1)
            ResetLooseOctreeEvaluationCount();
        const Stopwatch watch;
        octreeFound = OctreeNearest(tree, queries);
        report << L"Nearest Neighbor search(LooseOctree): " << watch.Seconds() << L"s query count = "
               << GetLooseOctreeEvaluationCount() << L"\n";
    }
    std::vector<size_t> linearFound;
    {
        const Stopwatch watch;
        // Runs after both tree counts are written, because its 100 x 100000 = 10,000,000
        // evaluations go into the same counter. A later call of this test includes them in its
        // first run's figure.
        linearFound = LinearNearest(triangles, queries);
        report << L"Nearest Neighbor search(Linear): " << watch.Seconds() << L"s" << L"\n";
    }
    // Compares indices, not distances: two triangles equally near a query count as a mismatch if
    // the tree picks the other one.
    report << (octreeFound == linearFound ? L"LooseOctree works correctly!" : L"LooseOctree works wrong!") << L"\n";
    AfxMessageBox(report.str().c_str(), MB_OK);
}

void TestOctree()
{
    std::vector<ON_3dPoint> points;
    std::vector<ON_BoundingBox> boxes;
    MakeOctreeBenchData(points, boxes);
    std::wostringstream report;

    using KdTree3 = VyaKdTree<ON_3dPoint, 3>;
    using Octree3 = VyaOctree<ON_3dPoint, 8>;
    using KdTable3 = VyaKdTable<ON_3dPoint, 3, std::vector<size_t>>;
    using KdTable3S = VyaKdTable<ON_3dPoint, 3, SmallIndexVector>;
    const std::array<size_t, 3> cells3{100, 100, 100};
    {
        // The 3D indexes stay alive together until this block ends, and are released before the 2D
        // ones are built.
        const auto kdTree = TimedBuild<KdTree3>(report, L"Build(Kdtree)[3]: ", points, [] { return std::make_unique<KdTree3>(); });
        const auto octree = TimedBuild<Octree3>(report, L"Build(Octree)[3]: ", points, [] { return std::make_unique<Octree3>(); });
        const auto kdTable = TimedBuild<KdTable3>(report, L"Build(Kdtable)[3]: ", points,
                                                  [&] { return std::make_unique<KdTable3>(cells3); });
        const auto kdTableS = TimedBuild<KdTable3S>(report, L"Build(Kdtable)[3S]: ", points,
                                                    [&] { return std::make_unique<KdTable3S>(cells3); });
        report << L"\n";
        TimedSearch<ON_3dPoint>(report, L"Box search(Kdtree)[", 3, *kdTree, boxes);
        TimedSearch<ON_3dPoint>(report, L"Box search(Octree)[", 3, *octree, boxes);
        TimedSearch<ON_3dPoint>(report, L"Box search(KdTable)[", 3, *kdTable, boxes);
        // Both tables print the same prefix; the second of the two lines belongs to the
        // SmallIndexVector variant.
        TimedSearch<ON_3dPoint>(report, L"Box search(KdTable)[", 3, *kdTableS, boxes);
        report << L"\n";
    }

    std::vector<ON_2dPoint> points2;
    points2.reserve(points.size());
    for (const ON_3dPoint& p : points)
        points2.emplace_back(p.x, p.y);
    // Flattens the boxes in place, so the 3D searches have to be finished by now. The x and y
    // ranges stay as they were.
    for (ON_BoundingBox& box : boxes)
        box.m_min.z = box.m_max.z = 0.0;
    using KdTree2 = VyaKdTree<ON_2dPoint, 2>;
    using Octree2 = VyaOctree<ON_2dPoint, 8>;
    using KdTable2 = VyaKdTable<ON_2dPoint, 2, std::vector<size_t>>;
    const std::array<size_t, 2> cells2{100, 100};
    const auto kdTree = TimedBuild<KdTree2>(report, L"Build(Kdtree)[2]: ", points2, [] { return std::make_unique<KdTree2>(); });
    const auto octree = TimedBuild<Octree2>(report, L"Build(Octree)[2]: ", points2, [] { return std::make_unique<Octree2>(); });
    const auto kdTable = TimedBuild<KdTable2>(report, L"Build(Kdtable)[2]: ", points2,
                                              [&] { return std::make_unique<KdTable2>(cells2); });
    report << L"\n";
    TimedSearch<ON_2dPoint>(report, L"Box search(Kdtree)[", 2, *kdTree, boxes);
    // Hits are collected as ON_3dPoint here, although this octree is built from ON_2dPoint like
    // the other two indexes.
    TimedSearch<ON_3dPoint>(report, L"Box search(Octree)[", 2, *octree, boxes);
    TimedSearch<ON_2dPoint>(report, L"Box search(KdTable)[", 2, *kdTable, boxes);
    report << L"\n";
    AfxMessageBox(report.str().c_str(), MB_OK);
}

} // namespace Vy
