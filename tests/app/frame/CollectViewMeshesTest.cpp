// What a command collects of its view's model: the meshes as collected (a
// body under two instances twice) or each primitive once, and what a stop of
// the tessellation leaves of them.
#include "app/frame/CollectViewMeshes.h"
#include "app/frame/CTarnwickView.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/core/model/ModelFixtures.h"
#include "tests/core/tessellation/TessellationBodies.h"

#include <gtest/gtest.h>

namespace {

class CollectViewMeshes : public ProgramFrameTest::ProgramFrame
{
protected:
    // A B-rep box under `instances` new instances of the root assembly.
    boost::intrusive_ptr<Vy::VymBody> AddBox(int instances)
    {
        const auto model = document.GetVymModel();
        auto box = model->Create<Vy::VymBody>();
        Vy::Test::MakeBox(*model, *box, ON_3dVector(1, 2, 3));
        for (int i = 0; i < instances; ++i) {
            auto instance = model->Create<Vy::VymInstance>();
            instance->SetChildBody(box);
            model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
        }
        return box;
    }
};

} // namespace

TEST_F(CollectViewMeshes, AStopEndsTheCollectionOrKeepsWhatCameBeforeIt)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto model = document.GetVymModel();
    Vy::Test::WorkBody(*model)->AddShape(Vy::Test::MakeBoxMesh(*model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    AddBox(2);

    const auto asCollected = CollectViewMeshesUnlessStopped(view, false);
    ASSERT_TRUE(asCollected);
    EXPECT_EQ(asCollected->size(), 3u) << "the box once per instance";
    const auto once = CollectMeshesUnlessStopped(view, false);
    ASSERT_TRUE(once);
    EXPECT_EQ(once->size(), 2u);
    EXPECT_EQ(CollectViewMeshesUpToStop(view, false).size(), 3u);

    // Enough boxes still to tessellate that the stop is seen before the end.
    for (int i = 0; i < 300; ++i)
        AddBox(1);
    ui->RequestStop();
    EXPECT_LT(CollectViewMeshesUpToStop(view, false).size(), 3u + 300u);
    EXPECT_FALSE(CollectViewMeshesUnlessStopped(view, false));
    EXPECT_FALSE(CollectMeshesUnlessStopped(view, false));
}
