#include "core/formats/VyxStlPrecision.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <vector>

#include <tbb/parallel_sort.h>

#include "platform/opennurbs/ON_BoundingBox.h"

namespace Vy {

namespace {

constexpr size_t kParallelThreshold = 4096;

struct RoundedPoint
{
    float x, y, z;

    // Ascending (x, y, z); -0 and +0 compare equal.
    friend bool operator<(const RoundedPoint& a, const RoundedPoint& b)
    {
        if (a.x != b.x)
            return a.x < b.x;
        if (a.y != b.y)
            return a.y < b.y;
        return a.z < b.z;
    }
    friend bool operator==(const RoundedPoint& a, const RoundedPoint& b)
    {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }
};

float ToSingle(double value)
{
    const auto rounded = static_cast<float>(value);
    if (!std::isfinite(rounded))
        throw std::domain_error("a coordinate is not a finite number within single precision");
    return rounded;
}

} // namespace

boost::intrusive_ptr<VyaMesh> RoundToStlPrecision(const VyaMeshPrimitive& mesh)
{
    const auto sourceVertices = mesh.GetVertexArray();
    const auto sourceTriangles = mesh.GetVertexIndexArray();
    auto vertices = std::make_shared<VyaMeshPrimitive::VertexArray>();
    auto triangles = std::make_shared<VyaMeshPrimitive::TriangleIndexArray>();
    boost::intrusive_ptr<VyaMesh> rounded(new VyaMesh);
    rounded->SetVertexArray(vertices);
    rounded->SetVertexIndexArray(triangles);
    if (!sourceTriangles || sourceTriangles->empty())
        return rounded;
    if (!sourceVertices)
        throw std::invalid_argument("a mesh with triangles has no vertices");

    // Only vertices that a triangle uses are written.
    const size_t vertexCount = sourceVertices->size();
    std::vector<uint8_t> used(vertexCount, 0);
    for (const auto& triangle : *sourceTriangles)
        for (size_t corner = 0; corner < 3; ++corner)
        {
            if (triangle[corner] >= vertexCount)
                throw std::out_of_range("a triangle names a vertex the mesh does not have");
            used[triangle[corner]] = 1;
        }
    std::vector<size_t> order;
    order.reserve(vertexCount);
    for (size_t v = 0; v < vertexCount; ++v)
        if (used[v])
            order.push_back(v);

    std::vector<RoundedPoint> points(vertexCount);
    for (size_t v : order)
    {
        const ON_3dPoint& p = (*sourceVertices)[v];
        points[v] = RoundedPoint{ToSingle(p.x), ToSingle(p.y), ToSingle(p.z)};
    }
    // Equal positions tie by index, so the order is total.
    const auto less = [&points](size_t a, size_t b) {
        if (points[a] < points[b])
            return true;
        return points[a] == points[b] && a < b;
    };
    if (order.size() > kParallelThreshold)
        tbb::parallel_sort(order.begin(), order.end(), less);
    else
        std::sort(order.begin(), order.end(), less);

    std::vector<size_t> newIndex(vertexCount, 0);
    for (size_t k = 0; k < order.size(); ++k)
    {
        const RoundedPoint& p = points[order[k]];
        if (k == 0 || !(points[order[k - 1]] == p))
            vertices->emplace_back(p.x, p.y, p.z);
        newIndex[order[k]] = vertices->size() - 1;
    }
    triangles->resize(sourceTriangles->size());
    for (size_t t = 0; t < sourceTriangles->size(); ++t)
        for (size_t corner = 0; corner < 3; ++corner)
            (*triangles)[t][corner] = newIndex[(*sourceTriangles)[t][corner]];
    return rounded;
}

double StlCoordinateSpacing(const ON_BoundingBox& box)
{
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    if (!box.IsValid())
        return kInfinity;
    double largest = 0.0;
    for (const ON_3dPoint& corner : {box.m_min, box.m_max})
        for (double value : {corner.x, corner.y, corner.z})
            largest = std::max(largest, std::abs(value));
    if (!(largest <= std::numeric_limits<float>::max()))
        return kInfinity;
    // The gap above the single-precision number at or just above the largest
    // magnitude: the widest spacing met inside the box.
    auto single = static_cast<float>(largest);
    if (single < largest)
        single = std::nextafter(single, std::numeric_limits<float>::infinity());
    const float next = std::nextafter(single, std::numeric_limits<float>::infinity());
    return std::isfinite(next) ? double(next) - double(single)
                               : double(single) - double(std::nextafter(single, 0.0f));
}

} // namespace Vy
