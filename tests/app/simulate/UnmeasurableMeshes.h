// Closed boxes whose volume is no number, for the volume items and the
// capacity tool: a corner that is not a number, an infinite corner, and a box
// 1e120 across whose volume passes the largest double; each with the text
// that says why.
#pragma once

#include "app/simulate/CalcVolumeCommand.h"
#include "mesh/VyaMesh.h"

#include <limits>
#include <vector>

namespace VolumeTest {

struct UnmeasurableMesh
{
    const char* name;
    boost::intrusive_ptr<Vy::VyaMesh> mesh;
    const wchar_t* text;
};

// `size`: the edge of the two boxes with a broken corner (from the origin).
inline std::vector<UnmeasurableMesh> UnmeasurableMeshes(double size)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const auto box = [](double edge) {
        boost::intrusive_ptr<Vy::VyaMesh> mesh(new Vy::VyaMesh);
        mesh->SetDataAsBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(edge, edge, edge)));
        return mesh;
    };
    std::vector<UnmeasurableMesh> meshes{{"NaN corner", box(size), CalcVolumeText::kVertexNotFinite},
                                         {"infinite corner", box(size), CalcVolumeText::kVertexNotFinite},
                                         {"1e120 across", box(1e120), CalcVolumeText::kTooLarge}};
    (*meshes[0].mesh->GetModifiableVertexArray())[0] = ON_3dPoint(nan, nan, nan);
    (*meshes[1].mesh->GetModifiableVertexArray())[0] = ON_3dPoint(0.0, 0.0, inf);
    return meshes;
}

} // namespace VolumeTest
