// Small models for the export tests: meshes from point and triangle lists,
// mesh shapes added to a body, instances added under a parent.
#pragma once

#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "mesh/VyaMesh.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ExportTest {

using TI = Vy::VyaMeshPrimitive::TriangleIndex;
using ModelPtr = boost::intrusive_ptr<Vy::VymModel>;

inline std::wstring Wide(const std::string& path)
{
    return std::filesystem::path(path).wstring();
}

// A mesh (of the given class) with these points and triangles and no
// other arrays.
template <class Mesh = Vy::VyaMesh>
boost::intrusive_ptr<Mesh> MakeMesh(std::vector<ON_3dPoint> points, std::vector<TI> triangles)
{
    boost::intrusive_ptr<Mesh> mesh(new Mesh);
    mesh->SetVertexArray(std::make_shared<Vy::VyaMeshPrimitive::VertexArray>(std::move(points)));
    mesh->SetVertexIndexArray(std::make_shared<Vy::VyaMeshPrimitive::TriangleIndexArray>(std::move(triangles)));
    return mesh;
}

// One triangle at height z with its normal per triangle.
inline boost::intrusive_ptr<Vy::VyaMesh> FlatTriangle(double z)
{
    auto mesh = MakeMesh({{0, 0, z}, {1, 0, z}, {0, 1, z}}, {TI(0, 1, 2)});
    mesh->CreateNormalPerTriangle();
    return mesh;
}

inline boost::intrusive_ptr<Vy::VymMesh> AddMesh(const ModelPtr& model, Vy::VymBody& body,
                                                 boost::intrusive_ptr<Vy::VyaMesh> primitive)
{
    auto shape = model->Create<Vy::VymMesh>();
    shape->SetPrimitive(std::move(primitive));
    body.AddShape(shape);
    return shape;
}

// A new instance at the back of `parent`'s assembly, holding a new body or
// (with assembly) a new assembly.
inline boost::intrusive_ptr<Vy::VymInstance> AddInstance(const ModelPtr& model, Vy::VymInstance& parent,
                                                         bool assembly, bool visible = true)
{
    auto instance = model->Create<Vy::VymInstance>();
    if (assembly)
        instance->SetChildAssembly(model->Create<Vy::VymAssembly>());
    else
        instance->SetChildBody(model->Create<Vy::VymBody>());
    instance->SetVisible(visible);
    parent.GetChildAssembly()->AddChildInstance(instance, false);
    return instance;
}

} // namespace ExportTest
