#include "app/heal/PolygonHealer.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "app/heal/PolygonHealDialog.h"
#include "platform/ScriptedUiBackEnd.h"
#include "platform/UiBackEnd.h"
#include "tests/app/heal/HealTestMeshes.h"

namespace {

using namespace HealTest;

// The volume a healer hands out must still belong to a model after the call:
// the later steps create their volumes through that model.
TEST(PolygonHealer, TheVolumeOutlivesTheCallWithItsModel)
{
    ScopedUiBackEnd scope(std::make_shared<ScriptedUiBackEnd>());
    const MeshPtr box = MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    for (int type : {HealerType::PolygonHealerBinary, HealerType::PolygonHealerDistanceOffset,
                     HealerType::PolygonHealerDistance}) {
        const std::unique_ptr<PolygonHealer> healer = CreatePolygonHealer(type, {12, 12, 12}, box);
        const ImagePtr volume = healer->Voxelize();
        ASSERT_TRUE(volume) << "healer type " << type;
        EXPECT_NE(volume->GetModel(), nullptr) << "healer type " << type;
        EXPECT_EQ(volume->VoxelShape(), (std::array<size_t, 3>{24, 24, 24})) << "the margins on each side";
    }
    EXPECT_THROW(CreatePolygonHealer(3, {12, 12, 12}, box), std::runtime_error);
}

} // namespace
