// The twins of a sweep model: the document's models as built, changed in
// place by a relation of Invariance.h, so that a command run on the twin can
// be weighed against the same command run on the model.
//   translated, scaled  every mesh vertex, point, volume corner, B-rep body
//                       and plane symbol moves (a volume whose values are
//                       lengths, a distance volume, has its values scaled
//                       too: the level surface is the scaled one);
//   mirrored in the data
//                       the same, x -> -x, each mesh's triangles turned so
//                       that a closed mesh still faces out, a volume's voxels
//                       laid the other way along x (its axes stay a right-
//                       handed frame), B-rep bodies through their own
//                       Transform, which turns their faces;
//   mirrored as a placement
//                       the data as it is, each instance of the root
//                       assembly that shows something placed by x -> -x
//                       (a solid under it faces out as the mirror image
//                       does);
//   reordered           each mesh's vertices and triangles in another order
//                       (each triangle starting at another corner, its turn
//                       kept), each point set's points with their normals,
//                       colours and labels; or else the bodies: the root
//                       assembly's instances the other way round.
// Arrays shared by several meshes are changed once.
#pragma once

#include "app/frame/CTarnwickDoc.h"
#include "core/model/PlaneSymbol.h"
#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "core/model/VymRasterImage3D.h"
#include "mesh/VyaMesh.h"
#include "tests/support/Invariance.h"

#include <boost/any.hpp>
#include <boost/multi_array.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace SweepTest {

namespace Inv = Vy::Test::Invariance;

// A twin: the relation, and for a mirror whether it is laid into the data
// or given as the instances' placement.
struct TwinOf
{
    Inv::Relation relation;
    bool asPlacement = false;
    // Whether the model's volumes hold lengths (distances), which a scale
    // changes with the coordinates.
    bool valuesAreLengths = false;
    // For an order: the bodies in another order, instead of the elements of
    // each shape.
    bool bodies = false;

    std::string Name() const
    {
        if (relation.kind == Inv::Kind::Mirror)
            return relation.Name() + (asPlacement ? " as a placement" : " in the data");
        if (relation.kind == Inv::Kind::Permute)
            return bodies ? "with its bodies in another order" : "with its vertices, triangles and points in another order";
        return relation.Name();
    }
};

namespace TwinDetail {

using Vy::VyaMeshPrimitive;

// Reorders the entries of a per-triangle or per-corner index array as the
// triangles were reordered (`order`) and turned (`turn` of triangle i: its
// corner k is the old corner (k + turn) % 3; `swap`: corners 1 and 2 change
// places).
inline void ReorderIndices(VyaMeshPrimitive::IndexArray& indices, const std::vector<size_t>& order, bool swap)
{
    std::visit(
        [&](auto& list) {
            using List = std::decay_t<decltype(list)>;
            List out;
            out.reserve(list.size());
            for (size_t i = 0; i < order.size() && order[i] < list.size(); ++i) {
                auto entry = list[order[i]];
                if constexpr (!std::is_same_v<List, std::vector<size_t>>) {
                    const auto old = entry;
                    const size_t turn = swap ? 0 : i % 3;
                    for (size_t k = 0; k < 3; ++k)
                        entry[k] = old[(k + turn) % 3];
                    if (swap)
                        std::swap(entry[1], entry[2]);
                }
                out.push_back(entry);
            }
            list = std::move(out);
        },
        indices);
}

inline void ReorderTriangles(VyaMeshPrimitive::TriangleIndexArray& triangles, const std::vector<size_t>& order,
                             bool swap)
{
    VyaMeshPrimitive::IndexArray wrapped(std::in_place_index<VyaMeshPrimitive::kPerCorner>, std::move(triangles));
    ReorderIndices(wrapped, order, swap);
    triangles = std::move(std::get<VyaMeshPrimitive::kPerCorner>(wrapped));
}

// The triangles' order and turns of the twin: permuted for Permute, each
// one turned round for a mirror laid into the data.
inline void TwinTriangles(VyaMeshPrimitive& mesh, const TwinOf& twin, std::set<const void*>& done)
{
    const auto triangles = mesh.GetVertexIndexArray();
    if (!triangles)
        return;
    const bool permute = twin.relation.kind == Inv::Kind::Permute;
    std::vector<size_t> order(triangles->size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    if (permute)
        order = Inv::Permutation(triangles->size(), twin.relation.seed + 7919u);
    const bool swap = !permute;
    if (auto corners = mesh.GetModifiableVertexIndexArray(); corners && done.insert(corners.get()).second)
        ReorderTriangles(*corners, order, swap);
    if (auto normals = mesh.GetModifiableNormalIndexArray(); normals && done.insert(normals.get()).second)
        ReorderIndices(*normals, order, swap);
    if (auto colours = mesh.GetModifiableColorIndexArray(); colours && done.insert(colours.get()).second)
        ReorderIndices(*colours, order, swap);
    if (auto texture = mesh.GetModifiableTextureUVIndexArray(); texture && done.insert(texture.get()).second)
        ReorderTriangles(*texture, order, swap);
}

inline void TwinMesh(VyaMeshPrimitive& mesh, const TwinOf& twin, std::set<const void*>& done)
{
    const Inv::Relation& r = twin.relation;
    if (r.kind == Inv::Kind::Permute) {
        const auto vertices = mesh.GetModifiableVertexArray();
        if (!vertices)
            return;
        const std::vector<size_t> order = Inv::Permutation(vertices->size(), r.seed);
        std::vector<size_t> newIndex(order.size());
        for (size_t i = 0; i < order.size(); ++i)
            newIndex[order[i]] = i;
        if (done.insert(vertices.get()).second)
            *vertices = Inv::Permuted(*vertices, r.seed);
        if (auto corners = mesh.GetModifiableVertexIndexArray(); corners && !done.count(corners.get()))
            for (auto& t : *corners)
                for (int k = 0; k < 3; ++k)
                    t[k] = t[k] < newIndex.size() ? newIndex[t[k]] : t[k];
        TwinTriangles(mesh, twin, done);
        return;
    }
    if (const auto vertices = mesh.GetModifiableVertexArray(); vertices && done.insert(vertices.get()).second)
        for (ON_3dPoint& p : *vertices)
            p = r.Apply(p);
    if (const auto normals = mesh.GetModifiableNormalArray(); normals && done.insert(normals.get()).second)
        for (ON_3dVector& n : *normals) {
            n = r.ApplyToVector(n);
            n.Unitize();
        }
    if (r.FlipsOrientation())
        TwinTriangles(mesh, twin, done);
}

inline void TwinPoints(Vy::VymPointSet& points, const TwinOf& twin)
{
    const Inv::Relation& r = twin.relation;
    if (r.kind == Inv::Kind::Permute) {
        const auto permuted = [&](const auto& list) {
            return list.size() == points.GetPoints().size() ? Inv::Permuted(list, r.seed) : list;
        };
        const auto normals = permuted(points.GetNormals());
        const auto colours = permuted(points.GetColors());
        const auto segments = permuted(points.GetSegments());
        points.SetPoints(Inv::Permuted(points.GetPoints(), r.seed));
        points.SetNormals(normals);
        points.SetColors(colours);
        points.SetSegments(segments);
        return;
    }
    std::vector<ON_3fPoint> moved;
    for (const ON_3fPoint& p : points.GetPoints()) {
        const ON_3dPoint q = r.Apply(ON_3dPoint(p.x, p.y, p.z));
        moved.emplace_back(static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z));
    }
    std::vector<ON_3fVector> turned;
    for (const ON_3fVector& n : points.GetNormals()) {
        ON_3dVector m = r.ApplyToVector(ON_3dVector(n.x, n.y, n.z));
        m.Unitize();
        turned.emplace_back(static_cast<float>(m.x), static_cast<float>(m.y), static_cast<float>(m.z));
    }
    points.SetPoints(moved);
    points.SetNormals(turned);
}

// The voxels of a volume of one element type, reversed along x and, for
// lengths, scaled.
template <class T> bool TwinVoxels(boost::any& any, const TwinOf& twin)
{
    auto* volume = boost::any_cast<boost::multi_array<T, 3>>(&any);
    if (!volume)
        return false;
    const size_t nx = volume->shape()[0], ny = volume->shape()[1], nz = volume->shape()[2];
    if (twin.relation.kind == Inv::Kind::Mirror && !twin.asPlacement)
        for (size_t x = 0; x < nx / 2; ++x)
            for (size_t y = 0; y < ny; ++y)
                for (size_t z = 0; z < nz; ++z)
                    std::swap((*volume)[x][y][z], (*volume)[nx - 1 - x][y][z]);
    if constexpr (std::is_floating_point_v<T>)
        if (twin.relation.kind == Inv::Kind::Scale && twin.valuesAreLengths)
            for (size_t i = 0; i < volume->num_elements(); ++i)
                volume->data()[i] = static_cast<T>(volume->data()[i] * twin.relation.amount);
    return true;
}

inline void TwinVolume(Vy::VymRasterImage3D& image, const TwinOf& twin)
{
    const Inv::Relation& r = twin.relation;
    if (r.kind == Inv::Kind::Permute)
        return; // a grid has no order of its own
    boost::any& voxels = image.GetModifiableAnyVolumes();
    (TwinVoxels<unsigned char>(voxels, twin) || TwinVoxels<unsigned short>(voxels, twin) ||
     TwinVoxels<float>(voxels, twin) || TwinVoxels<double>(voxels, twin) || TwinVoxels<char>(voxels, twin) ||
     TwinVoxels<short>(voxels, twin) || TwinVoxels<unsigned>(voxels, twin));
    const ON_3dPoint origin = image.GetOrigin();
    const ON_3dVector x = image.GetVectorX(), y = image.GetVectorY(), z = image.GetVectorZ();
    if (r.kind == Inv::Kind::Mirror) {
        // Voxel i of the model is voxel n - 1 - i of the twin.
        image.SetOrigin(r.Apply(origin + x));
        image.SetVectors(-r.ApplyToVector(x), r.ApplyToVector(y), r.ApplyToVector(z));
    } else {
        image.SetOrigin(r.Apply(origin));
        image.SetVectors(r.ApplyToVector(x), r.ApplyToVector(y), r.ApplyToVector(z));
    }
}

inline void TwinBody(Vy::VymBody& body, const TwinOf& twin, std::set<const void*>& done)
{
    const bool moves = twin.relation.kind != Inv::Kind::Permute;
    // B-rep topology and geometry (faces, edges, vertices) and the meshes
    // tessellated from it move through their own Transform, which turns the
    // faces of a mirror.
    std::set<void*> moved;
    for (const auto& shape : body.GetShapes()) {
        auto* object = shape.get();
        if (auto* mesh = Vy::RuntimeClassDownCast<Vy::VymMesh>(object)) {
            if (mesh->GetPrimitive() && done.insert(mesh->GetPrimitive().get()).second)
                TwinMesh(*mesh->GetModifiablePrimitive(), twin, done);
        } else if (auto* points = Vy::RuntimeClassDownCast<Vy::VymPointSet>(object)) {
            TwinPoints(*points, twin);
        } else if (auto* image = Vy::RuntimeClassDownCast<Vy::VymRasterImage3D>(object)) {
            TwinVolume(*image, twin);
        } else if (moves) {
            shape->Transform(twin.relation.Xform(), moved);
        }
    }
    if (moves)
        for (const auto& [key, proxy] : body.GetProxyMeshes())
            if (proxy)
                proxy->Transform(twin.relation.Xform(), moved);
}

inline void TwinModel(Vy::VymModel& model, const TwinOf& twin)
{
    const auto root = model.GetRootInstance();
    const auto assembly = root ? root->GetChildAssembly() : nullptr;
    if (!assembly)
        return;
    const std::vector<boost::intrusive_ptr<Vy::VymInstance>> instances(assembly->GetChildInstances().begin(),
                                                                       assembly->GetChildInstances().end());
    const Inv::Relation& r = twin.relation;
    if (r.kind == Inv::Kind::Mirror && twin.asPlacement) {
        for (const auto& instance : instances) {
            const auto body = instance->GetChildBody();
            if (instance->GetChildAssembly() || (body && !body->GetShapes().empty())) {
                const ON_Xform placed = instance->GetTransform() ? r.Xform() * *instance->GetTransform() : r.Xform();
                instance->SetTransform(placed);
            }
        }
        return;
    }
    // The instances the other way round: an order that always differs.
    if (r.kind == Inv::Kind::Permute && twin.bodies) {
        assembly->EraseAllChildInstances();
        for (auto it = instances.rbegin(); it != instances.rend(); ++it)
            assembly->AddChildInstance(*it, false);
        return;
    }
    std::set<const void*> done;
    std::vector<const Vy::VymInstance*> pending;
    for (const auto& instance : instances)
        pending.push_back(instance.get());
    std::set<const Vy::VymBody*> bodies;
    while (!pending.empty()) {
        const Vy::VymInstance* instance = pending.back();
        pending.pop_back();
        if (const auto body = instance->GetChildBody(); body && bodies.insert(body.get()).second)
            TwinBody(*body, twin, done);
        if (const auto inner = instance->GetChildAssembly())
            for (const auto& child : inner->GetChildInstances())
                pending.push_back(child.get());
    }
}

} // namespace TwinDetail

// Makes the document's three models the twins of what they hold.
inline void MakeTwin(CTarnwickDoc& document, const TwinOf& twin)
{
    for (const auto& model : {document.GetVymModel(), document.GetSecondModel(), document.GetEdgeMarkedMeshModel()})
        if (model)
            TwinDetail::TwinModel(*model, twin);
}

} // namespace SweepTest
