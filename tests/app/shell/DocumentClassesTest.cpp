// Classes that a document creates only by name come back from a saved
// document opened by the program's document class, with their own data.
#include "app/frame/CTarnwickDoc.h"

#include "core/formats/EdgeMarkedMesh.h"
#include "core/model/VymBody.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "tests/core/base/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(DocumentClasses, AnEdgeMarkedMeshComesBackWithItsEdgesAndColour)
{
    auto ui = std::make_shared<ScriptedUiBackEnd>();
    // Installed before either document exists, so that messages from both the save and the open
    // land in ui, which the last check reads.
    ScopedUiBackEnd scope{ui};
    VyTest::TempFolder folder;
    const std::filesystem::path path = folder.Path() / "marked.qmv";
    {
        // The inner block destroys the first document before the second one opens the file, so
        // what is checked below can come only from disk.
        CTarnwickDoc document;
        boost::intrusive_ptr<EdgeMarkedMesh> primitive(new EdgeMarkedMesh);
        primitive->SetVertexArray(std::make_shared<Vy::VyaMeshPrimitive::VertexArray>(
            Vy::VyaMeshPrimitive::VertexArray{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
        primitive->SetVertexIndexArray(std::make_shared<Vy::VyaMeshPrimitive::TriangleIndexArray>(
            Vy::VyaMeshPrimitive::TriangleIndexArray{{0, 1, 2}}));
        // The pairs are neither sorted nor written low index first: a round trip that reordered
        // them, say {2, 0} to {0, 2}, would fail the comparison below.
        primitive->m_markedEdges = {{2, 0}, {0, 1}};
        primitive->m_markColor = ON_Color(200, 100, 50, 0);
        const auto model = document.GetVymModel();
        auto shape = model->Create<Vy::VymMesh>();
        shape->SetPrimitive(primitive);
        model->GetWorkBody()->AddShape(shape);
        ASSERT_TRUE(document.OnSaveDocument(path.wstring().c_str()));
    }

    CTarnwickDoc document;
    ASSERT_TRUE(document.OnOpenDocument(path.wstring().c_str()));
    const auto& shapes = document.GetVymModel()->GetWorkBody()->GetShapes();
    // Must stop the test on a mismatch, since front() on an empty list is undefined.
    ASSERT_EQ(shapes.size(), 1u);
    auto* shape = dynamic_cast<Vy::VymMesh*>(shapes.front().get());
    ASSERT_TRUE(shape);
    // The cast gives null if the primitive comes back as another class, even with the right
    // vertices and triangles.
    auto* read = dynamic_cast<const EdgeMarkedMesh*>(shape->GetPrimitive().get());
    ASSERT_TRUE(read) << "the mesh was not read back as an edge-marked mesh";
    EXPECT_EQ(read->m_markedEdges, (std::vector<EdgeMarkedMesh::MarkedEdge>{{2, 0}, {0, 1}}));
    EXPECT_EQ(read->m_markColor, ON_Color(200, 100, 50, 0));
    EXPECT_EQ(read->GetVertexIndexArray()->size(), 1u);
    EXPECT_TRUE(ui->GetMessageTexts().empty());
}
