// A 3dm file (version 4) of one B-rep box (1 x 2 x 3), written by the
// program's own exporter: the input of the tests that import 3dm files.
#pragma once

#include "core/exchange/VyxRhinoExporter.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymModel.h"
#include "tests/core/tessellation/TessellationBodies.h"

#include <filesystem>
#include <string>

namespace AppTest {

// Writes the file; false when the exporter failed.
inline bool WriteBox3dm(const std::filesystem::path& path)
{
    const auto source = Vy::VymModel::CreateModel();
    const auto instance = source->Create<Vy::VymInstance>();
    source->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
    const auto body = source->Create<Vy::VymBody>();
    instance->SetChildBody(body);
    Vy::Test::MakeBox(*source, *body, ON_3dVector(1, 2, 3));
    return Vy::VyxRhinoExporter().Export(source, path.wstring(), 4);
}

} // namespace AppTest
