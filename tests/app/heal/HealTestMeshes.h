// Generated meshes and raster images for the voxeliser tests: closed boxes
// and spheres (welded, counter-clockwise seen from outside), meshes with
// holes, and images over a box with a volume of a chosen element type.
#pragma once

#include "app/heal/VoxelVolumeAccess.h"
#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "mesh/VyaMesh.h"

#include <boost/any.hpp>
#include <boost/intrusive_ptr.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace HealTest {

using MeshPtr = boost::intrusive_ptr<Vy::VyaMeshPrimitive>;
using ImagePtr = boost::intrusive_ptr<Vy::VymRasterImage3D>;
using TI = Vy::VyaMeshPrimitive::TriangleIndex;

inline MeshPtr MakeMesh(std::vector<ON_3dPoint> points, std::vector<TI> triangles)
{
    MeshPtr mesh(new Vy::VyaMesh);
    mesh->SetVertexArray(std::make_shared<Vy::VyaMeshPrimitive::VertexArray>(std::move(points)));
    mesh->SetVertexIndexArray(std::make_shared<Vy::VyaMeshPrimitive::TriangleIndexArray>(std::move(triangles)));
    return mesh;
}

inline MeshPtr MakeBox(const ON_3dPoint& lo, const ON_3dPoint& hi)
{
    MeshPtr mesh(new Vy::VyaMesh);
    mesh->SetDataAsBox(ON_BoundingBox(lo, hi));
    return mesh;
}

// An icosahedron subdivided `levels` times, projected onto the sphere.
inline MeshPtr MakeSphere(const ON_3dPoint& centre, double radius, int levels)
{
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    std::vector<ON_3dVector> v{{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                               {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (auto& p : v)
        p.Unitize();
    std::vector<std::array<size_t, 3>> f{{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                         {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                         {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                         {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (int level = 0; level < levels; ++level) {
        std::map<std::pair<size_t, size_t>, size_t> middles;
        auto middle = [&](size_t a, size_t b) {
            const auto key = std::minmax(a, b);
            auto it = middles.find(key);
            if (it != middles.end())
                return it->second;
            ON_3dVector m = v[a] + v[b];
            m.Unitize();
            v.push_back(m);
            middles.emplace(key, v.size() - 1);
            return v.size() - 1;
        };
        std::vector<std::array<size_t, 3>> next;
        for (const auto& tri : f) {
            const size_t a = middle(tri[0], tri[1]), b = middle(tri[1], tri[2]), c = middle(tri[2], tri[0]);
            next.push_back({tri[0], a, c});
            next.push_back({tri[1], b, a});
            next.push_back({tri[2], c, b});
            next.push_back({a, b, c});
        }
        f.swap(next);
    }
    std::vector<ON_3dPoint> points;
    for (const auto& p : v)
        points.push_back(centre + radius * p);
    std::vector<TI> triangles;
    for (const auto& tri : f)
        triangles.emplace_back(tri[0], tri[1], tri[2]);
    return MakeMesh(std::move(points), std::move(triangles));
}

// A copy of the mesh without the listed triangles.
inline MeshPtr WithoutTriangles(const MeshPtr& mesh, const std::vector<size_t>& removed)
{
    std::vector<TI> kept;
    const auto& all = *mesh->GetVertexIndexArray();
    for (size_t i = 0; i < all.size(); ++i)
        if (std::find(removed.begin(), removed.end(), i) == removed.end())
            kept.push_back(all[i]);
    return MakeMesh(*mesh->GetVertexArray(), std::move(kept));
}

// An image in `model` over [lo, hi] with a zero volume of counts voxels.
template <class T>
ImagePtr MakeImage(const boost::intrusive_ptr<Vy::VymModel>& model, const ON_3dPoint& lo, const ON_3dPoint& hi,
                   const std::array<size_t, 3>& counts)
{
    ImagePtr image = model->Create<Vy::VymRasterImage3D>();
    image->SetOrigin(lo);
    image->SetVectors(ON_3dVector(hi.x - lo.x, 0, 0), ON_3dVector(0, hi.y - lo.y, 0), ON_3dVector(0, 0, hi.z - lo.z));
    image->GetModifiableAnyVolumes() = MakeFirstIndexFastestVolume<T>(counts);
    return image;
}

template <class T>
const boost::multi_array<T, 3>& VolumeOf(const ImagePtr& image)
{
    return boost::any_cast<const boost::multi_array<T, 3>&>(image->GetAnyVolumes());
}

// Signed distance to the surface of the box [lo, hi]: negative outside
// (where a box mesh's normals point), positive inside.
inline double BoxSignedDistance(const ON_3dPoint& p, const ON_3dPoint& lo, const ON_3dPoint& hi)
{
    const double d[3] = {std::max(lo.x - p.x, p.x - hi.x), std::max(lo.y - p.y, p.y - hi.y),
                         std::max(lo.z - p.z, p.z - hi.z)};
    const double outside = std::sqrt(std::pow(std::max(d[0], 0.0), 2) + std::pow(std::max(d[1], 0.0), 2) +
                                     std::pow(std::max(d[2], 0.0), 2));
    if (outside > 0.0)
        return -outside;
    return -std::max({d[0], d[1], d[2]});
}

template <class T>
size_t CountIf(const boost::multi_array<T, 3>& volume, const T& value)
{
    return static_cast<size_t>(std::count(volume.data(), volume.data() + volume.num_elements(), value));
}

} // namespace HealTest
