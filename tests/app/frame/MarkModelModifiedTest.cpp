// A changed model marks the documents that hold it, whichever of their three
// models it is, and no other; turning B-rep bodies into meshes is such a
// change, collecting their tessellations is not.
#include "app/frame/CTarnwickDoc.h"

#include "app/frame/CollectViewMeshes.h"
#include "app/frame/MeshCommandUtil.h"
#include "app/frame/Tarnwick_BREPView.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/core/tessellation/TessellationBodies.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class MarkModelModifiedTest : public ProgramFrameTest::ProgramFrame
{
protected:
    void SetUp() override
    {
        ProgramFrame::SetUp();
        Open<CTarnwickView>(false);
        otherViews.Open<Tarnwick_BREPView>(frame, false);
    }
    void TearDown() override
    {
        otherViews.CloseAll();
        ProgramFrame::TearDown();
    }

    CTarnwickDoc other;
    AppTest::OpenedViews otherViews{other};
};

} // namespace

TEST_F(MarkModelModifiedTest, EachModelOfADocumentMarksThatDocumentOnly)
{
    for (const auto& model :
         {document.GetVymModel(), document.GetSecondModel(), document.GetEdgeMarkedMeshModel()}) {
        document.SetModifiedFlag(FALSE);
        MarkModelModified(model.get());
        EXPECT_TRUE(document.IsModified()) << CString(model->GetName().c_str()).ToUtf8();
        EXPECT_FALSE(other.IsModified());
    }
    document.SetModifiedFlag(FALSE);
    MarkModelModified(other.GetSecondModel().get());
    EXPECT_TRUE(other.IsModified());
    EXPECT_FALSE(document.IsModified());
}

TEST_F(MarkModelModifiedTest, AModelOfNoDocumentMarksNothing)
{
    const auto loose = Vy::VymModel::CreateModel();
    MarkModelModified(loose.get());
    MarkModelModified(nullptr);
    EXPECT_FALSE(document.IsModified());
    EXPECT_FALSE(other.IsModified());
}

// The user's B-rep body is gone once it became meshes: the document asks at
// close. A tessellation only collected beside the body changes nothing.
TEST_F(MarkModelModifiedTest, TurningBrepBodiesIntoMeshesMarksTheirDocument)
{
    const auto model = document.GetVymModel();
    auto body = model->Create<Vy::VymBody>();
    Vy::Test::MakeBox(*model, *body, ON_3dVector(1, 2, 3));
    auto instance = model->Create<Vy::VymInstance>();
    instance->SetChildBody(body);
    model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);

    std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes;
    ASSERT_TRUE(CollectEditableMeshesOfModel(model, nullptr, meshes, false));
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_FALSE(document.IsModified());

    MakeMeshesEditable(meshes);
    EXPECT_EQ(meshes.front()->GetParentBody(), body.get());
    EXPECT_TRUE(document.IsModified());
    EXPECT_FALSE(other.IsModified());

    // Plain meshes already: nothing more to turn, nothing to mark.
    document.SetModifiedFlag(FALSE);
    MakeMeshesEditable(meshes);
    EXPECT_FALSE(document.IsModified());
}
