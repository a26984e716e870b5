// Generated meshes and raster images for the voxeliser tests: closed boxes
// and spheres (welded, counter-clockwise seen from outside), meshes with
// holes, and images over a box with a volume of a chosen element type.
#pragma once

#include "core/voxel/VoxelVolumeAccess.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "mesh/VyaMesh.h"
#include "platform/opennurbs/ON_Xform.h"
#include "tests/support/TestMeshes.h"

#include <boost/any.hpp>
#include <boost/intrusive_ptr.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace HealTest {

using MeshPtr = boost::intrusive_ptr<Vy::VyaMeshPrimitive>;
using ImagePtr = boost::intrusive_ptr<Vy::VymRasterImage3D>;
using TI = Vy::VyaMeshPrimitive::TriangleIndex;

using TestMeshes::MakeMesh;

// Placements of an instance that shows a mesh, by name: none, moved (by 10,
// 0, -3) and mirrored in x.
inline std::vector<std::pair<const char*, ON_Xform>> InstancePlacements()
{
    ON_Xform moved = ON_Xform::IdentityTransformation;
    moved.m_xform[0][3] = 10.0;
    moved.m_xform[2][3] = -3.0;
    ON_Xform mirrored = ON_Xform::IdentityTransformation;
    mirrored.m_xform[0][0] = -1.0;
    return {{"unplaced", ON_Xform::IdentityTransformation}, {"moved", moved}, {"mirrored", mirrored}};
}

// A new body of the model, shown under an instance of its own placed by
// `placement` below the root.
inline boost::intrusive_ptr<Vy::VymBody> PlacedBody(Vy::VymModel& model, const ON_Xform& placement)
{
    const auto instance = model.Create<Vy::VymInstance>();
    model.GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
    instance->SetTransform(placement);
    const auto body = model.Create<Vy::VymBody>();
    instance->SetChildBody(body);
    return body;
}

// A new mesh shape holding `mesh` (a VyaMesh) in a new body of the model
// placed by `placement` (see PlacedBody).
inline boost::intrusive_ptr<Vy::VymMesh> AddPlacedMesh(Vy::VymModel& model, const ON_Xform& placement,
                                                      const MeshPtr& mesh)
{
    const auto shape = model.Create<Vy::VymMesh>();
    shape->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(mesh));
    PlacedBody(model, placement)->AddShape(shape);
    return shape;
}

inline MeshPtr MakeBox(const ON_3dPoint& lo, const ON_3dPoint& hi)
{
    MeshPtr mesh(new Vy::VyaMesh);
    mesh->SetDataAsBox(ON_BoundingBox(lo, hi));
    return mesh;
}

using TestMeshes::MakeSphere;

// A box with its faces turned inwards: the wall of a cavity.
inline MeshPtr MakeCavity(const ON_3dPoint& lo, const ON_3dPoint& hi)
{
    const MeshPtr box = MakeBox(lo, hi);
    std::vector<TI> turned;
    for (const auto& t : *box->GetVertexIndexArray())
        turned.emplace_back(t[0], t[2], t[1]);
    return MakeMesh(*box->GetVertexArray(), std::move(turned));
}

// The parts as one mesh, their triangles in order.
inline MeshPtr MergedMesh(const std::vector<MeshPtr>& parts)
{
    const MeshPtr merged(new Vy::VyaMesh);
    const std::vector<boost::intrusive_ptr<const Vy::VyaMeshPrimitive>> sources(parts.begin(), parts.end());
    if (!Vy::VyaMeshPrimitive::Merge(merged, sources, nullptr, nullptr, nullptr))
        throw std::runtime_error("the test meshes do not merge");
    return merged;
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
