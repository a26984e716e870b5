// A 3dm file (version 4) holding what the importer reads beside what it
// leaves out: one mesh triangle, two NURBS surfaces and a line curve, all
// on one layer. Input of the tests that check the user is told.
#pragma once

#include "core/exchange/RhinoMemoryArchive.h"
#include "platform/opennurbs/ONX_Model.h"
#include "platform/opennurbs/ON_LineCurve.h"
#include "platform/opennurbs/ON_Mesh.h"
#include "platform/opennurbs/ON_NurbsSurface.h"

#include <filesystem>
#include <fstream>
#include <memory>

namespace Vy::Test {

// Writes the file; false when it could not be written.
inline bool WriteMixed3dm(const std::filesystem::path& path)
{
    ONX_Model onx;
    ON_Layer layer;
    layer.SetLayerName(L"Parts");
    layer.SetLayerIndex(0);
    onx.m_layer_table.push_back(layer);
    const auto add = [&onx](ON_Object* object) {
        ON_3dmObjectAttributes attributes;
        attributes.m_layer_index = 0;
        onx.m_object_table.push_back(ONX_Model_Object{std::unique_ptr<ON_Object>(object), attributes});
    };
    auto* mesh = new ON_Mesh();
    mesh->m_V = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->m_F.push_back(ON_MeshFace{{0, 1, 2, 2}});
    add(mesh);
    for (int k = 0; k < 2; ++k) {
        auto* surface = new ON_NurbsSurface(3, false, 2, 2, 2, 2);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                surface->SetCV(i, j, ON_3dPoint(i, j, k));
        for (int dir = 0; dir < 2; ++dir) {
            surface->SetKnot(dir, 0, 0.0);
            surface->SetKnot(dir, 1, 1.0);
        }
        add(surface);
    }
    add(new ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)));
    RhinoMemoryWriter archive;
    if (!onx.Write(archive, 4, "mixed"))
        return false;
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(archive.Bytes().data()),
               static_cast<std::streamsize>(archive.Bytes().size()));
    return static_cast<bool>(file.flush());
}

} // namespace Vy::Test
