// The camera sync between views whose projection modes differ.
#include "app/frame/CTarnwickView.h"
#include "app/frame/Tarnwick_3DViewBase.h"
#include "core/model/VymBody.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "tests/app/heal/HealTestMeshes.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"

#include <gtest/gtest.h>

using SyncCamera = ProgramFrameTest::ProgramFrame;

// Whichever mode the active view has, the others take it and then the
// whole camera, so the fit that a mode change makes does not replace it.
TEST_F(SyncCamera, AViewOfTheOtherModeKeepsTheCopiedCamera)
{
    // Something to fit to, so that a fit moves the camera.
    const auto model = document.GetVymModel();
    auto shape = model->Create<Vy::VymMesh>();
    shape->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(
        HealTest::MakeBox(ON_3dPoint(10, 10, 10), ON_3dPoint(30, 20, 40))));
    model->GetWorkBody()->AddShape(shape);
    CTarnwickView* other = Open<CTarnwickView>(false);
    CTarnwickView* active = Open<CTarnwickView>(false);
    ASSERT_EQ(GetActiveView3D(), active);
    for (const bool perspective : {false, true, false}) {
        other->SetPerspectiveMode(!perspective, false);
        active->SetPerspectiveMode(perspective, false);
        ON_Xform moved = ON_Xform::IdentityTransformation;
        moved.Translation(1, perspective ? 2 : -2, 3);
        active->SetModelViewMatrix(moved);
        active->SetScale(perspective ? 4.0 : 0.5);
        active->SetViewAngle(perspective ? 45.0 : 20.0);

        EXPECT_TRUE(Run(frame, 33003).empty());
        EXPECT_EQ(other->IsPerspectiveMode(), perspective);
        EXPECT_EQ(other->GetModelViewMatrix(), moved) << perspective;
        EXPECT_DOUBLE_EQ(other->GetScale(), active->GetScale());
        EXPECT_DOUBLE_EQ(other->GetViewAngle(), active->GetViewAngle());
    }
}
